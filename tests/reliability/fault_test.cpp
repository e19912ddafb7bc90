// Faults around a real export: a full or read-only output file system, an
// unreadable or vanishing source, an output name taken at the last moment,
// a cancelled export and quitting. Each must end the job with a readable
// reason, overwrite nothing, leave nothing partial, and let the batch go on.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "core/app_delegate.h"
#include "platform/file_services.h"
#include "support/batch.h"
#include "support/case_runner.h"
#include "support/movie_tools.h"
#include "support/private_mounts.h"

namespace tavrelin::reliability {
namespace {

// The state words of the console's lines.
constexpr const char* Complete = "COMPLETE";
constexpr const char* NotConverted = "NOT CONVERTED";
constexpr const char* OutputExists = "An MP4 with this filename already exists.";

std::size_t openDescriptors() {
    std::size_t count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir)) ++count;
        ::closedir(dir);
    }
    return count;
}

std::size_t freeBlocks(const std::string& path) {
    struct statvfs vfs{};
    return ::statvfs(path.c_str(), &vfs) == 0 ? vfs.f_bfree : 0;
}

class Faults : public ::testing::Test {
protected:
    void SetUp() override {
        if (ffmpegPath().empty() || ffprobePath().empty()) GTEST_SKIP() << "ffmpeg and ffprobe are needed";
        makeFolder(work_ / "src");
        makeFolder(work_ / "good");
        MovieRecipe small;
        small.moovFirst = true;
        ASSERT_EQ(makeMovie(goodSource(), small), "");
        goodBytes_ = readFile(goodSource()).value_or(Bytes{});
    }

    std::string source(const std::string& name = "clip.mov") const { return work_ / ("src/" + name); }
    std::string outputFolder() const { return work_ / "src/MP4 Converted"; }
    std::string output(const std::string& name = "clip.mp4") const { return outputFolder() + "/" + name; }
    std::string goodSource() const { return work_ / "good/clip.mov"; }

    // A source of tens of megabytes, so that an export takes a while.
    void makeLargeSource(const std::string& path, const std::string& size = "960x540", int seconds = 1) {
        MovieRecipe large;
        large.size = size;
        large.seconds = seconds;
        large.noisy = true;
        large.audio = false;
        large.moovFirst = true;
        ASSERT_EQ(makeMovie(path, large), "");
    }
    void makeSmallSource(const std::string& path) {
        MovieRecipe small;
        small.moovFirst = true;
        ASSERT_EQ(makeMovie(path, small), "");
    }

    // The second job of every batch: a good movie in another folder, which
    // must convert whatever happened to the first.
    std::string followingJobProblems(const BatchResult& batch) const {
        if (batch.jobs.size() != 2) return "expected two jobs\n";
        std::string problems;
        if (batch.jobs[1].state != JobState::Complete)
            problems += "the following job did not convert: " + batch.jobs[1].detail + "\n";
        const std::string out = work_ / "good/MP4 Converted/clip.mp4";
        if (batch.jobs[1].state == JobState::Complete && streamHashes(out) != streamHashes(goodSource()))
            problems += "the following job's streams differ\n";
        return problems;
    }

    static std::string failedJobProblems(const JobResult& job) {
        RecordProperty("firstJob", stateWord(job.state) + std::string(": ") + job.detail);
        std::string problems;
        if (job.state != JobState::NotConverted)
            problems += "expected NOT CONVERTED, got " + std::string(stateWord(job.state)) + "\n";
        if (!isReadableReason(job.detail)) problems += "unreadable reason: \"" + job.detail + "\"\n";
        return problems;
    }

    std::string emptyFolderProblems(const std::string& folder) const {
        std::string problems;
        for (const auto& entry : folderEntries(folder)) problems += "left in the output folder: " + entry + "\n";
        return problems;
    }

    TempDir work_{"tavrelin-faults"};
    Bytes goodBytes_;
};

