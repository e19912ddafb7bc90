#include "app/cli_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <utility>

#include "app/command_line_paths.h"
#include "core/texts.h"

namespace tavrelin {
namespace {

bool isFolder(const FileURL& url) {
    struct stat st{};
    return ::stat(url.path().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isSourceName(const std::string& name) {
    return hasPathExtensionIgnoringCase(FileURL(name), texts::SourceExtension);
}

// Walks one tree. Links are looked at with lstat, so a link to a folder is
// never entered and a link cycle cannot make the walk endless; the folders
// already entered are remembered by device and inode as well, which stops a
// loop made with bind mounts.
class TreeWalk {
public:
    explicit TreeWalk(std::vector<FileURL>& found) : found_(found) {}

    void walk(const std::string& folder) {
        struct stat st{};
        if (::stat(folder.c_str(), &st) != 0 || !entered_.insert({st.st_dev, st.st_ino}).second) return;
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) return;
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
        ::closedir(dir);
        std::sort(names.begin(), names.end());

        const std::string prefix = folder == "/" ? folder : folder + "/";
        for (const auto& name : names) {
            const std::string path = prefix + name;
            struct stat entry{};
            if (::lstat(path.c_str(), &entry) != 0) continue;
            if (S_ISDIR(entry.st_mode)) {
                if (name != texts::OutputFolderName) walk(path);
            } else if (isSourceName(name)) {
                // A link to a movie counts as that movie: whichever path comes
                // first in the walk takes it. A link to a folder is left out,
                // whatever its name.
                struct stat target{};
                const bool resolved = ::stat(path.c_str(), &target) == 0;
                if (resolved && S_ISDIR(target.st_mode)) continue;
                if (!resolved || takenFiles_.insert({target.st_dev, target.st_ino}).second)
                    found_.push_back(FileURL(path));
            }
        }
    }

private:
    std::vector<FileURL>& found_;
    std::set<std::pair<dev_t, ino_t>> entered_;
    std::set<std::pair<dev_t, ino_t>> takenFiles_;
};

}  // namespace

std::vector<FileURL> candidatesFor(const std::vector<std::string>& arguments, bool recursive, FileServices& files) {
    if (!recursive) return candidatesForArguments(arguments, files);
    std::vector<FileURL> candidates;
    TreeWalk tree(candidates);
    for (const auto& url : absoluteURLsForArguments(arguments)) {
        if (isFolder(url))
            tree.walk(url.path());
        else
            candidates.push_back(url);
    }
    return candidates;
}

}  // namespace tavrelin
