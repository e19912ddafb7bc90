#pragma once

#include <string>
#include <vector>

#include "platform/file_services.h"
#include "platform/file_url.h"

namespace tavrelin {

// The paths of a command line that can be taken in, and a line for each one
// that cannot.
struct CheckedPaths {
    std::vector<FileURL> urls;
    std::vector<std::string> arguments;  // the argument each of `urls` came from
    // In the order of the arguments, each without the program's name, in the
    // words console tools use: "cannot access 'X': No such file or
    // directory", "'X' is not a .mov file", "cannot open directory 'X': ...".
    std::vector<std::string> refusals;
};

// Checks each location (`locations[i]` resolved from `arguments[i]`, which
// the lines quote as given): it must be there and readable, and a file must
// be named as a movie. A folder's own entries are left to the walk.
CheckedPaths checkPaths(const std::vector<std::string>& arguments, const std::vector<FileURL>& locations,
                        FileServices& files);

}  // namespace tavrelin
