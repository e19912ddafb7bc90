/*
 * Runs whole batches through the app delegate on the calling thread and lets a test inject faults
 * around the first export. HookedMediaServices passes every call to the engine, remembers which
 * URL each asset came from, and wraps each export session in a HookedSession that knows its source
 * and output. runBatch posts the delegate's main-queue work to a BlockingQueue and drains it here
 * until the delegate stops converting or the deadline passes. It then reads each job's state and
 * detail.
 */
#include "support/batch.h"

#include <algorithm>

#include "platform/file_services.h"

namespace tavrelin::reliability {
namespace {

// Forwards to the engine's session; remembers where the output goes so the
// hooks can reach it.
class HookedSession final : public ExportSession {
public:
    HookedSession(std::shared_ptr<ExportSession> inner, HookedMediaServices& hooks, FileURL source)
        : inner_(std::move(inner)), hooks_(hooks), source_(std::move(source)) {}

    std::vector<std::string> supportedFileTypes() const override { return inner_->supportedFileTypes(); }
    void setOutputURL(const FileURL& url) override {
        // Remembered before forwarding so the hooks get the output path; a session never given one
        // hands the hooks a default FileURL.
        output_ = url;
        inner_->setOutputURL(url);
    }
    void setOutputFileType(const std::string& fileType) override { inner_->setOutputFileType(fileType); }
    void setShouldOptimizeForNetworkUse(bool optimize) override { inner_->setShouldOptimizeForNetworkUse(optimize); }
    void setMetadata(std::vector<MetadataItem> items) override { inner_->setMetadata(std::move(items)); }
    ExportForecast dryRun() const override { return inner_->dryRun(); }
    void exportAsynchronously(std::function<void()> completion) override {
        // exchange makes only the first export through this services object fire the hooks, even
        // across sessions and threads; nothing here resets fired, so later exports pass straight
        // through.
        const bool first = !hooks_.fired.exchange(true);
        if (first && hooks_.beforeExport) hooks_.beforeExport(source_, output_);
        inner_->exportAsynchronously(std::move(completion));
        // Runs after the engine's export has started, on the same thread, so a hook can act on a
        // running session.
        if (first && hooks_.afterExportStarted) hooks_.afterExportStarted(*inner_, source_, output_);
    }
    ExportStatus status() const override { return inner_->status(); }
    std::optional<Error> error() const override { return inner_->error(); }
    ExportOutcome outcome() const override { return inner_->outcome(); }
    double progress() const override { return inner_->progress(); }
    bool isFinishing() const override { return inner_->isFinishing(); }
    void cancel() override { inner_->cancel(); }
    void waitUntilFinished() override { inner_->waitUntilFinished(); }

private:
    std::shared_ptr<ExportSession> inner_;
    HookedMediaServices& hooks_;
    FileURL source_;
    FileURL output_;
};

}  // namespace

void BlockingQueue::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    ready_.notify_one();
}

bool BlockingQueue::runOne(std::chrono::steady_clock::time_point deadline) {
    std::function<void()> next;
    {
        std::unique_lock lock(mutex_);
        // The predicate covers spurious wakeups; false means the queue was still empty at the
        // deadline.
        if (!ready_.wait_until(lock, deadline, [this] { return !work_.empty(); })) return false;
        next = std::move(work_.front());
        work_.pop_front();
    }
    // Runs outside the lock, so work may post more work without deadlock.
    next();
    return true;
}

// Keeps going until the queue is empty, so it also runs work posted by the work it runs.
void BlockingQueue::drainReady() {
    for (;;) {
        std::function<void()> next;
        {
            std::lock_guard lock(mutex_);
            if (work_.empty()) return;
            next = std::move(work_.front());
            work_.pop_front();
        }
        next();
    }
}

std::shared_ptr<MediaAsset> HookedMediaServices::URLAssetWithURL(const FileURL& url) {
    auto asset = engine_.URLAssetWithURL(url);
    std::lock_guard lock(mutex_);
    // Held as a weak_ptr so the record does not keep the asset alive; a null asset is recorded as
    // well.
    sources_.emplace_back(asset, url);
    return asset;
}

std::shared_ptr<ExportSession> HookedMediaServices::makeExportSession(const std::shared_ptr<MediaAsset>& asset,
                                                                      const std::string& presetName) {
    auto session = engine_.makeExportSession(asset, presetName);
    if (!session) return nullptr;
    FileURL source;
    {
        std::lock_guard lock(mutex_);
        // The last matching entry wins; with no match, source stays a default FileURL.
        for (const auto& [known, url] : sources_)
            if (known.lock() == asset) source = url;
    }
    return std::make_shared<HookedSession>(std::move(session), *this, source);
}

BatchResult runBatch(const std::vector<std::string>& sources, MediaServices& media, std::chrono::seconds timeout) {
    BlockingQueue queue;
    auto delegate = AppDelegate::make({defaultFileManager(), media, queue});
    delegate->setJobs(std::make_shared<JobList>());
    std::vector<FileURL> urls;
    for (const auto& s : sources) urls.emplace_back(s);
    delegate->addURLs(urls);
    delegate->convertAll();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    BatchResult result;
    // Every runOne waits against the same absolute deadline, so the wait for new work ends by then
    // in total; time spent inside the work itself is not bounded.
    while (delegate->converting())
        if (!queue.runOne(deadline)) break;
    // Read before the jobs are collected; false means the deadline ended the loop.
    result.finished = !delegate->converting();
    for (const auto& job : *delegate->jobs()) {
        const auto detail = job->detail();
        // A job with no detail is reported with an empty string.
        result.jobs.push_back({job->state(), detail ? *detail : std::string()});
    }
    if (!result.finished) {
        // Leave nothing running behind a failed test.
        if (auto session = delegate->currentExport()) {
            // Waiting after cancel keeps the session from outliving the delegate and queue, which
            // are local to this call.
            session->cancel();
            session->waitUntilFinished();
        }
    }
    return result;
}

}  // namespace tavrelin::reliability
