/*
 * A mutex-guarded FIFO: post appends from any thread and wakes one waiter; runOne waits up to its
 * timeout and runs the oldest item outside the lock, so that work may post more work.
 */
#include "e2e/blocking_queue.h"

namespace tavrelin::test {

void BlockingQueue::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    ready_.notify_one();
}

bool BlockingQueue::runOne(std::chrono::milliseconds timeout) {
    std::function<void()> next;
    {
        std::unique_lock lock(mutex_);
        if (!ready_.wait_for(lock, timeout, [this] { return !work_.empty(); })) return false;
        next = std::move(work_.front());
        work_.pop_front();
    }
    next();
    return true;
}

}  // namespace tavrelin::test
