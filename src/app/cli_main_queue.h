#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include "platform/main_queue.h"

namespace tavrelin {

// The console's main queue: work posted from any thread runs when the main
// thread drains it. Posting also makes `readyFd` readable, so the main thread
// can wait for work and for other events (signals, a progress tick) in one poll.
class CliMainQueue final : public MainQueue {
public:
    CliMainQueue();
    ~CliMainQueue() override;
    CliMainQueue(const CliMainQueue&) = delete;
    CliMainQueue& operator=(const CliMainQueue&) = delete;

    void post(std::function<void()> work) override;
    int readyFd() const { return readyFd_; }
    // Runs, on the calling thread, every piece of work posted so far.
    void runPending();

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> work_;
    int readyFd_ = -1;
};

}  // namespace tavrelin
