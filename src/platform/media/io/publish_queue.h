#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/media/io/output_file.h"
#include "platform/media/io/result.h"

namespace tavrelin::media {

// Makes finished outputs durable in groups and only then gives them their
// names. An fsync of each small output and then of its folder costs a
// journal commit and a device flush per file, far more than copying a small
// movie; a group shares them: write-back of each file is started, one
// syncfs per file system writes everything back, commits the journal and
// flushes the device, each file's own write-back errors are then read
// (sync_file_range, which flushes nothing), each file is linked under its
// name, and each folder is flushed once. Where syncfs is not trusted to
// reach stable storage (network, FUSE) or fails, each file has its fsync.
//
// A group is flushed when it holds `files` outputs or `bytes` of them, when
// its first output has waited `wait`, or when asked to hurry; an output
// alone just has its fsync. Outputs are named in the order they came, each
// only after its own data is durable; one that cannot be made durable fails
// alone with the system's words and leaves nothing behind. Until named an
// output is unnamed (or under its hidden temporary name), so a crash at any
// moment leaves no partial file under an output name.
class PublishQueue {
public:
    struct Limits {
        std::size_t files = 64;
        std::uint64_t bytes = 256ull << 20;
        std::chrono::milliseconds wait{250};
    };
    // Runs once on the queue's thread with the outcome of publishing, after
    // the output is named (or, when it failed, gone).
    using Done = std::function<void(Result<void>)>;

    // The queue every export of the process shares; its thread starts with
    // the first output and lives as long as the process.
    static PublishQueue& shared();

    explicit PublishQueue(Limits limits);
    PublishQueue(const PublishQueue&) = delete;
    PublishQueue& operator=(const PublishQueue&) = delete;
    // Publishes what still waits, then ends the thread.
    ~PublishQueue();

    // Takes a completely written output of `bytes` bytes. Blocks while a
    // full group already waits for the one being flushed, so the outputs
    // held (and the exports behind them) stay bounded however long the
    // batch. When no thread can be started the output is published here.
    void submit(OutputFile output, std::uint64_t bytes, Done done);
    // Flushes what waits now, without waiting for more outputs.
    void hurry();

private:
    struct Entry {
        std::optional<OutputFile> output;
        std::uint64_t bytes = 0;
        Done done;
        std::chrono::steady_clock::time_point arrived;
    };
    void work();
    bool groupReady() const;
    static void publishGroup(std::deque<Entry>& group);

    const Limits limits_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Entry> waiting_;
    std::uint64_t waitingBytes_ = 0;
    bool hurry_ = false;
    bool stop_ = false;
    std::thread worker_;
};

}  // namespace tavrelin::media
