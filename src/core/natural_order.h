#pragma once

#include <string_view>

namespace tavrelin {

// The order file managers list names in: runs of digits compare by their
// value ("clip2" before "clip10"), letters with their case folded ("b.mov"
// between "A.mov" and "C.mov"). Names that differ only in case or in leading
// zeros are then ordered byte by byte, so no two different names tie.
// Case is folded for ASCII letters; other bytes compare as they are.
bool naturalLess(std::string_view a, std::string_view b);

}  // namespace tavrelin
