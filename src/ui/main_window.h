#pragma once

#include <memory>
#include <set>

#include <QWidget>

#include "ui/window_actions.h"

class QCheckBox;
class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QTableView;

namespace tavrelin {

class AppDelegate;
class FileURL;
class FileChooser;
class SaveToChoice;
class FolderRevealer;
class JobTableModel;
class LineLimitedLabel;
class Notifier;
class ProgressPublisher;
class VideoJob;
class ViewEffects;

// What the window needs of the desktop. Without a notifier or a launcher, a
// batch is followed in the window alone.
struct WindowServices {
    FileChooser& chooser;
    FolderRevealer& revealer;
    Notifier* notifier = nullptr;
    ProgressPublisher* launcher = nullptr;
};

// The program's one window: a header with the icon and three lines of
// heading, a row of five buttons and the PCM-as-FLAC check box, the job table taking all the height that
// is left, and a footer with the summary and a fixed note. Every widget is
// made once here; afterwards they change only through the view effects.
class MainWindow final : public QWidget {
    Q_OBJECT
public:
    MainWindow(std::shared_ptr<AppDelegate> delegate, WindowServices services);
    ~MainWindow() override;

    // The view effects bound to this window's summary, buttons and table.
    std::shared_ptr<ViewEffects> viewEffects() const { return viewEffects_; }
    WindowActions& actions() { return actions_; }

    static constexpr QSize ContentSize{840, 620};
    static constexpr QSize MinimumContentSize{720, 520};
    static constexpr int RowHeight = 56;
    static constexpr int NameColumnWidth = 600;
    static constexpr int StatusColumnWidth = 150;

    // Takes the selected jobs out of the list, except the one converting; by
    // keyboard only those the user can see in the table.
    void removeSelectedJobs(bool onlyVisible = false);
    // The selected jobs, "NOT CONVERTED" ones, made "READY" again.
    void retrySelectedJobs();
    // The folder "Open output folder" opens: the first selected converted
    // job's, else the last one a batch wrote into.
    std::shared_ptr<const FileURL> outputFolderToOpen() const;
    void showAbout();
    void showHelp();

    // Makes the window fit `available` (a screen's available geometry, in
    // device-independent pixels): no larger, and no larger a minimum, than
    // fits there with the window's frame, and placed centred inside it.
    void fitInto(const QRect& available);
    // Room kept for the frame a window manager adds around the window.
    static constexpr QSize FrameAllowance{16, 48};

signals:
    // The window closes; the program is about to end.
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QWidget* makeHeaderRow();
    QWidget* makeButtonRow();
    QTableView* makeTable();
    QWidget* makeFooterColumn();
    // Keys, tooltips, tab order, accessible names and the table's menu.
    void addShortcuts();
    void setTabOrderAndNames();
    void showJobMenu(const QPoint& position);
    // The job menu at the current row, or the window's menu, by keyboard.
    void showMenuByKeyboard();
    void showWindowMenu(const QPoint& globalPosition);
    // Double-click or Enter: a converted job's output opens in the default player.
    void playOutputAt(const QModelIndex& index);
    std::vector<std::size_t> selectedRows(bool onlyVisible) const;
    // The table keeps the converting row in view unless the user scrolled it away.
    void followRunningRow();
    void showBatchProgress(double fraction, int number, int total, double secondsLeft);
    // Asks whether to stop the running batch and quit; answered later.
    void askToQuit();

    std::shared_ptr<AppDelegate> delegate_;
    WindowServices services_;
    WindowActions actions_;
    QWidget* headerRow_ = nullptr;
    QWidget* buttonRow_ = nullptr;
    QTableView* table_ = nullptr;
    QWidget* footerColumn_ = nullptr;
    LineLimitedLabel* summary_ = nullptr;
    QPushButton* convertButton_ = nullptr;
    QPushButton* openButton_ = nullptr;
    QCheckBox* pcmAsFlacBox_ = nullptr;
    SaveToChoice* saveTo_ = nullptr;
    QPushButton* chooseFilesButton_ = nullptr;
    QPushButton* chooseFolderButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    // The question asked when the window is closed during a batch, while it is shown.
    QMessageBox* quitQuestion_ = nullptr;
    QMessageBox* aboutBox_ = nullptr;
    // A line under the summary saying that nothing could show a folder, a
    // file or the manual; hidden until then, and again at the next try.
    LineLimitedLabel* notice_ = nullptr;
    // The batch at a glance: "N of M", its bar by bytes and the time left.
    QWidget* batchStrip_ = nullptr;
    QLabel* batchCount_ = nullptr;
    QProgressBar* batchBar_ = nullptr;
    QLabel* timeLeft_ = nullptr;
    bool followRunning_ = true;
    bool scrollingToRunning_ = false;
    // Set once the user has chosen to stop the batch and quit.
    bool quitConfirmed_ = false;
    // The jobs selected in the table, kept across reloads; a job gone from
    // the list is simply not found again (and one made since is another).
    std::set<std::weak_ptr<VideoJob>, std::owner_less<>> selectedJobs_;
    bool restoringSelection_ = false;
    JobTableModel* model_ = nullptr;
    std::shared_ptr<ViewEffects> viewEffects_;
};

// Makes the window, binds the controller's view effects to it, and shows it
// centred, in front and active.
std::unique_ptr<MainWindow> buildWindow(std::shared_ptr<AppDelegate> delegate, WindowServices services);

// The application's icon, compiled into the program.
QIcon applicationIcon();

}  // namespace tavrelin
