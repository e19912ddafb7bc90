/*
 * Opens modal QFileDialogs for movies, folders and a reference movie, turning the chosen paths
 * into FileURLs marked as folder or file. The files and folder dialogs start in the folder stored
 * in QSettings under lastChosenFolder and store a new one after acceptance; the reference dialog
 * neither reads nor writes it.
 */
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

#include "ui/file_chooser.h"
#include "ui/qt_paths.h"
#include "ui/translation.h"
#include "ui/window_texts.h"

namespace tavrelin {
namespace {

constexpr const char* LastFolderKey = "lastChosenFolder";

QSettings settings() { return QSettings(QStringLiteral("tavrelin"), QStringLiteral("tavrelin")); }

// The remembered folder while it is still there.
QString startFolder() {
    const QString last = settings().value(QLatin1String(LastFolderKey)).toString();
    // A stored folder that was removed, or none stored yet, gives the home folder.
    return !last.isEmpty() && QFileInfo(last).isDir() ? last : QDir::homePath();
}

void rememberFolder(const QString& folder) { settings().setValue(QLatin1String(LastFolderKey), folder); }

}  // namespace

std::optional<std::vector<FileURL>> DialogFileChooser::chooseFiles(QWidget* parent) {
    QFileDialog dialog(parent, uiText(window_texts::ChooseFilesTitle));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setMimeTypeFilters({QString::fromLatin1(window_texts::MovMimeType)});
    dialog.setDirectory(startFolder());
    // Cancelling or closing the dialog gives nullopt; an accepted dialog with no selection gives
    // an empty list.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    std::vector<FileURL> chosen;
    for (const QString& path : dialog.selectedFiles()) chosen.push_back(fileURLFromQt(path, false));
    // The folder of the first file is remembered: choosing /a/b/x.mov stores /a/b.
    if (!dialog.selectedFiles().isEmpty()) rememberFolder(QFileInfo(dialog.selectedFiles().first()).absolutePath());
    return chosen;
}

namespace {

std::optional<FileURL> chooseFolderTitled(QWidget* parent, const char* title) {
    QFileDialog dialog(parent, uiText(title));
    dialog.setFileMode(QFileDialog::Directory);
    // Files are hidden, so only folders can be picked.
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setDirectory(startFolder());
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    // Here the chosen folder itself is remembered, not its parent.
    rememberFolder(chosen.first());
    return fileURLFromQt(chosen.first(), true);
}

}  // namespace

std::optional<FileURL> DialogFileChooser::chooseFolder(QWidget* parent) {
    return chooseFolderTitled(parent, window_texts::ChooseFolderTitle);
}

std::optional<FileURL> DialogFileChooser::chooseOutputFolder(QWidget* parent) {
    return chooseFolderTitled(parent, window_texts::ChooseOutputFolderTitle);
}

std::optional<FileURL> DialogFileChooser::chooseReference(QWidget* parent) {
    QFileDialog dialog(parent, uiText(window_texts::ChooseReferenceTitle));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setMimeTypeFilters({QString::fromLatin1(window_texts::MovMimeType)});
    // No start folder is set, so the dialog opens where Qt places it by default.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    return fileURLFromQt(chosen.first(), false);
}

}  // namespace tavrelin