TEST_F(Faults, OutputFileSystemFull) {
    if (!canUsePrivateMounts()) GTEST_SKIP() << "needs root and mount namespaces to mount a small tmpfs";
    makeLargeSource(source(), "320x240");
    const Bytes before = readFile(source()).value_or(Bytes{});
    ASSERT_GT(before.size(), 400u * 1024) << "the source must not fit the 200 KiB file system";
    const std::string problems = runWithPrivateMounts([&] {
        makeFolder(outputFolder());
        if (auto error = mountTmpfs(outputFolder(), "size=200k"); !error.empty()) return error;
        const std::size_t freeBefore = freeBlocks(outputFolder());
        const std::size_t descriptors = openDescriptors();
        const auto batch = runBatch({source(), goodSource()}, defaultMediaServices());
        std::string found = batch.finished ? "" : "the batch did not end\n";
        found += failedJobProblems(batch.jobs[0]) + followingJobProblems(batch) + emptyFolderProblems(outputFolder());
        if (freeBlocks(outputFolder()) != freeBefore) found += "space on the full file system is still held\n";
        if (openDescriptors() != descriptors) found += "file descriptors leaked\n";
        if (readFile(source()) != before) found += "the source changed\n";
        return found;
    });
    EXPECT_EQ(problems, "");
}

TEST_F(Faults, OutputFolderNotWritable) {
    makeSmallSource(source());
    const Bytes before = readFile(source()).value_or(Bytes{});
    auto check = [&] {
        const auto batch = runBatch({source(), goodSource()}, defaultMediaServices());
        std::string found = batch.finished ? "" : "the batch did not end\n";
        found += failedJobProblems(batch.jobs[0]) + followingJobProblems(batch) + emptyFolderProblems(outputFolder());
        if (readFile(source()) != before) found += "the source changed\n";
        return found;
    };
    makeFolder(outputFolder());
    if (canUsePrivateMounts()) {
        EXPECT_EQ(runWithPrivateMounts([&] {
                      if (auto error = mountTmpfs(outputFolder(), "size=1m"); !error.empty()) return error;
                      if (auto error = remountReadOnly(outputFolder()); !error.empty()) return error;
                      return check();
                  }),
                  "");
    } else if (::geteuid() != 0) {
        ::chmod(outputFolder().c_str(), 0555);
        EXPECT_EQ(check(), "");
    } else {
        GTEST_SKIP() << "root without mount namespaces: a read-only folder cannot be made";
    }
}

TEST_F(Faults, OutputFolderCannotBeMade) {
    makeSmallSource(source());
    const Bytes before = readFile(source()).value_or(Bytes{});
    auto check = [&] {
        const auto batch = runBatch({source(), goodSource()}, defaultMediaServices());
        std::string found = batch.finished ? "" : "the batch did not end\n";
        found += failedJobProblems(batch.jobs[0]) + followingJobProblems(batch);
        if (exists(outputFolder())) found += "an output folder appeared in a read-only folder\n";
        if (readFile(source()) != before) found += "the source changed\n";
        return found;
    };
    if (canUsePrivateMounts()) {
        EXPECT_EQ(runWithPrivateMounts([&] {
                      if (auto error = bindReadOnly(work_ / "src"); !error.empty()) return error;
                      return check();
                  }),
                  "");
    } else if (::geteuid() != 0) {
        ::chmod((work_ / "src").c_str(), 0555);
        EXPECT_EQ(check(), "");
    } else {
        GTEST_SKIP() << "root without mount namespaces: a read-only folder cannot be made";
    }
}

// Runs the CLI on two sources, the first one faulty; as another user when given.
struct CliBatch {
    ChildResult run;
    std::vector<std::vector<std::string>> lines;
};

