#pragma once

#include <filesystem>
#include <string>

namespace tavrelin::mediatests {

// The whole of `file`; empty when it cannot be read.
std::string readAll(const std::filesystem::path& file);
// Makes `file` hold exactly `bytes`, replacing what it held.
void writeAll(const std::filesystem::path& file, const std::string& bytes);

}  // namespace tavrelin::mediatests
