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
// names. Flushing each small output and then its folder costs two journal
// commits per file, far more than copying a small movie; a group shares
// them: its files are flushed together (the first fsync commits what every
// one of them needs, the others find it done), then each is linked under
// its name, then each folder is flushed once.
//
// A group is flushed when it holds `files` outputs or `bytes` of them, when
// its first output has waited `wait`, or when asked to hurry. Outputs are
// named in the order they came, each only after its own fsync succeeded; one
// that cannot be made durable fails alone with the system's words and
// leaves nothing behind. Until named an output is unnamed (or under its
// hidden temporary name), so a crash at any moment leaves no partial file
// under an output name.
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
