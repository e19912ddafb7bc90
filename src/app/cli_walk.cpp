#include "app/cli_walk.h"

#include <algorithm>
#include <set>

#include "core/source_candidates.h"
#include "core/texts.h"

namespace tavrelin {
namespace {

// Walks one tree. Entries are looked at without following links, so a link
// to a folder is never entered and a link cycle cannot make the walk endless;
// the folders already entered are remembered by identity as well, which stops
// a loop made with bind mounts. A file reached by two paths is found twice:
// intake takes it once, under the path found first, and a link that the
// walk found to a file it also found directly is dropped first.
class TreeWalk {
public:
    TreeWalk(std::vector<FileURL>& found, FileServices& files, const std::function<bool()>& stopRequested,
             std::vector<UnlistableFolder>* unlistable)
        : found_(found), files_(files), stopRequested_(stopRequested), unlistable_(unlistable) {}

    // False when the walk was stopped.
    bool walk(const FileURL& folder) {
        if (stopRequested_()) return false;
        const auto identity = files_.identitiesOfItems({&folder}).front();
        if (!identity || !entered_.insert(*identity).second) return true;
        auto entries = files_.contentsOfDirectory(folder);
        if (!entries) {
            if (unlistable_) {
                const auto error = files_.accessErrorOfItem(folder);
                unlistable_->push_back({folder, error ? error->localizedDescription : "Input/output error"});
            }
            return true;
        }
        sortByName(entries->begin(), entries->end());

        for (const auto& entry : *entries) {
            if (stopRequested_()) return false;
            const auto kind = files_.kindOfItem(entry, false);
            if (!kind) continue;
            if (kind == ItemKind::Folder) {
                if (entry.lastPathComponent() != texts::OutputFolderName && !walk(entry)) return false;
            } else if (isMovieName(entry)) {
                // A link to a movie counts as a movie; a link to a folder is
                // left out, whatever its name.
                if (kind == ItemKind::Link && files_.kindOfItem(entry, true) == ItemKind::Folder) continue;
                if (kind == ItemKind::Link) links_.push_back(found_.size());
                found_.push_back(entry);
            }
        }
        return true;
    }

    // A file reached both directly and through a link is taken where it
    // is, whatever came first, so its result lands beside it: links to a
    // file the walks found directly are dropped.
    void dropLinksToFilesFound() {
        if (links_.empty()) return;
        std::vector<const FileURL*> direct, linked;
        std::size_t next = 0;
        for (std::size_t i = 0; i < found_.size(); ++i) {
            if (next < links_.size() && links_[next] == i) {
                linked.push_back(&found_[i]);
                ++next;
            } else {
                direct.push_back(&found_[i]);
            }
        }
        std::set<FileIdentity> directIdentities;
        for (const auto& identity : files_.identitiesOfItems(direct))
            if (identity) directIdentities.insert(*identity);
        const auto linkIdentities = files_.identitiesOfItems(linked);
        std::set<std::size_t> dropped;
        for (std::size_t i = 0; i < links_.size(); ++i)
            if (linkIdentities[i] && directIdentities.count(*linkIdentities[i])) dropped.insert(links_[i]);
        std::vector<FileURL> kept;
        for (std::size_t i = 0; i < found_.size(); ++i)
            if (!dropped.count(i)) kept.push_back(found_[i]);
        found_ = std::move(kept);
        links_.clear();
    }

private:
    std::vector<FileURL>& found_;
    FileServices& files_;
    const std::function<bool()>& stopRequested_;
    std::vector<UnlistableFolder>* unlistable_;
    std::set<FileIdentity> entered_;
    // Where in `found_` the walks put links to movies, in order.
    std::vector<std::size_t> links_;
};

}  // namespace

std::optional<std::vector<FileURL>> candidatesFor(const std::vector<FileURL>& locations, bool recursive,
                                                  FileServices& files, const std::function<bool()>& stopRequested,
                                                  std::vector<UnlistableFolder>* unlistable) {
    std::vector<FileURL> candidates;
    TreeWalk tree(candidates, files, stopRequested, unlistable);
    for (const auto& url : locations) {
        if (stopRequested()) return std::nullopt;
        if (recursive && files.kindOfItem(url, true) == ItemKind::Folder) {
            // The walk's paths are built on the folder's path without a trailing '/'.
            if (!tree.walk(FileURL(url.path()))) return std::nullopt;
        } else {
            const auto found = candidatesForPaths({url}, files);
            candidates.insert(candidates.end(), found.begin(), found.end());
        }
    }
    tree.dropLinksToFilesFound();
    return candidates;
}

}  // namespace tavrelin
