#include "app/cli_main_queue.h"

namespace tavrelin {

void CliMainQueue::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    ready_.notify_one();
}

void CliMainQueue::runOne() {
    std::function<void()> next;
    {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !work_.empty(); });
        next = std::move(work_.front());
        work_.pop_front();
    }
    next();
}

}  // namespace tavrelin
