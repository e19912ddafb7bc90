#pragma once

#include <string>

namespace tavrelin::media {

// The system's sentence for an errno value, e.g. "No space left on device".
std::string errnoText(int error);

}  // namespace tavrelin::media
