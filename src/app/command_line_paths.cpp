#include "app/command_line_paths.h"

#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "core/source_candidates.h"

namespace tavrelin {
namespace {

std::string currentFolder() {
    std::vector<char> cwd(4096);
    while (!::getcwd(cwd.data(), cwd.size())) {
        if (errno != ERANGE) return "/";
        cwd.resize(cwd.size() * 2);
    }
    return std::string(cwd.data());
}

// Shells hand out "./", "dir//x.mov" and the like; those "." segments and
// repeated '/' name nothing, so they are dropped and the window shows clean
// folders. ".." stays: after a link it is not the lexical parent.
std::string withoutEmptySegments(const std::string& path) {
    std::string clean;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string_view segment(path.data() + start, end - start);
        if (!segment.empty() && segment != ".") {
            clean += '/';
            clean += segment;
        }
        start = end + 1;
    }
    const bool folder = path.ends_with('/') || path.ends_with("/.");
    if (clean.empty() || folder) clean += '/';
    return clean;
}

}  // namespace

std::vector<FileURL> absoluteURLsForArguments(const std::vector<std::string>& arguments) {
    std::vector<FileURL> urls;
    std::string cwd;
    for (const std::string& argument : arguments) {
        if (!argument.empty() && argument.front() == '/') {
            urls.emplace_back(withoutEmptySegments(argument));
            continue;
        }
        if (cwd.empty()) cwd = currentFolder();
        urls.emplace_back(withoutEmptySegments(cwd + "/" + argument));
    }
    return urls;
}

std::vector<FileURL> candidatesForArguments(const std::vector<std::string>& arguments, FileServices& files) {
    return candidatesForPaths(absoluteURLsForArguments(arguments), files);
}

}  // namespace tavrelin
