#pragma once

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QElapsedTimer>
#include <QTimer>

class QWidget;

namespace tavrelin {

class AppDelegate;
class Notifier;
class ProgressPublisher;
class VideoJob;

// Follows a batch for the window and the desktop around it: its progress for
// the window's batch strip and, with the jobs still to do, on the launcher
// while it runs, and a notification when it ends while the window is not the
// active one. Either service may be absent.
class BatchReporter final : public QObject {
    Q_OBJECT
public:
    BatchReporter(std::shared_ptr<AppDelegate> delegate, QWidget* window, Notifier* notifier,
                  ProgressPublisher* launcher, std::function<void()> openOutput, QObject* parent = nullptr);
    // A window closed during a batch takes its progress off the launcher;
    // the launcher must outlive the reporter.
    ~BatchReporter() override;

    void batchStarted();
    // `summary`: the text the summary line shows for the batch's outcome.
    void batchFinished(const QString& summary);

    static constexpr int ProgressIntervalMs = 250;
    static constexpr double MinimumFractionForPace = 0.01;
    static constexpr double MinimumSecondsForPace = 2;

signals:
    // A batch began (true) or ended (false).
    void running(bool running);
    // While a batch runs: how far it has come by the bytes of its sources,
    // the job converting as the `number`th of `total` it has taken on, and
    // the seconds left at the pace so far (negative while too early to say).
    void progressed(double fraction, int number, int total, double secondsLeft);

private:
    void publishProgress();

    std::shared_ptr<AppDelegate> delegate_;
    QPointer<QWidget> window_;
    Notifier* notifier_;
    ProgressPublisher* launcher_;
    std::function<void()> openOutput_;
    QTimer timer_;
    QElapsedTimer elapsed_;
    // The jobs this batch has taken on: those "READY" when it began and
    // those that joined it since, each with its weight, the size of its
    // source (read once, when the job is first seen), so that one large movie
    // among small ones counts for what it takes. Each look at the progress
    // weighs the list's jobs still to do, and those of the batch that have
    // ended; a job taken out of the list counts no more.
    std::unordered_map<std::shared_ptr<VideoJob>, double> batch_;
};

}  // namespace tavrelin
