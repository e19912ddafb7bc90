#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/app_delegate.h"
#include "platform/media/media_services.h"
#include "support/job_state_print.h"

namespace tavrelin::reliability {

// A main queue that the test's thread drains; work may be posted from any thread.
class BlockingQueue final : public MainQueue {
public:
    void post(std::function<void()> work) override;
    // Runs one piece of work; false when none came before the deadline.
    bool runOne(std::chrono::steady_clock::time_point deadline);
    // Runs whatever is queued now, without waiting.
    void drainReady();

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> work_;
};

// Media services that pass everything to the engine, with hooks around the
// start of the first export: the moments a fault is injected. Later exports
// of the batch run undisturbed.
class HookedMediaServices final : public MediaServices {
public:
    explicit HookedMediaServices(MediaServices& engine) : engine_(engine) {}

    // On the main thread, after the core has checked the output path and
    // set the session up, just before the engine's export starts.
    std::function<void(const FileURL& source, const FileURL& output)> beforeExport;
    // On the main thread, right after the engine's export has started.
    std::function<void(ExportSession& session, const FileURL& source, const FileURL& output)> afterExportStarted;
    std::atomic<bool> fired{false};

    std::shared_ptr<MediaAsset> URLAssetWithURL(const FileURL& url) override;
    std::shared_ptr<ExportSession> makeExportSession(const std::shared_ptr<MediaAsset>& asset,
                                                     const std::string& presetName) override;

private:
    MediaServices& engine_;
    std::mutex mutex_;
    std::vector<std::pair<std::weak_ptr<MediaAsset>, FileURL>> sources_;
};

struct JobResult {
    JobState state = JobState::None;
    std::string detail;
};

// One batch over `sources` with the real file services, run to its end on
// this thread. `finished` is false when it did not end before the timeout,
// a backstop for a hang, many times what a batch of small movies takes.
struct BatchResult {
    bool finished = false;
    std::vector<JobResult> jobs;
};
BatchResult runBatch(const std::vector<std::string>& sources, MediaServices& media,
                     std::chrono::seconds timeout = std::chrono::seconds(900));

}  // namespace tavrelin::reliability
