#include <QFileDialog>

#include "ui/file_chooser.h"
#include "ui/qt_paths.h"
#include "ui/window_texts.h"

namespace tavrelin {

std::optional<std::vector<FileURL>> DialogFileChooser::chooseFiles(QWidget* parent) {
    QFileDialog dialog(parent, QString::fromUtf8(window_texts::ChooseFilesTitle));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setMimeTypeFilters({QString::fromLatin1(window_texts::MovMimeType)});
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    std::vector<FileURL> chosen;
    for (const QString& path : dialog.selectedFiles()) chosen.push_back(fileURLFromQt(path, false));
    return chosen;
}

std::optional<FileURL> DialogFileChooser::chooseFolder(QWidget* parent) {
    QFileDialog dialog(parent, QString::fromUtf8(window_texts::ChooseFolderTitle));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    return fileURLFromQt(chosen.first(), true);
}

}  // namespace tavrelin
