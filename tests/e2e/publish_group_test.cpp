// Outputs made durable in groups: the publish queue alone, then batches
// through the real controller and engine with the flush held or failing.
// This program defines fsync, syncfs and sync_file_range itself, so every
// such call of the process (the engine's included) passes through the fault
// switches below.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "core/app_delegate.h"
#include "core/fakes.h"
#include "core/texts.h"
#include "e2e/blocking_queue.h"
#include "e2e/movie_factory.h"
#include "media/files/support/sparse_large_movie.h"
#include "platform/media/io/publish_queue.h"

namespace {

// How the durability calls behave in this program. A file's data is made
// durable by an fsync of the file (an output alone) or by a syncfs and then
// a look at the file's own write-back errors (sync_file_range waiting for
// its write-back; an output in a group). The first fsync or syncfs after
// `holdNext` is set waits until `release`. Files are counted as their
// durability is settled (from 1): from the `failFrom`th up to the `failTo`th
// they fail with ENOSPC, as when the disk filled before their data could be
// written back.
struct FsyncFaults {
    std::mutex mutex;
    std::condition_variable changed;
    bool holdNext = false;
    bool holding = false;
    int files = 0;
    int failFrom = 0;  // 0: never
    int failTo = 0;    // 0: no end
    int folders = 0;
    bool syncfsFails = false;  // with EIO, as when some file's write-back failed
    // Entries of `watched` seen while data was being made durable.
    std::filesystem::path watched;
    std::size_t namesSeenAtFlush = 0;

    void release() {
        std::lock_guard lock(mutex);
        holdNext = false;
        changed.notify_all();
    }
    void hold(std::unique_lock<std::mutex>& lock) {
        if (!watched.empty()) {
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(watched, error)) {
                (void)entry;
                ++namesSeenAtFlush;
            }
        }
        if (!holdNext) return;
        holding = true;
        changed.notify_all();
        changed.wait(lock, [&] { return !holdNext; });
        holding = false;
    }
    // Whether the next file's data fails to reach the disk.
    bool nextFileFails() {
        const int number = ++files;
        return failFrom > 0 && number >= failFrom && (failTo == 0 || number <= failTo);
    }
};

FsyncFaults& faults() {
    static FsyncFaults instance;
    return instance;
}

template <class Function>
Function realFunction(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
    static const auto real = realFunction<int (*)(int)>("fsync");
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        auto& f = faults();
        std::unique_lock lock(f.mutex);
        if (S_ISDIR(st.st_mode)) {
            ++f.folders;
        } else if (S_ISREG(st.st_mode)) {
            f.hold(lock);
            if (f.nextFileFails()) {
                errno = ENOSPC;
                return -1;
            }
        }
    }
    return real ? real(fd) : -1;
}

extern "C" int syncfs(int fd) {
    static const auto real = realFunction<int (*)(int)>("syncfs");
    {
        auto& f = faults();
        std::unique_lock lock(f.mutex);
        f.hold(lock);
        if (f.syncfsFails) {
            errno = EIO;
            return -1;
        }
    }
    return real ? real(fd) : -1;
}

extern "C" int sync_file_range(int fd, off64_t offset, off64_t length, unsigned int flags) {
    static const auto real = realFunction<int (*)(int, off64_t, off64_t, unsigned int)>("sync_file_range");
    if (flags & SYNC_FILE_RANGE_WAIT_AFTER) {
        auto& f = faults();
        std::lock_guard lock(f.mutex);
        if (f.nextFileFails()) {
            errno = ENOSPC;
            return -1;
        }
    }
    return real ? real(fd, offset, length, flags) : -1;
}

namespace tavrelin::test {
namespace {

using enum JobState;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using media::OutputFile;
using media::PublishQueue;
using media::Result;

class Grouped : public ::testing::Test {
protected:
    void SetUp() override {
        std::lock_guard lock(faults().mutex);
        faults().files = faults().failFrom = faults().failTo = faults().folders = 0;
        faults().namesSeenAtFlush = 0;
        faults().syncfsFails = false;
        faults().watched.clear();
    }
    void TearDown() override { faults().release(); }
};

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Outcomes of the queue's outputs, as they come.
struct Outcomes {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<int, std::string>> seen;  // output number, failure reason (empty when named)

