#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/media/io/guarded.h"
#include "platform/media/io/result.h"

namespace tavrelin::media {

// Threads for work that splits into independent stretches (encoding and
// checking FLAC): `asked` when given, else one per processor, at most 8, at
// least 1.
inline unsigned workThreads(unsigned asked = 0) {
    return asked ? asked : std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

// Runs work(i) for every i in [0, count) on up to `threads` threads and
// hands each result to deliver(i, result) on the calling thread, in the
// order of i. No more than 2 × threads results are made ahead of the one
// being delivered, which bounds the memory the results hold. The first
// failure in the order of i, of work or of deliver, stops the rest (work
// already started runs to its end) and is returned. With one thread, or
// when no thread can be started, everything runs on the calling thread.
template <class T>
Result<void> runInOrder(std::size_t count, unsigned threads, const std::function<Result<T>(std::size_t)>& work,
                        const std::function<Result<void>(std::size_t, T&)>& deliver) {
    auto inline_ = [&]() -> Result<void> {
        for (std::size_t i = 0; i < count; ++i) {
            auto result = work(i);
            if (!result) return result.failure();
            if (auto delivered = deliver(i, *result); !delivered) return delivered;
        }
        return {};
    };
    threads = unsigned(std::min<std::size_t>(threads, count));
    if (threads <= 1) return inline_();

    const std::size_t window = 2 * std::size_t(threads);
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::optional<Result<T>>> slots(window);
    std::size_t nextClaim = 0, delivered = 0;
    bool stop = false;

    auto worker = [&] {
        for (;;) {
            std::size_t i;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stop || nextClaim >= count || nextClaim < delivered + window; });
                if (stop || nextClaim >= count) return;
                i = nextClaim++;
            }
            auto result = guarded([&] { return work(i); });
            std::lock_guard lock(mutex);
            slots[i % window].emplace(std::move(result));
            changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        try {
            pool.emplace_back(worker);
        } catch (const std::system_error&) {
            break;  // the threads started so far do the work
        }
    }
    auto joinAll = [&](Result<void> outcome) {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        changed.notify_all();
        for (auto& thread : pool) thread.join();
        return outcome;
    };
    if (pool.empty()) return inline_();

    for (std::size_t i = 0; i < count; ++i) {
        std::optional<Result<T>> result;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return slots[i % window].has_value(); });
            result.swap(slots[i % window]);
            delivered = i + 1;
        }
        changed.notify_all();
        if (!*result) return joinAll(result->failure());
        if (auto handed = deliver(i, **result); !handed) return joinAll(handed);
    }
    return joinAll({});
}

}  // namespace tavrelin::media
