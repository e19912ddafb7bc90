/*
 * Turns the window's actions into calls on the delegate and the revealer. Choosers, drops and
 * outside paths gather file URLs and hand them to the delegate's addURLs. The job actions ask the
 * delegate where a job's output lives and pass that to the revealer. Each action does nothing when
 * the chooser is cancelled, the job has no source or no folder is given.
 */
#include "ui/window_actions.h"

#include <QFileInfo>

#include "core/app_delegate.h"
#include "core/source_candidates.h"
#include "ui/file_chooser.h"
#include "ui/folder_reveal.h"
#include "ui/qt_paths.h"

namespace tavrelin {

WindowActions::WindowActions(std::shared_ptr<AppDelegate> delegate, FileChooser& chooser, FolderRevealer& revealer)
    : delegate_(std::move(delegate)), chooser_(chooser), revealer_(revealer) {}

void WindowActions::chooseFiles(QWidget* dialogParent) {
    if (auto chosen = chooser_.chooseFiles(dialogParent)) delegate_->addURLs(*chosen);
}

void WindowActions::chooseFolder(QWidget* dialogParent) {
    if (auto folder = chooser_.chooseFolder(dialogParent)) takeFolder(*folder);
}

void WindowActions::takeFolder(const FileURL& folder) {
    // An unreadable folder counts as an empty one; intake then says so.
    delegate_->addURLs(movieEntriesOfFolder(folder, delegate_->services().files));
}

void WindowActions::takePaths(const std::vector<FileURL>& paths) {
    delegate_->addURLs(candidatesForPaths(paths, delegate_->services().files));
}

void WindowActions::openOutput(std::shared_ptr<const FileURL> folder) {
    if (folder) revealer_.reveal(*folder);
}

void WindowActions::playOutputOf(const VideoJob& job) {
    // Opens the path the delegate names for this source's output; this code does not check that
    // the file is there.
    if (auto source = job.source()) revealer_.open(qtFileUrl(delegate_->outputFileFor(*source)));
}

void WindowActions::revealSource(const VideoJob& job) {
    if (auto source = job.source()) revealer_.revealItem(*source);
}

void WindowActions::openOutputOf(const VideoJob& job) {
    if (auto source = job.source()) revealer_.reveal(delegate_->outputFolderFor(*source));
}

void WindowActions::chooseReference(QWidget* dialogParent, const std::shared_ptr<VideoJob>& job) {
    if (auto reference = chooser_.chooseReference(dialogParent)) delegate_->setJobReference(job, *reference);
}

void WindowActions::takeDropped(const QList<QUrl>& urls) {
    QStringList paths;
    for (const QUrl& url : urls)
        if (url.isLocalFile()) paths.push_back(url.toLocalFile());
    if (paths.isEmpty()) return;
    // Only a lone dropped folder is read for its movies; among several items each folder goes to
    // intake as it is, marked as a folder.
    if (paths.size() == 1 && QFileInfo(paths.first()).isDir()) {
        takeFolder(fileURLFromQt(paths.first(), true));
        return;
    }
    std::vector<FileURL> files;
    for (const QString& path : paths) files.push_back(fileURLFromQt(path, QFileInfo(path).isDir()));
    delegate_->addURLs(files);
}

}  // namespace tavrelin
