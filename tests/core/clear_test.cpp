#include <gtest/gtest.h>

#include "core/fakes.h"

namespace tavrelin::test {
namespace {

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
    EXPECT_EQ(h.delegate->jobs(), list);
    EXPECT_TRUE(list->empty());
    EXPECT_EQ(h.delegate->lastOutputFolder(), nullptr);
    EXPECT_EQ(h.view->log, ClearEffects);

    h.add({"/m/a.mov"});  // the same files can come back as new jobs
    EXPECT_EQ(h.states(), std::vector<std::string>{"READY"});
}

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
    EXPECT_EQ(job.state(), nullptr);
    EXPECT_EQ(job.detail(), nullptr);
    EXPECT_FALSE(job.hasState(texts::StateReady));
}

}  // namespace
}  // namespace tavrelin::test