    PublishQueue::Done doneFor(int number) {
        return [this, number](Result<void> published) {
            std::lock_guard lock(mutex);
            seen.emplace_back(number, published ? std::string() : published.failure().reason);
            changed.notify_all();
        };
    }
    bool waitFor(std::size_t count) {
        std::unique_lock lock(mutex);
        // A backstop for a hang only.
        return changed.wait_for(lock, 120s, [&] { return seen.size() >= count; });
    }
};

void submit(PublishQueue& queue, const fs::path& folder, int number, Outcomes& outcomes) {
    auto output = OutputFile::create(folder, std::to_string(number) + ".mp4");
    ASSERT_TRUE(output) << output.failure().reason;
    const std::string bytes = "output " + std::to_string(number);
    ASSERT_EQ(::write(output->fd(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
    queue.submit(std::move(*output), bytes.size(), outcomes.doneFor(number));
}

TEST_F(Grouped, AGroupIsFlushedTogetherNamedInOrderAndAFullDiskFailsOnlyItsOwnFiles) {
    TempFolder temp;
    faults().watched = temp.path();
    PublishQueue queue({4, 1ull << 30, std::chrono::minutes(10)});
    Outcomes outcomes;
    for (int i = 1; i <= 3; ++i) submit(queue, temp.path(), i, outcomes);
    {
        std::lock_guard lock(faults().mutex);
        EXPECT_EQ(faults().files, 0) << "a group was flushed before it was full";
        // The third file's data alone cannot be made durable.
        faults().failFrom = faults().failTo = 3;
    }
    submit(queue, temp.path(), 4, outcomes);
    ASSERT_TRUE(outcomes.waitFor(4));

    EXPECT_EQ(outcomes.seen, (std::vector<std::pair<int, std::string>>{
                                 {1, ""}, {2, ""}, {3, "No space left on device"}, {4, ""}}));
    EXPECT_EQ(listTree(temp.path()), (std::vector<std::string>{"1.mp4", "2.mp4", "4.mp4"}));
    EXPECT_EQ(contents(temp.path() / "4.mp4"), "output 4");
    std::lock_guard lock(faults().mutex);
    EXPECT_EQ(faults().namesSeenAtFlush, 0u) << "a name appeared before the group's data was flushed";
    EXPECT_EQ(faults().folders, 1) << "the folder is flushed once per group";
}

// A syncfs that fails does not say whose data was lost: each file of the
// group then has an fsync of its own, and only the one that fails is lost.
TEST_F(Grouped, AFailedSyncfsFallsBackToEachFilesOwnFlush) {
    TempFolder temp;
    PublishQueue queue({3, 1ull << 30, std::chrono::minutes(10)});
    Outcomes outcomes;
    {
        std::lock_guard lock(faults().mutex);
        faults().syncfsFails = true;
        faults().failFrom = faults().failTo = 2;
    }
    for (int i = 1; i <= 3; ++i) submit(queue, temp.path(), i, outcomes);
    ASSERT_TRUE(outcomes.waitFor(3));
    EXPECT_EQ(outcomes.seen, (std::vector<std::pair<int, std::string>>{{1, ""}, {2, "No space left on device"}, {3, ""}}));
    EXPECT_EQ(listTree(temp.path()), (std::vector<std::string>{"1.mp4", "3.mp4"}));
}

// An output folder that is missing is made only as its first output is
// named: outputs that fail or are dropped leave no folder, and a folder made
// is flushed with the one above it. A hidden temporary name needs its folder
// at once, and takes it away again when dropped.
TEST_F(Grouped, AMissingOutputFolderIsMadeOnlyAsItsFirstOutputIsNamed) {
    TempFolder temp;
    const fs::path out = temp.path() / "Out";
    faults().watched = temp.path();
    PublishQueue queue({3, 1ull << 30, std::chrono::minutes(10)});
    Outcomes outcomes;
    {
        std::lock_guard lock(faults().mutex);
        faults().failFrom = 1;
        faults().failTo = 2;
    }
    for (int i = 1; i <= 2; ++i) submit(queue, out, i, outcomes);
    queue.hurry();
    ASSERT_TRUE(outcomes.waitFor(2));
    EXPECT_FALSE(fs::exists(out)) << "made for outputs that were never named";
    {
        auto dropped = OutputFile::create(out.string(), "dropped.mp4");
        ASSERT_TRUE(dropped) << dropped.failure().reason;
        EXPECT_FALSE(fs::exists(out));
    }
    {
        auto hidden = OutputFile::create(out.string(), "hidden.mp4", OutputFile::Temporary::NamedOnly);
        ASSERT_TRUE(hidden) << hidden.failure().reason;
        EXPECT_EQ(listTree(out).size(), 1u);
    }
    EXPECT_FALSE(fs::exists(out)) << "the hidden temporary's folder stayed";

    const int foldersBefore = faults().folders;
    for (int i = 3; i <= 5; ++i) submit(queue, out, i, outcomes);
    ASSERT_TRUE(outcomes.waitFor(5));
    EXPECT_EQ(outcomes.seen[2], (std::pair<int, std::string>{3, ""}));
    EXPECT_EQ(listTree(temp.path()), (std::vector<std::string>{"Out", "Out/3.mp4", "Out/4.mp4", "Out/5.mp4"}));
    EXPECT_EQ(contents(out / "5.mp4"), "output 5");
    std::lock_guard lock(faults().mutex);
    EXPECT_EQ(faults().namesSeenAtFlush, 0u) << "the folder was there before the group's data was flushed";
    EXPECT_EQ(faults().folders - foldersBefore, 2) << "the folder made and the one above it, once";
}

TEST_F(Grouped, HurryFlushesWhatWaitsAndAFullGroupHoldsBackTheNextOutput) {
    TempFolder temp;
    PublishQueue queue({2, 1ull << 30, std::chrono::minutes(10)});
    Outcomes outcomes;
    submit(queue, temp.path(), 1, outcomes);
    queue.hurry();
    ASSERT_TRUE(outcomes.waitFor(1));
    EXPECT_EQ(listTree(temp.path()), std::vector<std::string>{"1.mp4"});

    // A group held in its flush, a full one waiting: the next output waits
    // for room, so no more than that is ever held.
    {
        std::lock_guard lock(faults().mutex);
        faults().holdNext = true;
    }
    for (int i = 2; i <= 3; ++i) submit(queue, temp.path(), i, outcomes);
    {
        std::unique_lock lock(faults().mutex);
        ASSERT_TRUE(faults().changed.wait_for(lock, 120s, [] { return faults().holding; }));
    }
    for (int i = 4; i <= 5; ++i) submit(queue, temp.path(), i, outcomes);
    std::atomic<bool> sixthTaken{false};
    std::thread sixth([&] {
        submit(queue, temp.path(), 6, outcomes);
        sixthTaken = true;
    });
    // No timing is asserted: the sixth cannot be taken while the fsync is
    // held, whatever the delay.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(sixthTaken.load());
    faults().release();
    sixth.join();
    queue.hurry();
    ASSERT_TRUE(outcomes.waitFor(6));
    EXPECT_EQ(listTree(temp.path()).size(), 6u);
}

// Batches of small movies through the real controller.
class GroupedBatch : public Grouped {
protected:
    void SetUp() override {
        Grouped::SetUp();
        delegate = AppDelegate::make({defaultFileManager(), defaultMediaServices(), queue});
        delegate->setJobs(std::make_shared<JobList>());
        delegate->setView(view);
        ASSERT_TRUE(makeMovie(original(), MovieKind::H264Aac));
    }
    fs::path original() const { return shared.path() / "original.mov"; }
    // Copies of one small movie, "first.mov" to "last.mov".
    std::vector<fs::path> smallMovies(int last, int first = 1) const {
        std::vector<fs::path> paths;
        for (int i = first; i <= last; ++i) {
            paths.push_back(temp.path() / "Clips" / (std::to_string(i) + ".mov"));
            fs::create_directories(paths.back().parent_path());
            fs::copy_file(original(), paths.back());
        }
        return paths;
    }
    void add(const std::vector<fs::path>& paths) {
        std::vector<FileURL> urls;
        for (const auto& p : paths) urls.emplace_back(p.string());
        delegate->addURLs(urls);
    }
    std::shared_ptr<VideoJob> job(std::size_t i) const { return delegate->jobs()->at(i); }
    std::string detail(std::size_t i) const {
        const auto d = job(i)->detail();
        return d ? *d : std::string();
    }
    bool finishing(std::size_t i) const {
        return job(i)->state() == Converting && job(i)->finishing() &&
               detail(i) == texts::DetailFinishing;
    }
    // Runs main-queue work until `until` holds or the batch has ended.
    template <class Until>
    void runUntil(Until until) {
        // A backstop for a hang, many times what these small movies take.
        while (delegate->converting() && !until()) ASSERT_TRUE(queue.runOne(900s)) << "the batch never went on";
    }
    std::vector<JobState> states() const {
        std::vector<JobState> out;
        for (const auto& j : *delegate->jobs()) out.push_back(j->state());
        return out;
    }
    fs::path outputs() const { return temp.path() / "Clips/MP4 Converted"; }

    TempFolder shared;
    TempFolder temp;
    BlockingQueue queue;
    std::shared_ptr<RecordingView> view = std::make_shared<RecordingView>();
    std::shared_ptr<AppDelegate> delegate;
};

// The first flush (of the first output, which made the folder, or of it
// with the next) is held while the others are written and wait; the disk
// fills after the second output, mid-group.
TEST_F(GroupedBatch, AFullDiskMidGroupFailsOnlyTheOutputsThatCannotBeMadeDurable) {
    add(smallMovies(5));
    {
        std::lock_guard lock(faults().mutex);
        faults().holdNext = true;
    }
    delegate->convertAll();
    runUntil([&] { return finishing(4); });
    for (std::size_t i = 0; i < 5; ++i) EXPECT_TRUE(finishing(i)) << "job " << i;
    EXPECT_EQ(delegate->currentExport(), nullptr);
    EXPECT_TRUE(listTree(outputs()).empty()) << "a name appeared before its data was flushed";
    {
        std::lock_guard lock(faults().mutex);
        faults().failFrom = 3;
    }
    faults().release();
    runUntil([] { return false; });

    EXPECT_EQ(states(), (std::vector<JobState>{Complete, Complete, NotConverted, NotConverted, NotConverted}));
    for (std::size_t i = 2; i < 5; ++i) EXPECT_EQ(detail(i), "No space left on device") << "job " << i;
    EXPECT_EQ(view->summary, "Finished: 2 converted, 3 not converted.");
    EXPECT_EQ(listTree(outputs()), (std::vector<std::string>{"1.mp4", "2.mp4"}));
    EXPECT_FALSE(streamHashes(original()).empty());
    EXPECT_EQ(streamHashes(outputs() / "2.mp4"), streamHashes(original()));
}

// Stop while two written outputs wait and a long export runs: the written
// ones are named, the running one leaves nothing (not even the folder it
// made), and the batch ends only after the last name is in place.
TEST_F(GroupedBatch, StopMidGroupNamesTheWrittenOutputsAndLeavesNothingOfTheRunningJob) {
    auto paths = smallMovies(3);
    const fs::path large = temp.path() / "Clips/Long/4-large.mov";
    fs::create_directories(large.parent_path());
    std::string why;
    ASSERT_TRUE(mediatests::writeSparseLargeMovie(original(), large, 64, 64u << 20, why)) << why;
    paths.push_back(large);
    paths.push_back(smallMovies(5, 5).back());
    add(paths);
    {
        std::lock_guard lock(faults().mutex);
        faults().holdNext = true;
    }
    delegate->convertAll();
    runUntil([&] { return delegate->currentJob() == job(3); });
    for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(finishing(i)) << "job " << i;
    delegate->stopConverting();
    faults().release();
    runUntil([] { return false; });

    EXPECT_EQ(states(), (std::vector<JobState>{Complete, Complete, Complete, Ready, Ready}));
    EXPECT_EQ(detail(3), texts::DetailStopped);
    EXPECT_EQ(view->summary, "Stopped: 3 converted, 0 not converted, 2 left.");
    EXPECT_EQ(listTree(outputs()), (std::vector<std::string>{"1.mp4", "2.mp4", "3.mp4"}));
    EXPECT_EQ(streamHashes(outputs() / "3.mp4"), streamHashes(original()));
    EXPECT_FALSE(fs::exists(large.parent_path() / "MP4 Converted"));
}

// Quitting waits for the written outputs to be named, without the main queue.
TEST_F(GroupedBatch, QuittingMidGroupNamesTheWrittenOutputs) {
    add(smallMovies(3));
    {
        std::lock_guard lock(faults().mutex);
        faults().holdNext = true;
    }
    delegate->convertAll();
    runUntil([&] { return finishing(1); });
    std::thread letGo([] {
        std::unique_lock lock(faults().mutex);
        faults().changed.wait(lock, [] { return faults().holding; });
        lock.unlock();
        faults().release();
    });
    delegate->stopConvertingAndWait();
    letGo.join();
    EXPECT_FALSE(delegate->converting());
    EXPECT_EQ(states()[0], Complete);
    EXPECT_EQ(states()[1], Complete);
    // The third was running: it was either stopped or had written its
    // output already, and then it was named too.
    const auto third = states()[2];
    EXPECT_TRUE(third == Ready || third == Complete) << stateWord(third);
    std::vector<std::string> expected{"1.mp4", "2.mp4"};
    if (third == Complete) expected.push_back("3.mp4");
    EXPECT_EQ(listTree(outputs()), expected);
}

}  // namespace
}  // namespace tavrelin::test
