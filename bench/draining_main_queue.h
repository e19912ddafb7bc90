#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/main_queue.h"

namespace tavrelin::bench {

// The benchmark's main queue: work posted from the export thread runs when
// the benchmark's main thread asks for it.
class DrainingMainQueue final : public MainQueue {
public:
    void post(std::function<void()> work) override;
    // Waits for one piece of work and runs it on the calling thread.
    void runOne();

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> work_;
};

}  // namespace tavrelin::bench
