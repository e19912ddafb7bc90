#pragma once

#include <memory>

#include <QUrl>

#include "platform/file_url.h"

namespace tavrelin {

// Shows a folder to the user in the desktop's file manager. Returns at once;
// nothing is reported back.
class FolderRevealer {
public:
    virtual ~FolderRevealer() = default;
    virtual void reveal(const FileURL& folder) = 0;
    // Shows a file selected in its folder; where that cannot be done, the
    // folder is opened (never the file itself).
    virtual void revealItem(const FileURL& item) = 0;
};

// Opens a location with the desktop's default handler.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual void openUrl(const QUrl& url) = 0;
};

// The one place that picks how this desktop reveals a folder: the file
// manager's D-Bus service on the session bus, else the folder opened.
std::unique_ptr<FolderRevealer> defaultFolderRevealer();

}  // namespace tavrelin