CliBatch runCli(const std::vector<std::string>& sources, std::optional<uid_t> asUser = std::nullopt,
                const std::string& cli = cliPath()) {
    std::vector<std::string> argv = {cli};
    argv.insert(argv.end(), sources.begin(), sources.end());
    ChildLimits limits;  // CPU-bounded; the wall clock is only a backstop
    limits.runAsUser = asUser;
    if (asUser) limits.runAsGroup = static_cast<gid_t>(*asUser);
    CliBatch batch{runChild(argv, limits, sanitizerExitCodeEnv()), {}};
    std::size_t start = 0;
    const std::string& out = batch.run.out;
    while (start < out.size()) {
        const std::size_t end = std::min(out.find('\n', start), out.size());
        std::vector<std::string> fields;
        std::string line = out.substr(start, end - start);
        for (std::size_t tab; (tab = line.find('\t')) != std::string::npos; line.erase(0, tab + 1))
            fields.push_back(line.substr(0, tab));
        fields.push_back(line);
        batch.lines.push_back(fields);
        start = end + 1;
    }
    return batch;
}

TEST_F(Faults, SourceUnreadable) {
    makeSmallSource(source());
    const Bytes before = readFile(source()).value_or(Bytes{});
    ::chmod(source().c_str(), 0);
    std::optional<uid_t> asUser;
    std::string cli = cliPath();
    if (::geteuid() == 0) {
        // Root reads everything; the batch runs as "nobody" instead, with a
        // copy of the CLI that "nobody" can reach wherever the build lies.
        asUser = 65534;
        for (const auto& folder : {work_.path(), work_ / "src", work_ / "good"}) ::chmod(folder.c_str(), 0777);
        cli = work_ / "tavrelin-cli";
        ASSERT_TRUE(copyFile(cliPath(), cli));
        ::chmod(cli.c_str(), 0755);
    }
    const auto batch = runCli({source(), goodSource()}, asUser, cli);
    // Refused before intake, with the system's reason; the good one converts.
    ASSERT_TRUE(batch.run.exitedWith(1)) << batch.run.describe();
    EXPECT_EQ(batch.run.err, "tavrelin-cli: cannot access '" + source() + "': Permission denied\n");
    ASSERT_EQ(batch.lines.size(), 2u) << batch.run.out;
    EXPECT_EQ(batch.lines[0][0], Complete) << batch.lines[0][2];
    EXPECT_EQ(folderEntries(outputFolder()), std::vector<std::string>{});
    EXPECT_EQ(readFile(source()), before);

    // The window takes such a file in unchecked (a file manager hands it
    // over): the conversion itself then says why it cannot read it.
    removeTree(work_ / "good/MP4 Converted");
    const auto conversionProblems = [&] {
        const auto converted = runBatch({source(), goodSource()}, defaultMediaServices());
        std::string found = converted.finished ? "" : "the batch did not end\n";
        return found + failedJobProblems(converted.jobs[0]) + followingJobProblems(converted) +
               emptyFolderProblems(outputFolder());
    };
    if (!asUser) {
        EXPECT_EQ(conversionProblems(), "");
    } else if (canUsePrivateMounts()) {
        // A forked child that becomes "nobody" for the batch.
        EXPECT_EQ(runWithPrivateMounts([&] {
                      if (::setgid(*asUser) != 0 || ::setuid(*asUser) != 0) return std::string("cannot become nobody\n");
                      return conversionProblems();
                  }),
                  "");
    }
    EXPECT_EQ(readFile(source()), before);
}

