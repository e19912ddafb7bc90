/*
 * Reads and writes whole files in binary mode, so newlines are never translated; writeAll
 * truncates first, and neither function reports a failure.
 */
#include "media/files/support/file_bytes.h"

#include <fstream>
#include <iterator>

namespace tavrelin::mediatests {

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace tavrelin::mediatests
