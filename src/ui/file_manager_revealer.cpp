/*
 * Reveals folders and files through the FileManager1 D-Bus service. reveal and revealItem both go
 * through show, which sends ShowFolders or ShowItems with one URI; on a D-Bus error, a timeout, or
 * no bus, fallBack opens a folder through the UrlOpener instead. Each reveal emits revealed once,
 * true only when the file manager replied without error. open goes straight to the UrlOpener.
 */
#include "ui/file_manager_revealer.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>

#include "ui/qt_paths.h"

namespace tavrelin {
namespace {

const QString FileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString FileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");
const QString FileManagerInterface = QStringLiteral("org.freedesktop.FileManager1");

}  // namespace

FileManagerRevealer::FileManagerRevealer(QDBusConnection bus, std::shared_ptr<UrlOpener> fallback, int timeoutMs)
    : bus_(std::move(bus)), fallback_(std::move(fallback)), timeoutMs_(timeoutMs) {}

void FileManagerRevealer::reveal(const FileURL& folder) {
    show(QStringLiteral("ShowFolders"), folder, qtFileUrl(folder));
}

void FileManagerRevealer::revealItem(const FileURL& item) {
    // The fallback is the item's parent folder, so the file itself is never opened.
    show(QStringLiteral("ShowItems"), item, qtFileUrl(item.URLByDeletingLastPathComponent()));
}

void FileManagerRevealer::open(const QUrl& location) {
    // A direct open emits no revealed signal; only a failure is reported.
    if (!fallback_->openUrl(location)) reportNothingShown(location);
}

void FileManagerRevealer::fallBack(const QUrl& url, const QUrl& fallback) {
    // The reported location is the one asked for, not the fallback that was tried.
    if (!fallback_->openUrl(fallback)) reportNothingShown(url);
    emit revealed(url, false);
}

void FileManagerRevealer::show(const QString& method, const FileURL& item, const QUrl& fallback) {
    const QUrl url = qtFileUrl(item);
    if (!bus_.isConnected()) {
        // No session bus at all: no file manager can answer. Still settled
        // from the event loop, like every other reveal.
        QMetaObject::invokeMethod(this, [this, url, fallback] { fallBack(url, fallback); }, Qt::QueuedConnection);
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(FileManagerService, FileManagerPath, FileManagerInterface, method);
    // The second argument is the startup id, sent empty.
    call << QStringList{url.toString(QUrl::FullyEncoded)} << QString();
    // Asynchronous: a file manager that is slow to start must not freeze the window.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, timeoutMs_), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, url, fallback](QDBusPendingCallWatcher* done) {
        // No reply within timeoutMs_ also arrives as an error and falls back.
        const bool shown = !done->isError();
        done->deleteLater();
        if (shown)
            emit revealed(url, true);
        else
            fallBack(url, fallback);
    });
}

bool DesktopUrlOpener::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

std::unique_ptr<FolderRevealer> defaultFolderRevealer() {
    // The session bus, the QDesktopServices opener and the default three-second timeout.
    return std::make_unique<FileManagerRevealer>(QDBusConnection::sessionBus(), std::make_shared<DesktopUrlOpener>());
}

}  // namespace tavrelin
