/*
 * Tests the core's clear and removeJobs through the Harness fakes, checking the logged view
 * effects, the job list, the remembered output folder, and how a removal during a running batch
 * changes which jobs it goes on to.
 */
#include <gtest/gtest.h>

#include "core/fakes.h"

namespace tavrelin::test {
namespace {

// The whole effect log of a clear, in order; the tests compare against all of it, so a new or
// reordered effect fails them.
const std::vector<std::string> ClearEffects{"summary:Choose MOV files or a folder to begin.", "convert:off",
                                            "open:off", "reload"};

TEST(Clear, OnEmptyListStillResetsTheWindow) {
    Harness h;
    h.delegate->clear();
    EXPECT_TRUE(h.delegate->jobs()->empty());
    EXPECT_EQ(h.view->log, ClearEffects);
}

TEST(Clear, AfterJobsEmptiesTheSameListAndForgetsTheOutputFolder) {
    Harness h;
    h.add({"/m/a.mov", "/m/b.mov"});
    auto list = h.delegate->jobs();
    h.delegate->setLastOutputFolder(std::make_shared<const FileURL>("/m/MP4 Converted/"));
    h.view->log.clear();
    h.delegate->clear();
    // The same shared list is emptied, not replaced, so anyone holding the pointer sees it empty.
    EXPECT_EQ(h.delegate->jobs(), list);
    EXPECT_TRUE(list->empty());
    EXPECT_EQ(h.delegate->lastOutputFolder(), nullptr);
    EXPECT_EQ(h.view->log, ClearEffects);

    h.add({"/m/a.mov"});  // the same files can come back as new jobs
    EXPECT_EQ(h.states(), std::vector<JobState>{JobState::Ready});
}

// During a batch, clear returns before touching the jobs, the folder or the view, so the log stays
// empty.
TEST(Clear, WhileConvertingChangesNothing) {
    Harness h;
    h.add({"/m/a.mov"});
    auto folder = std::make_shared<const FileURL>("/m/MP4 Converted/");
    h.delegate->setLastOutputFolder(folder);
    h.delegate->setConverting(true);
    h.view->log.clear();
    h.delegate->clear();
    EXPECT_EQ(h.sources(), std::vector<std::string>{"/m/a.mov"});
    EXPECT_EQ(h.delegate->lastOutputFolder(), folder);
    EXPECT_TRUE(h.view->log.empty());
}

TEST(VideoJob, StartsWithNoFields) {
    VideoJob job;
    EXPECT_EQ(job.source(), nullptr);
    EXPECT_EQ(job.state(), JobState::None);
    EXPECT_EQ(job.detail(), nullptr);
    EXPECT_NE(job.state(), JobState::Ready);
}

}  // namespace
}  // namespace tavrelin::test

namespace tavrelin::test {
namespace {

TEST(RemoveJobs, TakesTheChosenJobsOutAndCountsTheListAgain) {
    Harness h;
    h.add({"/t/a.mov", "/t/b.mov", "/t/c.mov"});
    // Index 0 given twice removes one job, and 7, past the end, changes nothing; a and c go, b
    // stays.
    h.delegate->removeJobs({2, 0, 0, 7});
    EXPECT_EQ(h.sources(), std::vector<std::string>{"/t/b.mov"});
    EXPECT_EQ(h.view->summary, "1 MOV file ready for lossless remuxing.");
    EXPECT_TRUE(h.view->convertAllEnabled);
    h.delegate->removeJobs({0});
    EXPECT_TRUE(h.delegate->jobs()->empty());
    EXPECT_EQ(h.view->summary, "Choose MOV files or a folder to begin.");
    EXPECT_FALSE(h.view->convertAllEnabled);
}

// During a batch the running job stays, and the batch goes on with the jobs
// left, in their order, whichever side of the running job the removal was.
TEST(RemoveJobs, DuringABatchTheRunningJobStaysAndTheBatchGoesOn) {
    Harness h;
    h.add({"/t/a.mov", "/t/b.mov", "/t/c.mov", "/t/d.mov", "/t/e.mov"});
    h.delegate->convertAll();
    h.media.sessions[0]->finish(ExportStatus::Completed);
    h.queue.drain();  // b converts
    const std::string summary = h.view->summary;
    // Index 0 is a (complete), 1 is b (running, kept), 3 is d; b, c and e remain.
    h.delegate->removeJobs({0, 1, 3});
    EXPECT_EQ(h.states(), (std::vector<JobState>{JobState::Converting, JobState::Ready, JobState::Ready}));
    EXPECT_EQ(h.view->summary, summary) << "the batch's own summary stays";
    h.media.sessions[1]->finish(ExportStatus::Completed);
    h.queue.drain();
    ASSERT_EQ(h.media.sessions.size(), 3u);
    // The batch goes on with c, then e, skipping the removed d.
    EXPECT_EQ(h.media.sessions[2]->outputURL.path(), "/t/MP4 Converted/c.mp4");
    h.media.sessions[2]->finish(ExportStatus::Completed);
    h.queue.drain();
    ASSERT_EQ(h.media.sessions.size(), 4u);
    EXPECT_EQ(h.media.sessions[3]->outputURL.path(), "/t/MP4 Converted/e.mp4");
    h.media.sessions[3]->finish(ExportStatus::Completed);
    h.queue.drain();
    // Three are b, c and e; a, though complete, left the list and is no longer counted.
    EXPECT_EQ(h.view->summary, "Finished: 3 converted, 0 not converted.");
}

}  // namespace
}  // namespace tavrelin::test
