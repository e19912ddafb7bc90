#include <gtest/gtest.h>

#include "core/fakes.h"

namespace tavrelin::test {
namespace {

using enum JobState;

TEST(ConvertAll, ThreeJobsWithTheSecondOutputTaken) {
    Harness h;
    h.add({"/t/a.mov", "/t/b.MOV", "/t/c.mov"});
    h.files.files.insert("/t/MP4 Converted/b.mp4");
    h.view->log.clear();

    h.delegate->convertAll();
    ASSERT_EQ(h.media.sessions.size(), 1u);
    EXPECT_EQ(h.states(), (std::vector<JobState>{Converting, Ready, Ready}));
    EXPECT_EQ(h.media.sessions[0]->outputURL.path(), "/t/MP4 Converted/a.mp4");
    EXPECT_EQ(h.media.sessions[0]->fileType, FileTypeMPEG4);
    EXPECT_TRUE(h.media.sessions[0]->network);
    EXPECT_EQ(h.media.presets[0], ExportPresetPassthrough);

    h.media.sessions[0]->finish(ExportStatus::Completed);
    EXPECT_EQ(h.states()[0], Converting);  // nothing moves until the main queue runs
    h.queue.drain();
    ASSERT_EQ(h.media.sessions.size(), 2u);
    EXPECT_EQ(h.media.sessions[1]->outputURL.path(), "/t/MP4 Converted/c.mp4");
    h.media.sessions[1]->finish(ExportStatus::Completed);
    h.queue.drain();

    EXPECT_EQ(h.states(), (std::vector<JobState>{Complete, NotConverted, Complete}));
    EXPECT_EQ(h.detail(0), texts::DetailComplete);
    EXPECT_EQ(h.detail(1), "An MP4 with this filename already exists.");
    EXPECT_FALSE(h.delegate->converting());
    EXPECT_EQ(*h.delegate->lastOutputFolder(), FileURL("/t/MP4 Converted/"));
    const std::vector<std::string> expected{
        "convert:off", "summary:Checking compatibility and remuxing without re-encoding\u2026",
        "reload",                      // a: CONVERTING
        "open:on", "reload",           // a done; b: CONVERTING
        "reload",                      // b failed early; c: CONVERTING
        "open:on", "summary:Finished: 2 converted, 1 not converted.", "reload"};
    EXPECT_EQ(h.view->log, expected);
    EXPECT_FALSE(h.view->convertAllEnabled);
}

TEST(ConvertAll, OutputNameIsTheSourceNameWithItsLastExtensionReplaced) {
    Harness h;
    h.add({"/Trip/clip.MOV", "/Trip/a.b.mov", "/Trip/.mov", "/Trip/..mov"});
    h.delegate->convertAll();
    for (int i = 0; i < 4; ++i) {
        h.media.sessions.back()->finish(ExportStatus::Completed);
        h.queue.drain();
    }
    std::vector<std::string> outputs;
    for (const auto& session : h.media.sessions) outputs.push_back(session->outputURL.path());
    EXPECT_EQ(outputs, (std::vector<std::string>{"/Trip/MP4 Converted/clip.mp4", "/Trip/MP4 Converted/a.b.mp4",
                                                 "/Trip/MP4 Converted/.mp4", "/Trip/MP4 Converted/..mp4"}));
}

TEST(ConvertAll, CountsTheWholeListAcrossBatches) {
    Harness h;
    h.add({"/t/a.mov", "/t/b.mov", "/t/c.mov"});
    h.delegate->jobs()->at(0)->setState(Complete);
    h.delegate->jobs()->at(1)->setState(Complete);
    h.delegate->jobs()->at(2)->setState(NotConverted);
    h.add({"/t/d.mov", "/t/e.mov"});
    h.delegate->convertAll();
    for (int i = 0; i < 2; ++i) {
        h.media.sessions.back()->finish(ExportStatus::Completed);
        h.queue.drain();
    }
    EXPECT_EQ(h.view->summary, "Finished: 4 converted, 1 not converted.");
}

TEST(ConvertAll, WithNoReadyJobFinishesAtOnce) {
    for (bool emptyList : {true, false}) {
        Harness h;
        if (!emptyList) {
            h.add({"/t/a.mov"});
            h.delegate->jobs()->at(0)->setState(Complete);
        }
        h.view->log.clear();
        h.delegate->convertAll();
        EXPECT_FALSE(h.delegate->converting());
        EXPECT_TRUE(h.media.opened.empty());
        EXPECT_EQ(h.view->log.back(), "reload");
        EXPECT_EQ(h.view->summary, emptyList ? "Finished: 0 converted, 0 not converted."
                                             : "Finished: 1 converted, 0 not converted.");
    }
}

TEST(ConvertAll, SecondCallDuringAnExportStartsNothing) {
    Harness h;
    h.add({"/t/a.mov", "/t/b.mov"});
    h.delegate->convertAll();
    h.view->log.clear();
    h.delegate->convertAll();
    EXPECT_EQ(h.media.sessions.size(), 1u);
    EXPECT_TRUE(h.view->log.empty());
    EXPECT_TRUE(h.delegate->converting());
}

TEST(ConvertAll, EarlyFailuresReasonsAndNoExport) {
    Harness h;
    h.add({"/a/x.mov", "/b/y.mov", "/c/z.mov", "/d/w.mov"});
    h.files.files.insert("/a/MP4 Converted");          // a file where the folder must go
    h.media.refused.insert("/b/y.mov");                // no session at all
    h.media.noMP4.insert("/c/z.mov");                  // a session that cannot write MP4
    h.files.folders.insert("/d/MP4 Converted/w.mp4");  // a folder at the output path
    h.delegate->convertAll();
    EXPECT_EQ(h.detail(0), "folder blocked: /a/MP4 Converted");
    EXPECT_EQ(h.detail(1), texts::DetailNeedsReencoding);
    EXPECT_EQ(h.detail(2), texts::DetailNeedsReencoding);
    EXPECT_EQ(h.detail(3), texts::DetailOutputExists);
    EXPECT_EQ(h.media.opened, (std::vector<std::string>{"/b/y.mov", "/c/z.mov"}));
    EXPECT_EQ(h.view->summary, "Finished: 0 converted, 4 not converted.");
    EXPECT_TRUE(h.files.folders.contains("/d/MP4 Converted/w.mp4"));
    EXPECT_TRUE(h.files.removed.empty());
}

TEST(ConvertAll, LongRunOfEarlyFailuresKeepsTheStackFlat) {
    Harness h;
    constexpr int count = 100000;
    std::vector<FileURL> urls;
    for (int i = 0; i < count; ++i) {
        const std::string name = "/t/clip" + std::to_string(i) + ".mov";
        urls.emplace_back(name);
        h.files.files.insert("/t/MP4 Converted/clip" + std::to_string(i) + ".mp4");
    }
    h.delegate->addURLs(urls);
    h.view->log.clear();
    h.view->reloads = 0;
    h.delegate->convertAll();
    EXPECT_FALSE(h.delegate->converting());
    EXPECT_EQ(h.view->summary, "Finished: 0 converted, 100000 not converted.");
    EXPECT_EQ(h.view->reloads, count + 1);  // one per job start, one at the end
    for (const auto& job : *h.delegate->jobs()) ASSERT_EQ(*job->detail(), texts::DetailOutputExists);
}

TEST(ExportCompletion, FailureKeepsWhateverIsAtTheOutputPath) {
    struct Case {
        std::optional<Error> error;
        ExportStatus status;
        std::string detail;
    };
    const std::vector<Case> cases{
        {Error{MediaErrorDomain, long(Refusal::IO), "The disk is full."}, ExportStatus::Failed, "The disk is full."},
        {std::nullopt, ExportStatus::Failed, texts::DetailExportUnsupported},
        {std::nullopt, ExportStatus::Cancelled, texts::DetailExportUnsupported},
        {Error{MediaErrorDomain, long(Refusal::Exists), "taken"}, ExportStatus::Failed, texts::DetailOutputExists},
    };
    for (const auto& c : cases) {
        Harness h;
        h.add({"/t/a.mov"});
        h.delegate->convertAll();
        h.files.files.insert("/t/MP4 Converted/a.mp4");  // another program's file, written meanwhile
        h.media.sessions[0]->finish(c.status, c.error);
        h.queue.drain();
        EXPECT_EQ(h.states()[0], NotConverted);
        EXPECT_EQ(h.detail(0), c.detail);
        EXPECT_TRUE(h.files.files.contains("/t/MP4 Converted/a.mp4"));
        EXPECT_FALSE(h.view->openOutputEnabled);
        EXPECT_EQ(h.delegate->lastOutputFolder(), nullptr);
    }
}

TEST(ExportCompletion, SuccessCopiesDatesBeforeComplete) {
    Harness h;
    h.add({"/t/a.mov", "/u/a.mov"});
    const timespec created{1000, 5}, modified{2000, 7};
    h.files.dates["/t/a.mov"] = FileDates{created, modified};
    h.delegate->convertAll();
    h.media.sessions[0]->finish(ExportStatus::Completed);
    h.queue.drain();
    EXPECT_EQ(h.files.dateSets, std::vector<std::string>{"/t/MP4 Converted/a.mp4"});
    EXPECT_EQ(h.files.dates["/t/MP4 Converted/a.mp4"].modificationDate->tv_sec, 2000);
    EXPECT_EQ(h.files.dates["/t/MP4 Converted/a.mp4"].creationDate->tv_sec, 1000);
    h.media.sessions[1]->finish(ExportStatus::Completed);  // source without readable dates
    h.queue.drain();
    EXPECT_EQ(h.files.dateSets.size(), 1u);
    EXPECT_EQ(*h.delegate->lastOutputFolder(), FileURL("/u/MP4 Converted/"));
}

TEST(ExportCompletion, DoesNothingOnceTheControllerIsGone) {
    Harness h;
    h.add({"/t/a.mov", "/t/b.mov"});
    h.delegate->convertAll();
    auto job = h.delegate->jobs()->at(0);
    auto session = h.media.sessions[0];
    h.delegate.reset();
    session->finish(ExportStatus::Completed);
    h.queue.drain();
    EXPECT_EQ(job->state(), Converting);
    EXPECT_EQ(h.media.sessions.size(), 1u);
}

// Logs the two ends of a batch among the table reloads.
class BatchEndsView final : public ViewEffects {
public:
    void setSummaryText(const std::string& text) override { summary = text; }
    void setConvertAllEnabled(bool) override {}
    void setOpenOutputEnabled(bool) override {}
    void reloadTable() override { log.push_back("reload"); }
    void batchStarted() override { log.push_back("start:" + summary); }
    void batchFinished() override { log.push_back("end:" + summary); }
    std::string summary;
    std::vector<std::string> log;
};

TEST(ConvertAll, TellsTheViewWhenTheBatchStartsAndEnds) {
    Harness h;
    h.add({"/t/a.mov", "/t/b.mov"});
    h.media.refused.insert("/t/b.mov");
    auto view = std::make_shared<BatchEndsView>();
    h.delegate->setView(view);
    h.delegate->convertAll();
    h.delegate->convertAll();  // refused while the batch runs: no second start
    h.media.sessions[0]->finish(ExportStatus::Completed);
    h.queue.drain();
    const std::vector<std::string> expected{
        "start:Checking compatibility and remuxing without re-encoding\u2026", "reload", "reload",
        "reload", "end:Finished: 1 converted, 1 not converted."};
    EXPECT_EQ(view->log, expected);
}

}  // namespace
}  // namespace tavrelin::test

