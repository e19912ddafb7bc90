// Batches through the real controller, the real engine and real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/app_delegate.h"
#include "core/fakes.h"
#include "core/texts.h"
#include "e2e/blocking_queue.h"
#include "e2e/movie_factory.h"

namespace tavrelin::test {
namespace {

using enum JobState;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each test gets its own temporary folder, a main queue that nothing drains until the test calls
// runOne, and a view that records what the delegate shows.
class RealBatch : public ::testing::Test {
protected:
    void SetUp() override {
        delegate = AppDelegate::make({defaultFileManager(), defaultMediaServices(), queue});
        // An empty job list, so the URLs a test adds are its only jobs.
        delegate->setJobs(std::make_shared<JobList>());
        delegate->setView(view);
    }

    // A failed ffmpeg run is recorded as a failure, but the path is still returned, so the test
    // goes on and fails on its own expectations as well.
    fs::path movie(const std::string& relative, MovieKind kind = MovieKind::H264Aac) {
        const fs::path p = temp.path() / relative;
        EXPECT_TRUE(makeMovie(p, kind)) << "ffmpeg could not make " << p;
        return p;
    }
    // Each path is passed as its string, unchanged, so spellings with "." or ".." reach the
    // delegate as written.
    void add(const std::vector<fs::path>& paths) {
        std::vector<FileURL> urls;
        for (const auto& p : paths) urls.emplace_back(p.string());
        delegate->addURLs(urls);
    }
    // Runs main-queue work until the batch has ended.
    void runBatch() {
        // The ASSERT returns from this helper only; the test goes on past a hang and fails on its
        // later expectations.
        delegate->convertAll();
        // A backstop for a hang, many times what these small movies take.
        while (delegate->converting()) ASSERT_TRUE(queue.runOne(900s)) << "the batch never ended";
    }
    std::vector<JobState> states() const {
        std::vector<JobState> out;
        for (const auto& job : *delegate->jobs()) out.push_back(job->state());
        return out;
    }
    // A job with no detail reads as an empty string, so a comparison with a text fails instead of
    // throwing.
    std::string detail(std::size_t i) const {
        auto d = delegate->jobs()->at(i)->detail();
        return d ? *d : std::string();
    }

    // Members are destroyed in reverse order, so the temporary folder and the queue outlive the
    // delegate.
    TempFolder temp;
    BlockingQueue queue;
    std::shared_ptr<RecordingView> view = std::make_shared<RecordingView>();
    std::shared_ptr<AppDelegate> delegate;
};

// b's output name is already taken by a file, so b alone is not converted and that file is kept as
// it was.
TEST_F(RealBatch, SecondOutputTakenGivesCompleteNotConvertedComplete) {
    const auto a = movie("Trip/a.mov"), b = movie("Trip/b.mov"), c = movie("Trip/clip.MOV");
    fs::create_directories(temp.path() / "Trip/MP4 Converted");
    std::ofstream(temp.path() / "Trip/MP4 Converted/b.mp4") << "someone else's";
    add({a, b, c});
    runBatch();

    EXPECT_EQ(states(), (std::vector<JobState>{Complete, NotConverted, Complete}));
    EXPECT_EQ(detail(0), texts::DetailComplete);
    EXPECT_EQ(detail(1), "An MP4 with this filename already exists.");
    EXPECT_EQ(view->summary, "Finished: 2 converted, 1 not converted.");
    EXPECT_FALSE(view->convertAllEnabled);
    EXPECT_TRUE(view->openOutputEnabled);
    // Three names: the two new outputs and the file that was already there; "clip.MOV" becomes
    // "clip.mp4".
    EXPECT_EQ(listTree(temp.path() / "Trip/MP4 Converted"), (std::vector<std::string>{"a.mp4", "b.mp4", "clip.mp4"}));
    std::ifstream kept(temp.path() / "Trip/MP4 Converted/b.mp4");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "someone else's");
    // Equal stream hashes mean the streams were copied, not re-encoded; the next check keeps two
    // empty results from passing.
    EXPECT_EQ(streamHashes(a), streamHashes(temp.path() / "Trip/MP4 Converted/a.mp4"));
    EXPECT_FALSE(streamHashes(a).empty());

