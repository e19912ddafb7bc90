#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/file_url.h"

namespace tavrelin {

// The locations that command-line arguments name.
struct ArgumentLocations {
    std::vector<FileURL> urls;
    // Set when an argument is relative and the current folder cannot be found
    // (it was deleted, say): the sentence that says so. `urls` is empty then:
    // no guess is made at where such a path points.
    std::optional<std::string> failure;
};

// The locations of the arguments, relative ones taken from the current
// folder; the bytes of each argument are kept as they are.
ArgumentLocations absoluteURLsForArguments(const std::vector<std::string>& arguments);

}  // namespace tavrelin