namespace tavrelin::test {
namespace {

TEST(StopConverting, CancelsTheRunningExportAndLeavesItsJobReady) {
    Harness h;
    h.add({"/t/a.mov", "/t/b.mov", "/u/c.mov", "/t/d.mov"});
    h.files.files.insert("/t/MP4 Converted/b.mp4");
    h.delegate->stopConverting();  // outside a batch: nothing to stop
    h.delegate->convertAll();
    h.media.sessions[0]->finish(ExportStatus::Completed);
    h.queue.drain();

    h.delegate->stopConverting();
    ASSERT_EQ(h.media.sessions.size(), 2u);
    EXPECT_TRUE(h.media.sessions[1]->cancelled);
    EXPECT_TRUE(h.delegate->converting());  // until the cancelled export has ended
    h.view->convertAllEnabled = false;
    h.media.sessions[1]->finish(ExportStatus::Cancelled, Error{MediaErrorDomain, long(Refusal::Cancelled), "cancelled"});
    h.queue.drain();

    EXPECT_FALSE(h.delegate->converting());
    EXPECT_EQ(h.media.sessions.size(), 2u);
    EXPECT_EQ(h.states(), (std::vector<JobState>{Complete, NotConverted, Ready, Ready}));
    EXPECT_EQ(h.detail(2), "Stopped.");
    EXPECT_EQ(h.view->summary, "Stopped: 1 converted, 1 not converted, 2 left.");
    EXPECT_TRUE(h.view->convertAllEnabled);
    // No job made an output folder: the engine makes it as it names an output.
    EXPECT_EQ(h.files.createCalls, 0);
    EXPECT_FALSE(h.files.folders.contains("/u/MP4 Converted"));

    // The next batch takes up the jobs the stop left, the stopped one first.
    h.delegate->convertAll();
    ASSERT_EQ(h.media.sessions.size(), 3u);
    EXPECT_EQ(h.media.sessions[2]->outputURL.path(), "/u/MP4 Converted/c.mp4");
    EXPECT_FALSE(h.delegate->jobs()->at(2)->detail()) << "a running job shows its folder again";
    h.media.sessions[2]->finish(ExportStatus::Completed);
    h.queue.drain();
    h.media.sessions[3]->finish(ExportStatus::Completed);
    h.queue.drain();
    EXPECT_EQ(h.view->summary, "Finished: 3 converted, 1 not converted.");
}

// An export that completes while the stop is on its way is kept; the batch
// still ends there.
TEST(StopConverting, AnExportThatCompletedMeanwhileIsKept) {
    Harness h;
    h.add({"/t/a.mov", "/t/b.mov"});
    h.delegate->convertAll();
    h.delegate->stopConverting();
    h.media.sessions[0]->finish(ExportStatus::Completed);
    h.queue.drain();
    EXPECT_EQ(h.states(), (std::vector<JobState>{Complete, Ready}));
    EXPECT_EQ(h.view->summary, "Stopped: 1 converted, 0 not converted, 1 left.");
    EXPECT_TRUE(h.files.removedFolders.empty());
}

// For quitting: the end comes at once, and the export's own completion,
// arriving later, changes nothing.
TEST(StopConverting, AndWaitEndsTheBatchWithoutTheMainQueue) {
    Harness h;
    h.add({"/t/a.mov", "/t/b.mov"});
    h.delegate->convertAll();
    auto session = h.media.sessions[0];
    session->currentStatus = ExportStatus::Cancelled;  // what waiting finds
    h.delegate->stopConvertingAndWait();
    EXPECT_TRUE(session->cancelled);
    EXPECT_FALSE(h.delegate->converting());
    EXPECT_EQ(h.states(), (std::vector<JobState>{Ready, Ready}));
    EXPECT_EQ(h.view->summary, "Stopped: 0 converted, 0 not converted, 2 left.");
    EXPECT_FALSE(h.files.folders.contains("/t/MP4 Converted"));
    session->finish(ExportStatus::Cancelled);
    h.queue.drain();
    EXPECT_EQ(h.media.sessions.size(), 1u);
    EXPECT_EQ(h.states(), (std::vector<JobState>{Ready, Ready}));
}

// An export whose output is written waits, "finishing…", while the next job
// runs; it ends when its output is named (or that fails). The batch ends
// after the last of them, hurried once nothing else will join their flush.
TEST(FinishingJobs, TheNextJobRunsWhileOutputsWaitAndTheBatchEndsAfterTheLast) {
    Harness h;
    h.add({"/t/a.mov", "/t/b.mov", "/t/c.mov"});
    h.delegate->convertAll();
    h.media.sessions[0]->written();
    h.queue.drain();
    ASSERT_EQ(h.media.sessions.size(), 2u);
    const auto first = h.delegate->jobs()->at(0);
    EXPECT_TRUE(first->finishing());
    EXPECT_EQ(h.states(), (std::vector<JobState>{Converting, Converting, Ready}));
    EXPECT_EQ(h.detail(0), "finishing\u2026");
    EXPECT_EQ(h.delegate->currentExport(), h.media.sessions[1]);
    // The first output of a batch waits for others too: no folder is made
    // before it is named, so none can stay behind empty meanwhile.
    EXPECT_EQ(h.media.sessions[0]->hurried, 0);

    h.media.sessions[1]->written();
    h.queue.drain();
    ASSERT_EQ(h.media.sessions.size(), 3u);
    EXPECT_EQ(h.media.sessions[1]->hurried, 0);
    h.media.sessions[0]->finish(ExportStatus::Failed, Error{MediaErrorDomain, long(Refusal::IO), "No space left on device"});
    h.queue.drain();
    EXPECT_EQ(h.states(), (std::vector<JobState>{NotConverted, Converting, Converting}));
    EXPECT_FALSE(first->finishing());
    EXPECT_EQ(h.detail(0), "No space left on device");

    h.media.sessions[2]->written();
    h.queue.drain();
    EXPECT_TRUE(h.delegate->converting());
    EXPECT_EQ(h.media.sessions[1]->hurried, 1) << "nothing more will join the flush";
    EXPECT_GE(h.media.sessions[2]->hurried, 1);
    h.files.files.insert("/t/MP4 Converted/b.mp4");
    h.media.sessions[1]->finish(ExportStatus::Completed);
    h.queue.drain();
    EXPECT_TRUE(h.delegate->converting());
    h.media.sessions[2]->finish(ExportStatus::Failed, Error{MediaErrorDomain, long(Refusal::IO), "No space left on device"});
    h.queue.drain();
    EXPECT_FALSE(h.delegate->converting());
    EXPECT_EQ(h.states(), (std::vector<JobState>{NotConverted, Complete, NotConverted}));
    EXPECT_EQ(h.view->summary, "Finished: 1 converted, 2 not converted.");
    EXPECT_EQ(h.files.createCalls, 0);
    EXPECT_TRUE(h.files.removedFolders.empty());
}

// Stop cancels the running export and hurries the written ones, which still
// complete; the batch ends after both. Quitting waits for them too.
TEST(FinishingJobs, StopAndQuitLetWrittenOutputsBeNamed) {
    Harness h;
    h.add({"/t/a.mov", "/t/b.mov", "/t/c.mov"});
    h.delegate->convertAll();
    h.media.sessions[0]->written();
    h.queue.drain();
    h.delegate->stopConverting();
    EXPECT_TRUE(h.media.sessions[1]->cancelled);
    EXPECT_FALSE(h.media.sessions[0]->cancelled);
    EXPECT_EQ(h.media.sessions[0]->hurried, 1);
    h.media.sessions[1]->finish(ExportStatus::Cancelled, Error{MediaErrorDomain, long(Refusal::Cancelled), "cancelled"});
    h.queue.drain();
    EXPECT_TRUE(h.delegate->converting()) << "an output still waits to be named";
    h.media.sessions[0]->finish(ExportStatus::Completed);
    h.queue.drain();
    EXPECT_FALSE(h.delegate->converting());
    EXPECT_EQ(h.states(), (std::vector<JobState>{Complete, Ready, Ready}));
    EXPECT_EQ(h.view->summary, "Stopped: 1 converted, 0 not converted, 2 left.");

    Harness q;
    q.add({"/t/a.mov", "/t/b.mov"});
    q.delegate->convertAll();
    q.media.sessions[0]->written();
    q.queue.drain();
    // What waiting finds: the written one named, the running one cancelled.
    q.media.sessions[0]->currentStatus = ExportStatus::Completed;
    q.media.sessions[1]->currentStatus = ExportStatus::Cancelled;
    q.delegate->stopConvertingAndWait();
    EXPECT_FALSE(q.delegate->converting());
    EXPECT_EQ(q.states(), (std::vector<JobState>{Complete, Ready}));
    EXPECT_EQ(q.view->summary, "Stopped: 1 converted, 0 not converted, 1 left.");
}

// The sources of the jobs to do are read ahead, each once a batch, as far
// as 64 MiB ahead of the running job (at most 256 jobs: sources the read-
// ahead passes over count nothing).
TEST(FinishingJobs, TheNextSourcesAreReadAheadOnceUpToABudgetOfBytes) {
    Harness h;
    std::vector<std::string> paths;
    for (int i = 0; i < 12; ++i) paths.push_back("/t/" + std::to_string(10 + i) + ".mov");
    for (const auto& path : paths) h.files.sizes[path] = 20ull << 20;
    h.add(paths);
    h.delegate->convertAll();
    EXPECT_EQ(h.files.prefetched, std::vector<std::string>(paths.begin() + 1, paths.begin() + 5));
    h.media.sessions[0]->written();
    h.queue.drain();
    EXPECT_EQ(h.files.prefetched, std::vector<std::string>(paths.begin() + 1, paths.begin() + 6));

    Harness many;
    paths.clear();
    for (int i = 0; i < 300; ++i) paths.push_back("/t/" + std::to_string(1000 + i) + ".mov");
    many.add(paths);
    many.delegate->convertAll();
    EXPECT_EQ(many.files.prefetched, std::vector<std::string>(paths.begin() + 1, paths.begin() + 257));
}

// No job makes the output folder (the engine makes it right before it names
// the first output in it): a job that writes nothing leaves no folder, and
// a folder that was there before stays.
TEST(OutputFolder, AJobThatWritesNothingLeavesNoFolderOfItsOwn) {
    Harness h;
    h.add({"/made/a.mov", "/before/b.mov", "/refused/c.mov", "/shared/d.mov", "/shared/e.mov"});
    h.files.folders.insert("/before/MP4 Converted");
    h.media.refused.insert("/refused/c.mov");
    h.delegate->convertAll();
    h.media.sessions[0]->finish(ExportStatus::Failed, Error{MediaErrorDomain, long(Refusal::IO), "write failed"});
    h.queue.drain();
    h.media.sessions[1]->finish(ExportStatus::Failed, Error{MediaErrorDomain, long(Refusal::IO), "write failed"});
    h.queue.drain();
    // c fails before its export starts; d completes into the shared folder.
    h.files.files.insert("/shared/MP4 Converted/d.mp4");
    h.media.sessions[2]->finish(ExportStatus::Completed);
    h.queue.drain();
    h.media.sessions[3]->finish(ExportStatus::Failed, Error{MediaErrorDomain, long(Refusal::IO), "write failed"});
    h.queue.drain();

    EXPECT_EQ(h.states(), (std::vector<JobState>{NotConverted, NotConverted, NotConverted, Complete, NotConverted}));
    EXPECT_EQ(h.files.createCalls, 0);
    EXPECT_TRUE(h.files.removedFolders.empty());
    EXPECT_EQ(h.files.folders, (std::set<std::string>{"/before/MP4 Converted"}));
}

TEST(CheckJob, GivesTheReasonAConversionWouldEndWithAndCreatesNothing) {
    Harness h;
    h.add({"/a/x.mov", "/b/y.mov", "/c/z.mov", "/d/w.mov"});
    h.files.files.insert("/a/MP4 Converted/x.mp4");
    h.media.refused.insert("/b/y.mov");
    h.media.noMP4.insert("/c/z.mov");
    const auto& jobs = *h.delegate->jobs();
    EXPECT_EQ(h.delegate->checkJob(*jobs[0]).failure, std::optional<std::string>(texts::DetailOutputExists));
    EXPECT_EQ(h.delegate->checkJob(*jobs[1]).failure, std::optional<std::string>(texts::DetailNeedsReencoding));
    EXPECT_EQ(h.delegate->checkJob(*jobs[2]).failure, std::optional<std::string>(texts::DetailNeedsReencoding));
    EXPECT_EQ(h.delegate->checkJob(*jobs[3]).failure, std::nullopt);
    EXPECT_EQ(h.files.createCalls, 0);
    for (const auto& session : h.media.sessions) EXPECT_EQ(session->exportCalls, 0);
    EXPECT_EQ(h.states(), (std::vector<JobState>{Ready, Ready, Ready, Ready}));
    EXPECT_EQ(h.delegate->outputFileFor(FileURL("/d/w.mov")).path(), "/d/MP4 Converted/w.mp4");
}

// The way out of a recording without an index follows its refusal, not its
// words, and only while the job has no reference to be rebuilt with.
TEST(CheckJob, ARecordingWithoutAnIndexIsToldHowToRebuildIt) {
    Harness h;
    h.delegate->setRebuildWayOut("Use a reference.");
    h.add({"/a/x.mov", "/b/y.mov"});
    h.media.noIndex["/a/x.mov"] = "No index.";
    h.media.unreadable["/b/y.mov"] = "No index.";  // the same words, another refusal
    const auto& jobs = *h.delegate->jobs();
    auto checked = h.delegate->checkJob(*jobs[0]);
    EXPECT_EQ(checked.failure, std::optional<std::string>("No index. Use a reference."));
    EXPECT_EQ(checked.refusal, Refusal::NoIndex);
    EXPECT_EQ(h.delegate->checkJob(*jobs[1]).failure, std::optional<std::string>("No index."));
    jobs[0]->setReference(FileURL("/r/reference.mov"));
    EXPECT_EQ(h.delegate->checkJob(*jobs[0]).failure, std::optional<std::string>("No index."));
}

// The check asks about the output folder as making it would, and ends with
// the movie's read failure, from the one reading of it: a real run of the
// same jobs ends each one with the same detail.
TEST(CheckJob, MeetsWhatARealRunMeets) {
    Harness h;
    h.add({"/a/x.mov", "/gone/y.mov", "/c/z.mov", "/d/w.mov"});
    h.files.files.insert("/a/MP4 Converted");  // a file where the folder must go
    h.files.goneFolders.insert("/gone");
    h.media.unreadable["/c/z.mov"] = "The file is not a readable QuickTime movie (no moov).";
    const auto& jobs = *h.delegate->jobs();
    std::vector<std::optional<std::string>> checked;
    for (const auto& job : jobs) checked.push_back(h.delegate->checkJob(*job).failure);
    EXPECT_EQ(checked[0], std::optional<std::string>("folder blocked: /a/MP4 Converted"));
    EXPECT_EQ(checked[1], std::optional<std::string>("folder gone: /gone"));
    EXPECT_EQ(checked[2], std::optional<std::string>("The file is not a readable QuickTime movie (no moov)."));
    EXPECT_EQ(checked[3], std::nullopt);
    EXPECT_EQ(h.files.createCalls, 0);
    EXPECT_EQ(h.files.checkCalls, 4);
    // The folder is asked about first: neither blocked job opened its movie.
    EXPECT_EQ(h.media.opened, (std::vector<std::string>{"/c/z.mov", "/d/w.mov"}));
    // Each session is set up as a conversion sets it up, then dry-run once.
    ASSERT_EQ(h.media.sessions.size(), 2u);
    const auto& checkedSession = *h.media.sessions[1];
    EXPECT_EQ(checkedSession.outputURL.path(), "/d/MP4 Converted/w.mp4");
    EXPECT_EQ(checkedSession.fileType, FileTypeMPEG4);
    EXPECT_TRUE(checkedSession.network);
    EXPECT_EQ(checkedSession.dryRunCalls, 1);
    EXPECT_EQ(checkedSession.exportCalls, 0);

    h.delegate->convertAll();
    EXPECT_EQ(h.detail(0), *checked[0]);
    EXPECT_EQ(h.detail(1), *checked[1]);
    // The export reads the movie again when it runs, and reports what it finds.
    ASSERT_EQ(h.media.sessions.size(), 3u);  // two from the checks, one running
    h.media.sessions[2]->finish(ExportStatus::Failed, Error{MediaErrorDomain, long(Refusal::Damaged), *checked[2]});
    h.queue.drain();
    EXPECT_EQ(h.detail(2), *checked[2]);
    ASSERT_EQ(h.media.sessions.size(), 4u);
    EXPECT_EQ(h.media.sessions[3]->outputURL, checkedSession.outputURL);
    EXPECT_EQ(h.media.sessions[3]->metadataGiven, checkedSession.metadataGiven);
    h.media.sessions[3]->finish(ExportStatus::Completed);
    h.queue.drain();
    EXPECT_EQ(h.states(), (std::vector<JobState>{NotConverted, NotConverted, NotConverted, Complete}));
}

}  // namespace
}  // namespace tavrelin::test

