#include "ui/batch_reporter.h"

#include <QFileInfo>
#include <QWidget>

#include <algorithm>

#include "core/app_delegate.h"
#include "core/texts.h"
#include "ui/desktop_notifier.h"
#include "ui/launcher_progress.h"
#include "ui/qt_paths.h"

namespace tavrelin {

BatchReporter::BatchReporter(std::shared_ptr<AppDelegate> delegate, QWidget* window, Notifier* notifier,
                             ProgressPublisher* launcher, std::function<void()> openOutput, QObject* parent)
    : QObject(parent),
      delegate_(std::move(delegate)),
      window_(window),
      notifier_(notifier),
      launcher_(launcher),
      openOutput_(std::move(openOutput)) {
    timer_.setInterval(ProgressIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &BatchReporter::publishProgress);
}

BatchReporter::~BatchReporter() {
    if (launcher_ && timer_.isActive()) launcher_->clearProgress();
}

void BatchReporter::batchStarted() {
    batch_.clear();
    elapsed_.start();
    emit running(true);
    publishProgress();
    timer_.start();
}

void BatchReporter::publishProgress() {
    const auto list = delegate_->jobs();
    if (!list) return;
    long left = 0;
    int done = 0;
    double doneWeight = 0;
    double leftWeight = 0;
    double running = 0;
    for (const auto& job : *list) {
        const bool converting = job->state() == JobState::Converting;
        if (converting || job->state() == JobState::Ready) {
            ++left;
            auto [entry, joined] = batch_.try_emplace(job, 0.0);
            // An empty or unreadable source still counts for a little, so
            // that the bar moves as it ends.
            if (joined)
                entry->second = static_cast<double>(std::max<qint64>(QFileInfo(qtPath(job->source()->path())).size(), 1));
            leftWeight += entry->second;
            // Finishing jobs are written whole; one other job may be running.
            if (converting && job->finishing())
                running += entry->second;
            else if (converting)
                if (auto session = delegate_->currentExport())
                    running += qBound(0.0, session->progress(), 1.0) * entry->second;
        } else if (const auto found = batch_.find(job); found != batch_.end()) {
            doneWeight += found->second;
            ++done;
        }
    }
    if (doneWeight + leftWeight <= 0) return;
    const double fraction = (doneWeight + running) / (doneWeight + leftWeight);
    if (launcher_) launcher_->showProgress(fraction, left);
    // The pace is the bytes done so far over the time taken; until a little
    // is done it says nothing.
    const double seconds = elapsed_.isValid() ? elapsed_.elapsed() / 1000.0 : 0;
    const double secondsLeft = fraction >= MinimumFractionForPace && seconds >= MinimumSecondsForPace
                                   ? seconds * (1 - fraction) / fraction
                                   : -1;
    const int total = done + static_cast<int>(left);
    // The job converting, or the one about to start, is the next after those done.
    emit progressed(fraction, qMin(total, done + 1), total, secondsLeft);
}

void BatchReporter::batchFinished(const QString& summary) {
    timer_.stop();
    if (launcher_) {
        publishProgress();
        launcher_->clearProgress();
    }
    batch_.clear();
    emit running(false);
    if (!notifier_ || (window_ && window_->isActiveWindow())) return;
    // The action does what "Open output folder" does, so it is offered only
    // where that button has a folder to show.
    // The notification may outlive the window: its action holds the reporter,
    // a child of the window, only weakly.
    std::function<void()> openOutput;
    if (delegate_->lastOutputFolder() && openOutput_)
        openOutput = [reporter = QPointer<BatchReporter>(this)] {
            if (reporter) reporter->openOutput_();
        };
    notifier_->notify(summary, std::move(openOutput));
}

}  // namespace tavrelin
