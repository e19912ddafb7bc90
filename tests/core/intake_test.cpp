#include <gtest/gtest.h>

#include "core/fakes.h"

namespace tavrelin::test {
namespace {

struct IntakeCase {
    const char* name;
    std::vector<std::string> existing;    // taken in by an earlier call
    std::vector<std::string> candidates;  // this call
    std::vector<std::string> expectedSources;
    std::string expectedSummary;
    bool convertAllEnabled;
};

class IntakeTest : public ::testing::TestWithParam<IntakeCase> {};

TEST_P(IntakeTest, AcceptsByExtensionAndStandardizedLocation) {
    const auto& c = GetParam();
    Harness h;
    if (!c.existing.empty()) h.add(c.existing);
    h.view->log.clear();
    h.add(c.candidates);

    EXPECT_EQ(h.sources(), c.expectedSources);
    for (const auto& job : *h.delegate->jobs()) {
        EXPECT_EQ(*job->state(), "READY");
        EXPECT_EQ(job->detail(), nullptr);
    }
    const std::vector<std::string> effects{"summary:" + c.expectedSummary,
                                           c.convertAllEnabled ? "convert:on" : "convert:off", "reload"};
    EXPECT_EQ(h.view->log, effects);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IntakeTest,
    ::testing::Values(
        IntakeCase{"ExtensionInAnyCase", {}, {"/m/a.mov", "/m/b.MOV", "/m/c.Mov", "/m/d.mp4", "/m/e"},
                   {"/m/a.mov", "/m/b.MOV", "/m/c.Mov"}, "3 MOV files ready for lossless remuxing.", true},
        IntakeCase{"OneFileIsSingular", {}, {"/m/a.mov"}, {"/m/a.mov"}, "1 MOV file ready for lossless remuxing.", true},
        IntakeCase{"LastExtensionDecides", {}, {"/m/clip.mov.txt", "/m/archive.tar.mov"}, {"/m/archive.tar.mov"},
                   "1 MOV file ready for lossless remuxing.", true},
        IntakeCase{"NothingAccepted", {}, {"/m/notes.txt", "/m/mov"}, {}, "No MOV files were found. Subfolders are ignored.", false},
        IntakeCase{"EmptyCallOnEmptyList", {}, {}, {}, "No MOV files were found. Subfolders are ignored.", false},
        IntakeCase{"EmptyCallCountsTheList", {"/m/a.mov", "/m/b.mov"}, {}, {"/m/a.mov", "/m/b.mov"},
                   "2 MOV files ready for lossless remuxing.", true},
        IntakeCase{"SameURLTwiceInOneCall", {}, {"/m/a.mov", "/m/a.mov"}, {"/m/a.mov"},
                   "1 MOV file ready for lossless remuxing.", true},
        IntakeCase{"DotDotKeepsFirstAsReceived", {}, {"/Movies/trip/../clip.mov", "/Movies/clip.mov", "/Movies/./clip.mov"},
                   {"/Movies/trip/../clip.mov"}, "1 MOV file ready for lossless remuxing.", true},
        IntakeCase{"LetterCaseMakesTwoFiles", {}, {"/Movies/clip.mov", "/Movies/CLIP.mov"},
                   {"/Movies/clip.mov", "/Movies/CLIP.mov"}, "2 MOV files ready for lossless remuxing.", true},
        IntakeCase{"DuplicateOfListedJob", {"/Movies/clip.mov"}, {"/Movies/x/../clip.mov", "/Movies/new.mov"},
                   {"/Movies/clip.mov", "/Movies/new.mov"}, "2 MOV files ready for lossless remuxing.", true},
        IntakeCase{"NonUTF8NameKept", {}, {"/m/caf\xE9.mov", "/m/\xE6\x97\xA5\xE6\x9C\xAC.MOV"},
                   {"/m/caf\xE9.mov", "/m/\xE6\x97\xA5\xE6\x9C\xAC.MOV"}, "2 MOV files ready for lossless remuxing.", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Intake, RefusesFilesOfJobsInAnyState) {
    Harness h;
    h.add({"/m/a.mov", "/m/b.mov"});
    h.delegate->jobs()->at(0)->setState(texts::StateComplete);
    h.delegate->jobs()->at(1)->setState(texts::StateNotConverted);
    h.add({"/m/a.mov", "/m/b.mov"});
    EXPECT_EQ(h.sources().size(), 2u);
    EXPECT_EQ(h.view->summary, "2 MOV files ready for lossless remuxing.");
    EXPECT_TRUE(h.view->convertAllEnabled);
    EXPECT_EQ(h.states(), (std::vector<std::string>{"COMPLETE", "NOT CONVERTED"}));
}

TEST(Intake, DoesNothingWhileConverting) {
    Harness h;
    h.add({"/m/a.mov"});
    h.view->log.clear();
    h.delegate->setConverting(true);
    h.add({"/m/b.mov", "/m/c.txt"});
    h.add({});
    EXPECT_EQ(h.sources(), std::vector<std::string>{"/m/a.mov"});
    EXPECT_TRUE(h.view->log.empty());
}

}  // namespace
}  // namespace tavrelin::test