    // A later batch counts the whole list.
    add({movie("Trip/d.mov")});
    EXPECT_TRUE(view->convertAllEnabled);
    runBatch();
    // Three converted (a, clip, d) and one not (b): the summary counts the jobs of the earlier
    // batch too.
    EXPECT_EQ(view->summary, "Finished: 3 converted, 1 not converted.");
}

// Only the last extension is replaced ("a.b.mov" gives "a.b.mp4"), and each source folder gets its
// own output folder, so the two clip.MOV files do not collide.
TEST_F(RealBatch, OutputNamesAndFolders) {
    const auto dotted = movie("One/a.b.mov"), upper = movie("One/clip.MOV"), same = movie("Two/clip.MOV");
    add({dotted, upper, same});
    runBatch();
    EXPECT_EQ(states(), (std::vector<JobState>{Complete, Complete, Complete}));
    EXPECT_EQ(listTree(temp.path() / "One/MP4 Converted"), (std::vector<std::string>{"a.b.mp4", "clip.mp4"}));
    EXPECT_EQ(listTree(temp.path() / "Two/MP4 Converted"), (std::vector<std::string>{"clip.mp4"}));
    ASSERT_TRUE(delegate->lastOutputFolder());
    // The last output folder is that of the job converted last, the one in Two.
    EXPECT_EQ(delegate->lastOutputFolder()->path(), (temp.path() / "Two/MP4 Converted").string());
}

// A folder at the output's name and a file at the output folder's name: neither is removed or
// replaced, and with no job complete there is no output to open.
TEST_F(RealBatch, ThingsInTheWayAreLeftAlone) {
    const auto blockedByFolder = movie("A/clip.MOV"), blockedByFile = movie("B/clip.mov");
    fs::create_directories(temp.path() / "A/MP4 Converted/clip.mp4");
    std::ofstream(temp.path() / "B/MP4 Converted") << "a file";
    add({blockedByFolder, blockedByFile});
    runBatch();
    EXPECT_EQ(states(), (std::vector<JobState>{NotConverted, NotConverted}));
    EXPECT_EQ(detail(0), "An MP4 with this filename already exists.");
    EXPECT_TRUE(fs::is_directory(temp.path() / "A/MP4 Converted/clip.mp4"));
    EXPECT_NE(detail(1).find("MP4 Converted"), std::string::npos) << detail(1);
    EXPECT_TRUE(fs::is_regular_file(temp.path() / "B/MP4 Converted"));
    EXPECT_FALSE(view->openOutputEnabled);
    EXPECT_EQ(delegate->lastOutputFolder(), nullptr);
}

// A card pulled or a folder renamed during a batch: nothing may be made in its
// place, where it would be a stray tree on the wrong disk.
TEST_F(RealBatch, VanishedSourceFolderIsNotMadeAgain) {
    // The folder is removed after the jobs are added but before the batch runs; b, in another
    // folder, converts as usual.
    const auto lost = movie("Card/DCIM/100/a.mov"), kept = movie("Disk/b.mov");
    add({lost, kept});
    fs::remove_all(temp.path() / "Card/DCIM");
    runBatch();
    EXPECT_EQ(states(), (std::vector<JobState>{NotConverted, Complete}));
    EXPECT_EQ(detail(0), "The folder \u201C100\u201D no longer exists.");
    // Card is left empty: neither DCIM nor an output folder is made there.
    EXPECT_EQ(listTree(temp.path() / "Card"), std::vector<std::string>{});
}

// L/link/../x.mov names the x.mov beside link's target, not L/x.mov: two files,
// two jobs, each converted beside its own file. Names of one file (a hard
// link, a link to it) make one job.
TEST_F(RealBatch, SameFileIsDecidedByIdentity) {
    // Five spellings name two files; only the first spelling of each file makes a job, so the hard
    // link, the symbolic link and "L/./x.mov" add nothing after here.
    const auto here = movie("L/x.mov"), there = movie("Elsewhere/x.mov");
    fs::create_directories(temp.path() / "Elsewhere/Folder");
    fs::create_directory_symlink(temp.path() / "Elsewhere/Folder", temp.path() / "L/link");
    fs::create_hard_link(here, temp.path() / "L/hard.mov");
    fs::create_symlink(here, temp.path() / "L/alias.mov");
    const fs::path throughLink = temp.path() / "L/link/../x.mov";
    add({here, throughLink, temp.path() / "L/hard.mov", temp.path() / "L/alias.mov", temp.path() / "L/./x.mov"});
    std::vector<std::string> sources;
    for (const auto& job : *delegate->jobs()) sources.push_back(job->source()->absoluteString());
    // A job keeps the spelling it was added with, even though throughLink resolves to
    // Elsewhere/x.mov.
    EXPECT_EQ(sources, (std::vector<std::string>{here.string(), throughLink.string()}));

    runBatch();
    EXPECT_EQ(states(), (std::vector<JobState>{Complete, Complete}));
    EXPECT_EQ(listTree(temp.path() / "L/MP4 Converted"), std::vector<std::string>{"x.mp4"});
    EXPECT_EQ(listTree(temp.path() / "Elsewhere/MP4 Converted"), std::vector<std::string>{"x.mp4"});
    // The second job's output matches `there`, the file its spelling resolves to.
    EXPECT_EQ(streamHashes(there), streamHashes(temp.path() / "Elsewhere/MP4 Converted/x.mp4"));
}

// A ProRes movie is refused as incompatible and a text file as unreadable; only good.mov gives an
// output.
TEST_F(RealBatch, RefusedAndFailedExportsLeaveNothing) {
    const auto prores = movie("C/prores.mov", MovieKind::ProRes);
    const fs::path broken = temp.path() / "C/broken.mov";
    std::ofstream(broken) << "this is not a movie at all";
    add({prores, broken, movie("C/good.mov")});
    runBatch();
    EXPECT_EQ(states(), (std::vector<JobState>{NotConverted, NotConverted, Complete}));
    EXPECT_EQ(detail(0), "This MOV cannot become MP4 without re-encoding. Its video is Apple ProRes 4444 ('ap4h'), "
                         "which MP4 players do not read.");
    EXPECT_EQ(detail(1), "The file is not a readable QuickTime movie (it does not begin with a QuickTime box).");
    EXPECT_EQ(delegate->jobs()->at(0)->refusal(), Refusal::IncompatibleVideo);
    EXPECT_EQ(delegate->jobs()->at(1)->refusal(), Refusal::Unreadable);
    EXPECT_EQ(delegate->jobs()->at(2)->refusal(), std::nullopt);
    // Only the good job's output, and no temporary, is in the folder.
    EXPECT_EQ(listTree(temp.path() / "C/MP4 Converted"), std::vector<std::string>{"good.mp4"});
}

TEST_F(RealBatch, DatesAreCopiedToTheOutput) {
    const auto a = movie("D/a.mov");
    // Set 400 days back so the output's date cannot match by chance of being made at about the
    // same time.
    const fs::file_time_type past = fs::last_write_time(a) - std::chrono::hours(24 * 400);
    fs::last_write_time(a, past);
    add({a});
    runBatch();
    ASSERT_EQ(states()[0], Complete);
    EXPECT_EQ(fs::last_write_time(temp.path() / "D/MP4 Converted/a.mp4"), past);
}

// convertAll is called directly here, so the drain loop below is written out instead of calling
// runBatch, which would call it a third time.
TEST_F(RealBatch, SecondConvertAllDuringAnExportStartsNothing) {
    add({movie("E/a.mov"), movie("E/b.mov")});
    delegate->convertAll();
    const auto running = delegate->currentExport();
    view->log.clear();
    delegate->convertAll();
    EXPECT_TRUE(view->log.empty());
    EXPECT_EQ(delegate->currentExport(), running);
    // The second job still waits: the second call neither added nor started anything.
    EXPECT_EQ(states()[1], Ready);
    while (delegate->converting()) ASSERT_TRUE(queue.runOne(900s));
    EXPECT_EQ(states(), (std::vector<JobState>{Complete, Complete}));
}

// The delegate is dropped while its export runs; the completion it posts later must not touch the
// jobs.
TEST_F(RealBatch, CompletionAfterTheControllerIsGoneDoesNothing) {
    add({movie("F/a.mov"), movie("F/b.mov")});
    delegate->convertAll();
    auto jobs = delegate->jobs();
    auto session = delegate->currentExport();
    ASSERT_TRUE(session);
    delegate.reset();
    // The export has ended here, so whatever it posted is already in the queue.
    session->waitUntilFinished();
    // Drains until nothing more arrives within 200 ms.
    while (queue.runOne(200ms)) {
    }
    // The first job stays Converting and the second never starts, since no completion reached
    // them.
    EXPECT_EQ(jobs->at(0)->state(), Converting);
    EXPECT_EQ(jobs->at(1)->state(), Ready);
}

}  // namespace
}  // namespace tavrelin::test
