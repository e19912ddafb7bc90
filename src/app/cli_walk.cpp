#include "app/cli_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <utility>

#include "core/source_candidates.h"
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
// loop made with bind mounts. A file reached by two paths is found twice:
// intake takes it once, under the path found first.
class TreeWalk {
public:
    TreeWalk(std::vector<FileURL>& found, const std::function<bool()>& stopRequested)
        : found_(found), stopRequested_(stopRequested) {}

    // False when the walk was stopped.
    bool walk(const std::string& folder) {
        if (stopRequested_()) return false;
        struct stat st{};
        if (::stat(folder.c_str(), &st) != 0 || !entered_.insert({st.st_dev, st.st_ino}).second) return true;
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) return true;
        std::vector<std::string> names;
        bool stopped = false;
        while (const dirent* entry = ::readdir(dir)) {
            if (stopRequested_()) {
                stopped = true;
                break;
            }
            if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
        }
        ::closedir(dir);
        if (stopped) return false;
        std::sort(names.begin(), names.end());

        const std::string prefix = folder == "/" ? folder : folder + "/";
        for (const auto& name : names) {
            if (stopRequested_()) return false;
            const std::string path = prefix + name;
            struct stat entry{};
            if (::lstat(path.c_str(), &entry) != 0) continue;
            if (S_ISDIR(entry.st_mode)) {
                if (name != texts::OutputFolderName && !walk(path)) return false;
            } else if (isSourceName(name)) {
                // A link to a movie counts as a movie; a link to a folder is
                // left out, whatever its name.
                struct stat target{};
                if (S_ISLNK(entry.st_mode) && ::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) continue;
                found_.push_back(FileURL(path));
            }
        }
        return true;
    }

private:
    std::vector<FileURL>& found_;
    const std::function<bool()>& stopRequested_;
    std::set<std::pair<dev_t, ino_t>> entered_;
};

}  // namespace

std::optional<std::vector<FileURL>> candidatesFor(const std::vector<FileURL>& locations, bool recursive,
                                                  FileServices& files, const std::function<bool()>& stopRequested) {
    std::vector<FileURL> candidates;
    TreeWalk tree(candidates, stopRequested);
    for (const auto& url : locations) {
        if (stopRequested()) return std::nullopt;
        if (recursive && isFolder(url)) {
            if (!tree.walk(url.path())) return std::nullopt;
        } else {
            const auto found = candidatesForPaths({url}, files);
            candidates.insert(candidates.end(), found.begin(), found.end());
        }
    }
    return candidates;
}

}  // namespace tavrelin
