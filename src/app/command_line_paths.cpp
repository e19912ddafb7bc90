#include "app/command_line_paths.h"

#include <unistd.h>

#include <cerrno>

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

}  // namespace

std::vector<FileURL> absoluteURLsForArguments(const std::vector<std::string>& arguments) {
    std::vector<FileURL> urls;
    std::string cwd;
    for (const std::string& argument : arguments) {
        if (!argument.empty() && argument.front() == '/') {
            urls.emplace_back(argument);
            continue;
        }
        if (cwd.empty()) cwd = currentFolder();
        urls.push_back(FileURL(cwd).URLByAppendingPathComponent(argument));
    }
    return urls;
}

std::vector<FileURL> candidatesForArguments(const std::vector<std::string>& arguments, FileServices& files) {
    return candidatesForPaths(absoluteURLsForArguments(arguments), files);
}

}  // namespace tavrelin