// Things named .mov that are no regular file: opening or reading them must
// neither block nor run forever.
TEST_F(Faults, SourceIsNoRegularFile) {
    struct Kind {
        const char* name;
        std::function<bool(const std::string&)> make;
        // The system's reason when the console refuses the path before
        // intake; nullptr when the conversion meets it.
        const char* refusal;
    };
    const std::vector<Kind> kinds = {
        {"fifo.mov", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; }, nullptr},
        {"zero.mov", [](const std::string& p) { return ::symlink("/dev/zero", p.c_str()) == 0; }, nullptr},
        {"urandom.mov", [](const std::string& p) { return ::symlink("/dev/urandom", p.c_str()) == 0; }, nullptr},
        {"dangling.mov", [](const std::string& p) { return ::symlink("/nonexistent/clip.mov", p.c_str()) == 0; },
         "No such file or directory"},
        {"loop.mov", [](const std::string& p) { return ::symlink(p.c_str(), p.c_str()) == 0; },
         "Too many levels of symbolic links"},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        ASSERT_TRUE(kind.make(source(kind.name)));
        const auto batch = runCli({source(kind.name), goodSource()});
        EXPECT_TRUE(batch.run.exitedWith(1)) << batch.run.describe();
        if (kind.refusal) {
            EXPECT_EQ(batch.run.err, "tavrelin-cli: cannot access '" + source(kind.name) + "': " + kind.refusal + "\n");
            ASSERT_EQ(batch.lines.size(), 2u) << batch.run.out;
        } else {
            ASSERT_EQ(batch.lines.size(), 3u) << batch.run.out;
            EXPECT_EQ(batch.lines[0][0], NotConverted);
            EXPECT_TRUE(isReadableReason(batch.lines[0][2])) << batch.lines[0][2];
        }
        EXPECT_EQ(batch.lines[batch.lines.size() - 2][0], Complete);
        EXPECT_EQ(folderEntries(outputFolder()), std::vector<std::string>{});
        removeTree(work_ / "good/MP4 Converted");
    }
    // A folder named like a movie, handed to the batch directly.
    makeFolder(source("folder.mov"));
    const auto batch = runBatch({source("folder.mov"), goodSource()}, defaultMediaServices());
    ASSERT_TRUE(batch.finished);
    EXPECT_EQ(failedJobProblems(batch.jobs[0]) + followingJobProblems(batch) + emptyFolderProblems(outputFolder()), "");
}

// What happens to the source while its export runs. Either the export notices
// and fails with a reason, or it had read everything already and its output
// carries the original streams.
class SourceChanges : public Faults {
protected:
    void SetUp() override {
        Faults::SetUp();
        if (IsSkipped()) return;
        makeLargeSource(source());
        ASSERT_TRUE(copyFile(source(), work_ / "original.mov"));
        originalHashes_ = streamHashes(work_ / "original.mov");
        ASSERT_TRUE(originalHashes_);
    }

    std::string outcomeProblems(const BatchResult& batch) const {
        if (!batch.finished) return "the batch did not end\n";
        std::string found = followingJobProblems(batch);
        if (batch.jobs[0].state == JobState::Complete) {
            if (folderEntries(outputFolder()) != std::vector<std::string>{"clip.mp4"})
                found += "more than the output in the output folder\n";
            if (streamHashes(output()) != originalHashes_) found += "COMPLETE, but the streams differ from the original\n";
        } else {
            found += failedJobProblems(batch.jobs[0]) + emptyFolderProblems(outputFolder());
        }
        return found;
    }

    std::optional<std::string> originalHashes_;
};

TEST_F(SourceChanges, TruncatedBeforeTheExportStarts) {
    HookedMediaServices media(defaultMediaServices());
    const off_t half = static_cast<off_t>(readFile(source())->size() / 2);
    media.beforeExport = [&](const FileURL& from, const FileURL&) { EXPECT_EQ(::truncate(from.path().c_str(), half), 0); };
    const std::size_t descriptors = openDescriptors();
    const auto batch = runBatch({source(), goodSource()}, media);
    EXPECT_EQ(batch.jobs.at(0).state, JobState::NotConverted) << "half the sample data is gone";
    EXPECT_EQ(outcomeProblems(batch), "");
    EXPECT_EQ(openDescriptors(), descriptors);
}

