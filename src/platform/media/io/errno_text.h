#pragma once

#include <string>

#include "platform/media/io/result.h"

namespace tavrelin::media {

// The system's sentence for an errno value, e.g. "No space left on device".
std::string errnoText(int error);

// An I/O failure that says the system's sentence for `error`.
inline Failure ioFailure(int error) { return {FailureKind::IO, errnoText(error)}; }

}  // namespace tavrelin::media
