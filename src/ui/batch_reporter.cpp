#include "ui/batch_reporter.h"

#include <QWidget>

#include "core/app_delegate.h"
#include "core/texts.h"
#include "ui/desktop_notifier.h"
#include "ui/launcher_progress.h"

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
    if (!launcher_) return;
    publishProgress();
    timer_.start();
}

void BatchReporter::publishProgress() {
    const auto list = delegate_->jobs();
    if (!list) return;
    long done = 0;
    long left = 0;
    double share = 0;
    for (const auto& job : *list) {
        const bool converting = job->hasState(texts::StateConverting);
        if (converting || job->hasState(texts::StateReady)) {
            ++left;
            batch_.insert(job);
            if (converting)
                if (auto session = delegate_->currentExport()) share = qBound(0.0, session->progress(), 1.0);
        } else if (batch_.contains(job)) {
            ++done;
        }
    }
    if (done + left == 0) return;
    launcher_->showProgress((static_cast<double>(done) + share) / static_cast<double>(done + left), left);
}

void BatchReporter::batchFinished(const QString& summary) {
    timer_.stop();
    if (launcher_) {
        publishProgress();
        launcher_->clearProgress();
    }
    batch_.clear();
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
