#pragma once

#include <functional>
#include <memory>

#include <QUrl>

#include "platform/file_url.h"

namespace tavrelin {

// Shows folders and files to the user through the desktop. Returns at once;
// only when nothing at all could show what was asked is that reported, to
// the handler set with onNothingShown.
class FolderRevealer {
public:
    virtual ~FolderRevealer() = default;
    // Opens the folder itself in the file manager.
    virtual void reveal(const FileURL& folder) = 0;
    // Shows a file selected in its folder; where that cannot be done, the
    // folder is opened (never the file itself).
    virtual void revealItem(const FileURL& item) = 0;
    // Opens a file or a location with the desktop's default handler for it
    // (a movie with the player, the manual with the help viewer).
    virtual void open(const QUrl& location) = 0;

    void onNothingShown(std::function<void(const QUrl&)> handler) { nothingShown_ = std::move(handler); }

protected:
    void reportNothingShown(const QUrl& location) const {
        if (nothingShown_) nothingShown_(location);
    }

private:
    std::function<void(const QUrl&)> nothingShown_;
};

// Opens a location with the desktop's default handler; false when there is none.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool openUrl(const QUrl& url) = 0;
};

// The one place that picks how this desktop reveals a folder: the file
// manager's D-Bus service on the session bus, else the folder opened.
std::unique_ptr<FolderRevealer> defaultFolderRevealer();

}  // namespace tavrelin
