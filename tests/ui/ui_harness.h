#pragma once
// The real window over the real controller, with the platform's dialogs,
// reveal and media exports answered by the test.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "core/fakes.h"
#include "ui/desktop_app.h"
#include "ui/file_chooser.h"
#include "ui/folder_reveal.h"
#include "ui/job_table_model.h"
#include "ui/main_window.h"
#include "ui/qt_main_queue.h"
#include "tests/ui/window_parts.h"

namespace tavrelin::test {

// Answers the two dialogs with what the test put here; nullopt is Cancel.
class ScriptedChooser final : public FileChooser {
public:
    std::optional<std::vector<FileURL>> chooseFiles(QWidget*) override {
        ++filesAsked;
        return files;
    }
    std::optional<FileURL> chooseFolder(QWidget*) override {
        ++foldersAsked;
        return folder;
    }
    std::optional<FileURL> chooseReference(QWidget*) override {
        ++referencesAsked;
        return reference;
    }
    std::optional<std::vector<FileURL>> files;
    std::optional<FileURL> folder;
    std::optional<FileURL> reference;
    int filesAsked = 0;
    int foldersAsked = 0;
    int referencesAsked = 0;
};

class RecordingRevealer final : public FolderRevealer {
public:
    void reveal(const FileURL& folder) override { revealed.push_back(folder.absoluteString()); }
    void revealItem(const FileURL& item) override { revealedItems.push_back(item.absoluteString()); }
    void open(const QUrl& location) override { opened.push_back(location); }
    // Plays a desktop where nothing could show `location`.
    void failToShow(const QUrl& location) { reportNothingShown(location); }
    std::vector<std::string> revealedItems;
    std::vector<QUrl> opened;
    std::vector<std::string> revealed;
};

// An export that runs on a thread of its own for `steps` × `stepTime`,
// reporting progress as it goes, and can be cancelled.
class ThreadedSession final : public ExportSession {
public:
    ThreadedSession(int steps, std::chrono::milliseconds stepTime) : steps_(steps), stepTime_(stepTime) {}
    ~ThreadedSession() override {
        cancel();
        // The last reference may go with the worker's own completion.
        if (worker_.joinable()) {
            if (worker_.get_id() == std::this_thread::get_id())
                worker_.detach();
            else
                worker_.join();
        }
    }
    std::vector<std::string> supportedFileTypes() const override { return {FileTypeMPEG4}; }
    void setOutputURL(const FileURL&) override {}
    void setOutputFileType(const std::string&) override {}
    void setShouldOptimizeForNetworkUse(bool) override {}
    void setMetadata(std::vector<MetadataItem>) override {}
    ExportForecast dryRun() const override { return {}; }
    void exportAsynchronously(std::function<void()> completion) override {
        status_ = ExportStatus::Exporting;
        worker_ = std::thread([this, completion = std::move(completion)] {
            for (int step = 1; step <= steps_; ++step) {
                std::unique_lock lock(mutex_);
                if (wake_.wait_for(lock, stepTime_, [this] { return cancelled_.load(); })) break;
                progress_ = static_cast<double>(step) / steps_;
            }
            if (!cancelled_ && named_ && written_) {
                // Written: the output waits to be named until the test says.
                written_();
                while (!named_->load()) std::this_thread::sleep_for(stepTime_);
            }
            status_ = cancelled_ ? ExportStatus::Cancelled : ExportStatus::Completed;
            completion();
        });
    }
    void setWrittenHandler(std::function<void()> handler) override { written_ = std::move(handler); }
    // With a flag, the export says when its output is written and completes
    // only once the flag is set.
    void holdNamingUntil(const std::atomic<bool>* named) { named_ = named; }
    ExportStatus status() const override { return status_; }
    std::optional<Error> error() const override {
        if (status_ == ExportStatus::Cancelled) return Error{MediaErrorDomain, long(Refusal::Cancelled), "Cancelled."};
        return std::nullopt;
    }
    double progress() const override { return progress_; }
    void cancel() override {
        {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
        }
        ++cancelCalls;
        wake_.notify_all();
    }
    void waitUntilFinished() override {
        ++waitCalls;
        if (worker_.joinable()) worker_.join();
    }

