/*
 * Posting appends work under the mutex and adds one to an eventfd counter so that a poll wakes up.
 * runPending resets that counter, swaps out the whole queue, and runs the work without holding the
 * lock.
 */
#include "app/cli_main_queue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace tavrelin {

// Non-blocking, so reading a zero counter in runPending returns at once instead of waiting.
CliMainQueue::CliMainQueue() : readyFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CliMainQueue::~CliMainQueue() {
    if (readyFd_ >= 0) ::close(readyFd_);
}

void CliMainQueue::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(readyFd_, &one, sizeof one);
}

void CliMainQueue::runPending() {
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(readyFd_, &count, sizeof count);
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(work_);
    }
    // Work posted while this batch runs waits for the next drain.
    for (auto& work : batch) work();
}

}  // namespace tavrelin
