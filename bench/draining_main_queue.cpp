/*
 * A mutex-guarded FIFO of work: post appends from any thread and wakes one waiter, and runOne
 * blocks until work exists, then runs it outside the lock.
 */
#include "draining_main_queue.h"

#include <utility>

namespace tavrelin::bench {

void DrainingMainQueue::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    ready_.notify_one();
}

void DrainingMainQueue::runOne() {
    std::function<void()> work;
    {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !work_.empty(); });
        work = std::move(work_.front());
        work_.pop_front();
    }
    work();
}

}  // namespace tavrelin::bench
