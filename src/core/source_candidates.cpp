#include "core/source_candidates.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/natural_order.h"
#include "core/texts.h"

namespace tavrelin {
namespace {

// A folder's movies by name, in the order file managers show them: the
// order a person reads a card's clips in.
void appendMovies(const std::vector<FileURL>& entries, std::vector<FileURL>& candidates) {
    const auto first = candidates.size();
    for (const FileURL& entry : entries)
        if (isMovieName(entry)) candidates.push_back(entry);
    sortByName(candidates.begin() + static_cast<std::ptrdiff_t>(first), candidates.end());
}

}  // namespace

void sortByName(std::vector<FileURL>::iterator begin, std::vector<FileURL>::iterator end) {
    // Each name is taken out once, not once per comparison.
    std::vector<std::pair<std::string, FileURL>> named;
    named.reserve(static_cast<std::size_t>(end - begin));
    for (auto at = begin; at != end; ++at) named.emplace_back(at->lastPathComponent(), std::move(*at));
    std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return naturalLess(a.first, b.first); });
    for (auto& entry : named) *begin++ = std::move(entry.second);
}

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
