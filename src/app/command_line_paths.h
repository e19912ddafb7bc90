#pragma once

#include <string>
#include <vector>

#include "platform/file_services.h"
#include "platform/file_url.h"

namespace tavrelin {

// The locations that command-line arguments name, relative ones taken from
// the current folder; the bytes of each argument are kept as they are.
std::vector<FileURL> absoluteURLsForArguments(const std::vector<std::string>& arguments);

// What intake gets for a command line: files as themselves, each folder as its
// top-level movie entries (see candidatesForPaths), in the order given.
std::vector<FileURL> candidatesForArguments(const std::vector<std::string>& arguments, FileServices& files);

}  // namespace tavrelin
