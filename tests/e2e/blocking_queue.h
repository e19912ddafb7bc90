#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/main_queue.h"

namespace tavrelin::test {

// A main queue the test thread drains; posts may come from export threads.
class BlockingQueue final : public MainQueue {
public:
    void post(std::function<void()> work) override;
    // Runs one piece of work; false when none arrived within `timeout`.
    bool runOne(std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> work_;
};

}  // namespace tavrelin::test
