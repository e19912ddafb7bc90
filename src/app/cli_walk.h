#pragma once

#include <string>
#include <vector>

#include "platform/file_services.h"
#include "platform/file_url.h"

namespace tavrelin {

// What the two choosers of the desktop app would hand to intake, for the
// PATH arguments: a file as it is; a folder's top-level .mov entries in the
// order the folder lists them; with `recursive`, the .mov files of the whole
// tree, sorted by name in each folder.
std::vector<FileURL> candidatesFor(const std::vector<std::string>& arguments, bool recursive, FileServices& files);

}  // namespace tavrelin