    std::atomic<int> cancelCalls = 0;
    std::atomic<int> waitCalls = 0;

private:
    const int steps_;
    const std::chrono::milliseconds stepTime_;
    std::atomic<ExportStatus> status_ = ExportStatus::Waiting;
    std::atomic<double> progress_ = 0;
    std::atomic<bool> cancelled_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> written_;
    const std::atomic<bool>* named_ = nullptr;
    std::thread worker_;
};

class ThreadedMedia final : public MediaServices {
public:
    std::shared_ptr<MediaAsset> URLAssetWithURL(const FileURL&) override { return std::make_shared<FakeAsset>(); }
    std::shared_ptr<ExportSession> makeExportSession(const std::shared_ptr<MediaAsset>&, const std::string&) override {
        auto session = std::make_shared<ThreadedSession>(steps, stepTime);
        if (holdNaming) session->holdNamingUntil(&named);
        sessions.push_back(session);
        return session;
    }
    int steps = 10;
    std::chrono::milliseconds stepTime{20};
    bool holdNaming = false;     // outputs wait to be named until `named`
    std::atomic<bool> named{false};
    std::vector<std::shared_ptr<ThreadedSession>> sessions;
};

// What the desktop around the window offers; none of it unless the test says.
struct DesktopServices {
    Notifier* notifier = nullptr;
    ProgressPublisher* launcher = nullptr;
    FolderRevealer* revealer = nullptr;  // else the harness's RecordingRevealer
};

// The launched app: the controller, its window and the test's stand-ins.
// How long a test waits for something that happens on another thread or in
// another process. The waits end as soon as it happens, so the limit is only
// a backstop, many times what a loaded two-core machine needs.
inline constexpr int WaitLimitMs = 120000;

struct WindowHarness {
    explicit WindowHarness(FileServices* realFiles = nullptr, MediaServices* realMedia = nullptr,
                           DesktopServices desktop = {}) {
        delegate = AppDelegate::make({realFiles ? *realFiles : files, realMedia ? *realMedia : media, queue});
        app = std::make_unique<DesktopApp>(
            delegate, queue,
            WindowServices{chooser, desktop.revealer ? *desktop.revealer : revealer, desktop.notifier, desktop.launcher});
        app->applicationDidFinishLaunching();
        window = app->window();
    }
    ~WindowHarness() { app.reset(); }

    void add(const std::vector<std::string>& paths) {
        std::vector<FileURL> urls;
        for (const auto& p : paths) urls.emplace_back(p);
        delegate->addURLs(urls);
    }
    QPushButton* buttonTitled(const QString& title) const {
        for (auto* each : window->findChildren<QPushButton*>())
            if (each->text() == title) return each;
        return nullptr;
    }
    QString summaryText() const { return summary()->text(); }

    // The window's parts by their names.
    QLabel* summary() const { return part<QLabel>(*window, "summary"); }
    QPushButton* convertButton() const { return part<QPushButton>(*window, "convertButton"); }
    QPushButton* openButton() const { return part<QPushButton>(*window, "openButton"); }
    QPushButton* clearButton() const { return part<QPushButton>(*window, "clearButton"); }
    QCheckBox* pcmAsFlacBox() const { return part<QCheckBox>(*window, "pcmAsFlac"); }
    // "Save to:" with its choice, and the choice alone.
    QWidget* saveToChoice() const { return part<QWidget>(*window, "saveToChoice"); }
    QComboBox* saveToCombo() const { return part<QComboBox>(*window, "saveTo"); }
    QTableView* table() const { return part<QTableView>(*window, "jobTable"); }
    JobTableModel& model() const { return *part<JobTableModel>(*window, "jobTableModel"); }
    QLabel* notice() const { return part<QLabel>(*window, "notice"); }
    QWidget* batchStrip() const { return part<QWidget>(*window, "batchStrip"); }
    // These two exist only while shown: null otherwise.
    QMessageBox* aboutBox() const { return window->findChild<QMessageBox*>(QStringLiteral("aboutBox")); }
    QMessageBox* quitQuestion() const { return window->findChild<QMessageBox*>(QStringLiteral("quitQuestion")); }
    QVariant cell(int row, int column, int role = Qt::DisplayRole) const {
        return model().data(model().index(row, column), role);
    }
    // A name cell's two lines, the file name and the line under it, one per line.
    QString nameCell(int row) const {
        return cell(row, JobTableModel::NameColumn).toString() + '\n' +
               cell(row, JobTableModel::NameColumn, JobTableModel::SecondLineRole).toString();
    }

    FakeFiles files;
    FakeMedia media;
    QtMainQueue queue;
    ScriptedChooser chooser;
    RecordingRevealer revealer;
    std::shared_ptr<AppDelegate> delegate;
    std::unique_ptr<DesktopApp> app;
    MainWindow* window = nullptr;
};

}  // namespace tavrelin::test
