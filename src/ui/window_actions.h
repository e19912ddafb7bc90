#pragma once

#include <memory>
#include <vector>

#include <QList>
#include <QUrl>

class QWidget;

namespace tavrelin {

class AppDelegate;
class FileChooser;
class FolderRevealer;
class FileURL;
class VideoJob;

// The window's own actions: the two choosers, the reveal and a drop. What they
// find goes to the controller's intake, which decides what becomes a job.
class WindowActions {
public:
    WindowActions(std::shared_ptr<AppDelegate> delegate, FileChooser& chooser, FolderRevealer& revealer);

    void chooseFiles(QWidget* dialogParent);
    void chooseFolder(QWidget* dialogParent);
    // Opens `folder` itself in the file manager; nothing without one.
    void openOutput(std::shared_ptr<const FileURL> folder);
    // A converted job's output, opened with the default player.
    void playOutputOf(const VideoJob& job);
    // A job's source shown in the file manager, and a converted job's output folder.
    void revealSource(const VideoJob& job);
    void openOutputOf(const VideoJob& job);
    // Asks for a reference movie for `job` and gives it the job.
    void chooseReference(QWidget* dialogParent, const std::shared_ptr<VideoJob>& job);

    // Dropped files are taken as the file chooser's answer, one dropped folder
    // as the folder chooser's. Anything that is not a local file is left out.
    void takeDropped(const QList<QUrl>& urls);

    // A folder's top-level entries named *.mov in any letter case, hidden ones
    // left out, always handed to intake, even when there are none.
    void takeFolder(const FileURL& folder);

    // Paths named from outside the window (the command line, another launch),
    // each folder among them taken as the folder chooser takes one. While a
    // batch converts, what any of these take joins it.
    void takePaths(const std::vector<FileURL>& paths);

private:
    std::shared_ptr<AppDelegate> delegate_;
    FileChooser& chooser_;
    FolderRevealer& revealer_;
};

}  // namespace tavrelin
