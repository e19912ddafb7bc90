#include "platform/media/io/publish_queue.h"

#include <fcntl.h>

#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <set>
#include <system_error>
#include <utility>

#include "platform/media/io/errno_text.h"
#include "platform/media/io/guarded.h"

namespace tavrelin::media {

PublishQueue& PublishQueue::shared() {
    // Never destroyed: exports may still hand it outputs while the process
    // ends, and a destructor run then would wait for them.
    static PublishQueue* const queue = new PublishQueue(Limits{});
    return *queue;
}

PublishQueue::PublishQueue(Limits limits) : limits_(limits) {}

PublishQueue::~PublishQueue() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void PublishQueue::submit(OutputFile output, std::uint64_t bytes, Done done) {
    std::unique_lock lock(mutex_);
    if (!worker_.joinable()) {
        try {
            worker_ = std::thread([this] { work(); });
        } catch (const std::system_error&) {
            lock.unlock();
            std::deque<Entry> alone;
            alone.push_back(Entry{std::move(output), bytes, std::move(done), {}});
            publishGroup(alone);
            return;
        }
    }
    changed_.wait(lock, [this] { return stop_ || !groupReady(); });
    waiting_.push_back(Entry{std::move(output), bytes, std::move(done), std::chrono::steady_clock::now()});
    waitingBytes_ += bytes;
    // The thread needs waking only for a group's first output (its time
    // starts) or for a full group; an output between them would only wake
    // it to sleep again, a context switch per job.
    const bool wake = waiting_.size() == 1 || groupReady();
    lock.unlock();
    if (wake) changed_.notify_all();
}

void PublishQueue::hurry() {
    {
        std::lock_guard lock(mutex_);
        if (waiting_.empty()) return;
        hurry_ = true;
    }
    changed_.notify_all();
}

bool PublishQueue::groupReady() const {
    return waiting_.size() >= limits_.files || (!waiting_.empty() && waitingBytes_ >= limits_.bytes);
}

void PublishQueue::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || !waiting_.empty(); });
        if (waiting_.empty()) return;
        const auto deadline = waiting_.front().arrived + limits_.wait;
        changed_.wait_until(lock, deadline, [this] { return stop_ || hurry_ || groupReady(); });
        std::deque<Entry> group;
        std::uint64_t bytes = 0;
        while (!waiting_.empty() && group.size() < limits_.files && (group.empty() || bytes < limits_.bytes)) {
            bytes += waiting_.front().bytes;
            group.push_back(std::move(waiting_.front()));
            waiting_.pop_front();
        }
        waitingBytes_ -= bytes;
        if (waiting_.empty()) hurry_ = false;
        lock.unlock();
        // There is room for a new group as soon as this one is taken.
        changed_.notify_all();
        publishGroup(group);
        group.clear();
        lock.lock();
    }
}

namespace {

// Whether a syncfs of the file system holding `fd` writes every file's data
// to stable storage as fsync would: the local journaling file systems. Over
// the network or through FUSE it may not reach the server's disk, so there
// each file gets an fsync of its own.
bool syncfsCoversData(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:      // ext2/3/4
    case 0x58465342:  // XFS
    case 0x9123683E:  // Btrfs
    case 0xF2F52010:  // F2FS
        return true;
    default:
        return false;
    }
}

}  // namespace

void PublishQueue::publishGroup(std::deque<Entry>& group) {
    std::vector<Result<void>> outcomes(group.size());
    if (group.size() == 1) {
        outcomes[0] = guarded([&] { return group[0].output->makeDurable(); });
    } else {
        // An fsync per file would cost a device flush per file even when the
        // journal has nothing left to commit. Instead: write-back of every
        // file started, one syncfs per file system (all data written back,
        // the journal committed, the device flushed, once), then each file
        // asked for its own write-back errors, which syncfs reports only for
        // the file system as a whole.
        for (const auto& entry : group) ::sync_file_range(entry.output->fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
        std::map<std::uint64_t, int> syncedFileSystems;  // device, the error of its syncfs
        for (std::size_t i = 0; i < group.size(); ++i) {
            struct stat st {};
            const int fd = group[i].output->fd();
            if (::fstat(fd, &st) != 0) {
                outcomes[i] = ioFailure(errno);
                continue;
            }
            auto synced = syncedFileSystems.find(std::uint64_t(st.st_dev));
            if (synced == syncedFileSystems.end()) {
                int error = EOPNOTSUPP;
                if (syncfsCoversData(fd)) error = ::syncfs(fd) == 0 ? 0 : errno;
                synced = syncedFileSystems.emplace(std::uint64_t(st.st_dev), error).first;
            }
            // A failed syncfs does not say whose data it could not write:
            // each file of that file system then has its own fsync (as on
            // one whose syncfs is not trusted).
            if (synced->second != 0) outcomes[i] = guarded([&] { return group[i].output->makeDurable(); });
        }
        for (std::size_t i = 0; i < group.size(); ++i) {
            struct stat st {};
            if (!outcomes[i] || ::fstat(group[i].output->fd(), &st) != 0 ||
                syncedFileSystems[std::uint64_t(st.st_dev)] != 0)
                continue;
            if (::sync_file_range(group[i].output->fd(), 0, 0,
                                  SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) != 0)
                outcomes[i] = ioFailure(errno);
        }
    }
    for (std::size_t i = 0; i < group.size(); ++i)
        if (outcomes[i]) outcomes[i] = guarded([&] { return group[i].output->link(); });
    std::set<std::pair<std::uint64_t, std::uint64_t>> flushed;
    for (std::size_t i = 0; i < group.size(); ++i) {
        if (!outcomes[i]) continue;
        const auto folder = group[i].output->folderIdentity();
        if (folder == std::pair<std::uint64_t, std::uint64_t>{0, 0} || flushed.insert(folder).second)
            group[i].output->flushFolder();
    }
    for (std::size_t i = 0; i < group.size(); ++i) {
        // Closed (and, when it failed, gone) before the export hears of it,
        // so its folder can be removed when nothing else is in it.
        group[i].output.reset();
        if (group[i].done) group[i].done(std::move(outcomes[i]));
        group[i].done = nullptr;
    }
}

}  // namespace tavrelin::media
