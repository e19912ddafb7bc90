#pragma once

#include <QFile>
#include <QString>
#include <QUrl>

#include "platform/file_url.h"

namespace tavrelin {

// File names are bytes; Qt's QFile codec maps them to and from QString and
// back without loss, also for names that are not valid UTF-8.
inline QString qtPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
inline std::string nativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

inline FileURL fileURLFromQt(const QString& path, bool isDirectory) {
    return FileURL::fileURLWithPath(nativePath(path), isDirectory);
}

// A file:// URL with every byte that needs it percent-encoded.
inline QUrl qtFileUrl(const FileURL& url) { return QUrl::fromLocalFile(qtPath(url.path())); }

}  // namespace tavrelin
