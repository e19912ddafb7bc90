#include "core/source_candidates.h"

#include "core/texts.h"

namespace tavrelin {
namespace {

void appendMovies(const std::vector<FileURL>& entries, std::vector<FileURL>& candidates) {
    for (const FileURL& entry : entries)
        if (isMovieName(entry)) candidates.push_back(entry);
}

}  // namespace

bool isMovieName(const FileURL& location) { return hasPathExtensionIgnoringCase(location, texts::SourceExtension); }

std::vector<FileURL> movieEntriesOfFolder(const FileURL& folder, FileServices& files) {
    std::vector<FileURL> movies;
    if (const auto entries = files.contentsOfDirectory(folder)) appendMovies(*entries, movies);
    return movies;
}

std::vector<FileURL> candidatesForPaths(const std::vector<FileURL>& paths, FileServices& files) {
    std::vector<FileURL> candidates;
    for (const FileURL& path : paths) {
        // Listing is the test for a folder: a file, a missing path or an
        // unreadable folder goes on as itself, and intake keeps it only when
        // its name says movie, so its job tells what is wrong with it.
        if (const auto entries = files.contentsOfDirectory(path))
            appendMovies(*entries, candidates);
        else
            candidates.push_back(path);
    }
    return candidates;
}

}  // namespace tavrelin
