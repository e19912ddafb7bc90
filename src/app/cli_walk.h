#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_services.h"
#include "platform/file_url.h"

namespace tavrelin {

// What the two choosers of the desktop app would hand to intake, for the
// locations of the PATH arguments: a file as it is; a folder's top-level .mov
// entries by name (natural order); with `recursive`, the .mov files of the
// whole tree, by name in each folder. Whether two paths
// name one file is left to intake.
//
// `stopRequested` is asked before each argument and, in a walk, before each
// folder and each entry: once it says true the work ends at once and nullopt
// is returned, so a long walk can be stopped.
//
// A folder of a walk that cannot be listed is left out and, when `unlistable`
// is given, added there with the system's reason ("Permission denied").
struct UnlistableFolder {
    FileURL folder;
    std::string reason;
};
std::optional<std::vector<FileURL>> candidatesFor(const std::vector<FileURL>& locations, bool recursive,
                                                  FileServices& files, const std::function<bool()>& stopRequested,
                                                  std::vector<UnlistableFolder>* unlistable = nullptr);

}  // namespace tavrelin
