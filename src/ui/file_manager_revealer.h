#pragma once

#include <memory>

#include <QDBusConnection>
#include <QObject>

#include "ui/folder_reveal.h"

namespace tavrelin {

// Asks org.freedesktop.FileManager1 to open a folder (ShowFolders) or to show
// a file selected in its folder (ShowItems), without waiting for the answer.
// When no file manager answers (an error, or no reply within the timeout) the
// folder, or the file's folder, is opened with the desktop's default handler;
// when that fails too, nothing could show it.
class FileManagerRevealer final : public QObject, public FolderRevealer {
    Q_OBJECT
public:
    FileManagerRevealer(QDBusConnection bus, std::shared_ptr<UrlOpener> fallback, int timeoutMs = DefaultTimeoutMs);

    void reveal(const FileURL& folder) override;
    void revealItem(const FileURL& item) override;
    void open(const QUrl& location) override;

    static constexpr int DefaultTimeoutMs = 3000;

signals:
    // Once per reveal, when it has been settled one way or the other.
    void revealed(const QUrl& folder, bool byFileManager);

private:
    // `method` (ShowFolders or ShowItems) for `item`; `fallback` is opened
    // when no file manager answers.
    void show(const QString& method, const FileURL& item, const QUrl& fallback);
    // Opens `fallback`; says so when nothing could, and emits `revealed`.
    void fallBack(const QUrl& url, const QUrl& fallback);

    QDBusConnection bus_;
    std::shared_ptr<UrlOpener> fallback_;
    int timeoutMs_;
};

// QDesktopServices::openUrl.
class DesktopUrlOpener final : public UrlOpener {
public:
    bool openUrl(const QUrl& url) override;
};

}  // namespace tavrelin