namespace tavrelin::test {
namespace {

// A job that failed earlier in the batch and is tried again while it runs
// joins it: the batch's search goes back to it. Only "NOT CONVERTED" jobs
// are tried again.
TEST(TryAgain, DuringABatchTheJobIsConvertedByIt) {
    Harness h;
    h.files.files.insert("/m/MP4 Converted/a.mp4");  // a's output is taken
    h.add({"/m/a.mov", "/m/b.mov", "/m/c.mov"});
    h.delegate->convertAll();  // a fails at once, b converts
    ASSERT_EQ(h.states(), (std::vector<JobState>{NotConverted, Converting, Ready}));
    h.files.files.erase("/m/MP4 Converted/a.mp4");  // the user moved it away
    h.delegate->retryJobs({0, 1, 7});
    EXPECT_EQ(h.states(), (std::vector<JobState>{Ready, Converting, Ready}));
    EXPECT_EQ(h.delegate->jobs()->at(0)->detail(), nullptr);
    h.media.sessions.back()->finish(ExportStatus::Completed);
    h.queue.drain();
    EXPECT_EQ(h.states(), (std::vector<JobState>{Converting, Complete, Ready})) << "a before c";
    h.media.sessions.back()->finish(ExportStatus::Completed);
    h.queue.drain();
    h.media.sessions.back()->finish(ExportStatus::Completed);
    h.queue.drain();
    EXPECT_FALSE(h.delegate->converting());
    EXPECT_EQ(h.view->summary, "Finished: 3 converted, 0 not converted.");
}

}  // namespace
}  // namespace tavrelin::test
