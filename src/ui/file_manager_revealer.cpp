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
    const QUrl url = qtFileUrl(folder);
    if (!bus_.isConnected()) {
        // No session bus at all: no file manager can answer. Still settled
        // from the event loop, like every other reveal.
        QMetaObject::invokeMethod(
            this,
            [this, url] {
                fallback_->openUrl(url);
                emit revealed(url, false);
            },
            Qt::QueuedConnection);
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(FileManagerService, FileManagerPath, FileManagerInterface, QStringLiteral("ShowItems"));
    call << QStringList{url.toString(QUrl::FullyEncoded)} << QString();
    // Asynchronous: a file manager that is slow to start must not freeze the window.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, timeoutMs_), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, url](QDBusPendingCallWatcher* done) {
        const bool shown = !done->isError();
        if (!shown) fallback_->openUrl(url);
        done->deleteLater();
        emit revealed(url, shown);
    });
}

void DesktopUrlOpener::openUrl(const QUrl& url) { QDesktopServices::openUrl(url); }

std::unique_ptr<FolderRevealer> defaultFolderRevealer() {
    return std::make_unique<FileManagerRevealer>(QDBusConnection::sessionBus(), std::make_shared<DesktopUrlOpener>());
}

}  // namespace tavrelin
