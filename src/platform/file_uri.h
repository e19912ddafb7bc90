#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/file_url.h"

namespace tavrelin {

// A location as a file:// URI (RFC 8089), every byte of its path outside the
// unreserved set and '/' percent-encoded, so any name, UTF-8 or not, survives;
// a folder keeps its trailing '/'.
std::string fileURIForURL(const FileURL& url);

// The location a file:// URI names. Only local file URIs are taken: the
// scheme "file", no host or "localhost", an absolute path, no query or
// fragment, well-formed percent escapes and no NUL byte; anything else gives
// nullopt.
std::optional<FileURL> fileURLForURI(std::string_view uri);

}  // namespace tavrelin