TEST_F(SourceChanges, TruncatedWhileExporting) {
    HookedMediaServices media(defaultMediaServices());
    // moov comes first: cutting the file keeps the movie but loses most of
    // its sample data. The engine copies sample data in pieces of 64 MiB and
    // reports progress after each; with some 100 MB of samples the cut comes
    // between the first piece and the second.
    double progressAtCut = -1;
    int statusAtCut = -1;
    makeLargeSource(source(), "1280x720", 2);
    ASSERT_TRUE(copyFile(source(), work_ / "original.mov"));
    originalHashes_ = streamHashes(work_ / "original.mov");
    ASSERT_GT(readFile(source())->size(), 80u << 20);
    media.afterExportStarted = [&](ExportSession& session, const FileURL& from, const FileURL&) {
        // A backstop only: the export moves on by itself, however busy the machine.
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(10);
        while (session.progress() < 0.3 && session.status() != ExportStatus::Completed &&
               session.status() != ExportStatus::Failed && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        progressAtCut = session.progress();
        statusAtCut = static_cast<int>(session.status());
        EXPECT_EQ(::truncate(from.path().c_str(), 64 * 1024), 0);
    };
    const std::size_t descriptors = openDescriptors();
    const auto batch = runBatch({source(), goodSource()}, media);
    EXPECT_EQ(outcomeProblems(batch), "");
    EXPECT_EQ(openDescriptors(), descriptors);
    RecordProperty("progressAtCut", std::to_string(progressAtCut) + " status " + std::to_string(statusAtCut));
    RecordProperty("outcome", stateWord(batch.jobs.at(0).state));
}

TEST_F(SourceChanges, DeletedWhileExporting) {
    HookedMediaServices media(defaultMediaServices());
    media.afterExportStarted = [&](ExportSession&, const FileURL& from, const FileURL&) { ::unlink(from.path().c_str()); };
    const std::size_t descriptors = openDescriptors();
    const auto batch = runBatch({source(), goodSource()}, media);
    EXPECT_EQ(outcomeProblems(batch), "");
    EXPECT_EQ(openDescriptors(), descriptors);
    RecordProperty("outcome", stateWord(batch.jobs.at(0).state));
}

TEST_F(SourceChanges, DeletedBeforeTheExportStarts) {
    HookedMediaServices media(defaultMediaServices());
    media.beforeExport = [&](const FileURL& from, const FileURL&) { ::unlink(from.path().c_str()); };
    const auto batch = runBatch({source(), goodSource()}, media);
    EXPECT_EQ(outcomeProblems(batch), "");
    RecordProperty("outcome", stateWord(batch.jobs.at(0).state));
}

// Another program takes the output name after the batch has checked it and
// before the export publishes its file (making the output folder, which the
// export makes only as it names its output, and which it then uses as it is).
TEST_F(Faults, OutputNameTakenBeforePublish) {
    makeSmallSource(source());
    const Bytes before = readFile(source()).value_or(Bytes{});
    const std::string theirs = "someone else's file, not to be touched\n";
    const std::string elsewhere = work_ / "elsewhere.mp4";
    struct Taker {
        const char* what;
        std::function<void(const std::string&)> take;
    };
    const std::vector<Taker> takers = {
        {"file", [&](const std::string& p) { writeFile(p, Bytes(theirs.begin(), theirs.end())); }},
        {"folder", [&](const std::string& p) { makeFolder(p); }},
        {"symlink to a missing file", [&](const std::string& p) { EXPECT_EQ(::symlink(elsewhere.c_str(), p.c_str()), 0); }},
    };
    for (const auto& taker : takers) {
        SCOPED_TRACE(taker.what);
        HookedMediaServices media(defaultMediaServices());
        media.beforeExport = [&](const FileURL&, const FileURL& out) {
            makeFolder(out.URLByDeletingLastPathComponent().path());
            taker.take(out.path());
        };
        const auto batch = runBatch({source(), goodSource()}, media);
        ASSERT_TRUE(batch.finished);
        EXPECT_EQ(batch.jobs[0].state, JobState::NotConverted);
        EXPECT_EQ(batch.jobs[0].detail, OutputExists);
        EXPECT_EQ(followingJobProblems(batch), "");
        EXPECT_EQ(folderEntries(outputFolder()), std::vector<std::string>{"clip.mp4"});
        if (std::string(taker.what) == "file") {
            EXPECT_EQ(readFile(output()), Bytes(theirs.begin(), theirs.end()));
        }
        EXPECT_FALSE(exists(elsewhere)) << "written through someone else's link";
        EXPECT_EQ(readFile(source()), before);
        removeTree(outputFolder());
        removeTree(work_ / "good/MP4 Converted");
    }
}

// A link at the output name whose target does not exist: the batch's own
// check follows links and sees nothing, so only the publish can refuse it.
TEST_F(Faults, DanglingLinkAtTheOutputName) {
    makeSmallSource(source());
    makeFolder(outputFolder());
    const std::string elsewhere = work_ / "elsewhere.mp4";
    ASSERT_EQ(::symlink(elsewhere.c_str(), output().c_str()), 0);
    const auto batch = runBatch({source(), goodSource()}, defaultMediaServices());
    ASSERT_TRUE(batch.finished);
    EXPECT_EQ(batch.jobs[0].state, JobState::NotConverted);
    EXPECT_EQ(batch.jobs[0].detail, OutputExists);
    EXPECT_EQ(followingJobProblems(batch), "");
    EXPECT_FALSE(exists(elsewhere)) << "written through the link";
    char target[512] = {};
    EXPECT_GT(::readlink(output().c_str(), target, sizeof target - 1), 0) << "the link was replaced";
    EXPECT_EQ(folderEntries(outputFolder()), std::vector<std::string>{"clip.mp4"});
}

TEST_F(Faults, CancelledExportLeavesNothingAndTheBatchGoesOn) {
    makeLargeSource(source());
    const Bytes before = readFile(source()).value_or(Bytes{});
    HookedMediaServices media(defaultMediaServices());
    media.afterExportStarted = [](ExportSession& session, const FileURL&, const FileURL&) { session.cancel(); };
    const std::size_t descriptors = openDescriptors();
    const auto batch = runBatch({source(), goodSource()}, media);
    ASSERT_TRUE(batch.finished);
    RecordProperty("outcome", stateWord(batch.jobs[0].state));
    if (batch.jobs[0].state != JobState::Complete) {
        EXPECT_EQ(failedJobProblems(batch.jobs[0]), "");
        EXPECT_EQ(emptyFolderProblems(outputFolder()), "");
    }
    EXPECT_EQ(followingJobProblems(batch), "");
    EXPECT_EQ(readFile(source()), before);
    EXPECT_EQ(openDescriptors(), descriptors);
}

// Quitting while a job converts: the export is cancelled and waited for, the
// controller goes, and its pending completion finds nobody to report to.
TEST_F(Faults, QuitDuringExport) {
    makeLargeSource(source());
    const Bytes before = readFile(source()).value_or(Bytes{});
    const std::size_t descriptors = openDescriptors();
    BlockingQueue queue;
    std::shared_ptr<ExportSession> session;
    {
        auto delegate = AppDelegate::make({defaultFileManager(), defaultMediaServices(), queue});
        delegate->setJobs(std::make_shared<JobList>());
        delegate->addURLs({FileURL(source())});
        delegate->convertAll();
        session = delegate->currentExport();
        ASSERT_TRUE(session) << "the export did not start";
        session->cancel();
        session->waitUntilFinished();
    }
    queue.drainReady();
    if (session->status() != ExportStatus::Completed) {
        EXPECT_EQ(session->status(), ExportStatus::Cancelled);
        EXPECT_EQ(emptyFolderProblems(outputFolder()), "");
    } else {
        EXPECT_EQ(folderEntries(outputFolder()), std::vector<std::string>{"clip.mp4"});
    }
    RecordProperty("exportStatus", static_cast<int>(session->status()));
    session.reset();
    EXPECT_EQ(readFile(source()), before);
    EXPECT_EQ(openDescriptors(), descriptors);
}

}  // namespace
}  // namespace tavrelin::reliability
