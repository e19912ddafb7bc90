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
    done_ = 0;
    if (auto list = delegate_->jobs())
        for (const auto& job : *list)
            if (job->hasState(texts::StateReady)) batch_.push_back(job);
    if (!launcher_) return;
    publishProgress();
    timer_.start();
}

void BatchReporter::publishProgress() {
    while (done_ < batch_.size() && !batch_[done_]->hasState(texts::StateReady) &&
           !batch_[done_]->hasState(texts::StateConverting))
        ++done_;
    if (batch_.empty()) return;
    double share = 0;
    if (done_ < batch_.size() && batch_[done_]->hasState(texts::StateConverting))
        if (auto session = delegate_->currentExport()) share = qBound(0.0, session->progress(), 1.0);
    const double total = static_cast<double>(batch_.size());
    launcher_->showProgress((static_cast<double>(done_) + share) / total, static_cast<long>(batch_.size() - done_));
}

void BatchReporter::batchFinished(const QString& summary) {
    timer_.stop();
    if (launcher_) {
        if (!batch_.empty()) publishProgress();
        launcher_->clearProgress();
    }
    batch_.clear();
    done_ = 0;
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
