#include "app/command_line_paths.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <variant>

namespace tavrelin {
namespace {

// The current folder, or the errno value that tells why it cannot be found.
std::variant<std::string, int> currentFolder() {
    std::vector<char> cwd(4096);
    while (!::getcwd(cwd.data(), cwd.size())) {
        if (errno != ERANGE) return errno;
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

ArgumentLocations absoluteURLsForArguments(const std::vector<std::string>& arguments) {
    ArgumentLocations locations;
    std::optional<std::string> cwd;
    for (const std::string& argument : arguments) {
        if (!argument.empty() && argument.front() == '/') {
            locations.urls.emplace_back(withoutEmptySegments(argument));
            continue;
        }
        if (!cwd) {
            auto found = currentFolder();
            if (const int* err = std::get_if<int>(&found)) {
                locations.urls.clear();
                locations.failure = "The current folder cannot be found (" + std::string(std::strerror(*err)) +
                                    "), so the relative path \xE2\x80\x9C" + argument +
                                    "\xE2\x80\x9D names no location.";
                return locations;
            }
            cwd = std::get<std::string>(std::move(found));
        }
        locations.urls.emplace_back(withoutEmptySegments(*cwd + "/" + argument));
    }
    return locations;
}

}  // namespace tavrelin
