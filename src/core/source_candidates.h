#pragma once

#include <vector>

#include "platform/file_services.h"
#include "platform/file_url.h"

namespace tavrelin {

// Whether a name is taken for a movie: its last extension is mov in any
// letter case.
bool isMovieName(const FileURL& location);

// Puts locations in the order of their names as file managers sort them
// (natural order: numbers by value, letter case folded).
void sortByName(std::vector<FileURL>::iterator begin, std::vector<FileURL>::iterator end);

// What the folder chooser hands to intake for `folder`: its top-level entries
// named *.mov in any letter case, hidden ones left out, by name. An
// unreadable folder gives none, like an empty one.
std::vector<FileURL> movieEntriesOfFolder(const FileURL& folder, FileServices& files);

// The candidates for paths named from outside the window (a command line, a
// file manager, another launch), in the order given: a path that lists as a
// folder stands for its movie entries, by name, any other path for itself.
// Intake then decides what becomes a job.
std::vector<FileURL> candidatesForPaths(const std::vector<FileURL>& paths, FileServices& files);

}  // namespace tavrelin
