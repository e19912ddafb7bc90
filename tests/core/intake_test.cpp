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
        EXPECT_EQ(job->state(), JobState::Ready);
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

// Where both names exist, the file's identity decides whether they are one
// job; where either does not, their standardized texts decide.
struct IdentityCase {
    const char* name;
    std::vector<std::string> existing;
    std::vector<std::string> candidates;
    std::map<std::string, FileIdentity> files;  // what exists, at the time of each call
    std::vector<std::string> expectedSources;
};

class IntakeIdentityTest : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(IntakeIdentityTest, OneJobPerFile) {
    const auto& c = GetParam();
    Harness h;
    h.files.identities = c.files;
    if (!c.existing.empty()) h.add(c.existing);
    h.add(c.candidates);
    EXPECT_EQ(h.sources(), c.expectedSources);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IntakeIdentityTest,
    ::testing::Values(
        IdentityCase{"DotDotThroughALinkIsAnotherFile", {}, {"/L/x.mov", "/L/link/../x.mov"},
                     {{"/L/x.mov", {1, 10}}, {"/L/link/../x.mov", {1, 20}}}, {"/L/x.mov", "/L/link/../x.mov"}},
        IdentityCase{"AnotherFileBesideAListedJob", {"/L/x.mov"}, {"/L/link/../x.mov"},
                     {{"/L/x.mov", {1, 10}}, {"/L/link/../x.mov", {1, 20}}}, {"/L/x.mov", "/L/link/../x.mov"}},
        IdentityCase{"TwoNamesOfOneFile", {}, {"/m/a.mov", "/m/hard.mov", "/n/alias.MOV"},
                     {{"/m/a.mov", {1, 5}}, {"/m/hard.mov", {1, 5}}, {"/n/alias.MOV", {1, 5}}}, {"/m/a.mov"}},
        IdentityCase{"LetterCaseOnACaseInsensitiveVolume", {"/v/CLIP.mov"}, {"/v/clip.mov"},
                     {{"/v/CLIP.mov", {3, 7}}, {"/v/clip.mov", {3, 7}}}, {"/v/CLIP.mov"}},
        IdentityCase{"SameInodeOnAnotherDevice", {}, {"/a/x.mov", "/b/x.mov"},
                     {{"/a/x.mov", {1, 5}}, {"/b/x.mov", {2, 5}}}, {"/a/x.mov", "/b/x.mov"}},
        IdentityCase{"MissingCandidateByText", {"/m/a.mov"}, {"/m/x/../a.mov", "/m/b.mov"},
                     {{"/m/a.mov", {1, 5}}}, {"/m/a.mov", "/m/b.mov"}},
        IdentityCase{"MissingListedJobByText", {}, {"/m/gone.mov", "/m/./gone.mov"},
                     {{"/m/./gone.mov", {1, 9}}}, {"/m/gone.mov"}},
        IdentityCase{"NeitherExists", {}, {"/m/a.mov", "/m/x/../a.mov", "/m/A.mov"}, {},
                     {"/m/a.mov", "/m/A.mov"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A call asks the file system about each candidate at most once, and about a
// listed job only to confirm a match found through the identity it had when
// it was taken in: a file renamed since then is not mistaken for it.
TEST(Intake, AsksAboutCandidatesNotAboutTheWholeList) {
    Harness h;
    h.files.identities = {{"/m/a.mov", {1, 1}}, {"/m/b.mov", {1, 2}}};
    h.add({"/m/a.mov", "/m/b.mov", "/m/c.txt"});
    EXPECT_EQ(h.files.identityCalls, 2);
    h.files.identities = {{"/m/a.mov", {1, 3}}, {"/m/b.mov", {1, 2}}, {"/m/c.mov", {1, 1}}};  // a renamed c, a new a
    h.add({"/m/c.mov", "/m/a.mov"});
    EXPECT_EQ(h.files.identityCalls, 4);  // c, and job a to confirm; a is a listed name as it stands
    h.add({"/m/d.mov"});
    EXPECT_EQ(h.files.identityCalls, 5);
    EXPECT_EQ(h.sources(), (std::vector<std::string>{"/m/a.mov", "/m/b.mov", "/m/c.mov", "/m/d.mov"}));
}

// The summary counts what it names: no job is "READY", so it counts the ended ones.
TEST(Intake, RefusesFilesOfJobsInAnyState) {
    Harness h;
    h.add({"/m/a.mov", "/m/b.mov"});
    h.delegate->jobs()->at(0)->setState(JobState::Complete);
    h.delegate->jobs()->at(1)->setState(JobState::NotConverted);
    h.add({"/m/a.mov", "/m/b.mov"});
    EXPECT_EQ(h.sources().size(), 2u);
    EXPECT_EQ(h.view->summary, "Finished: 1 converted, 1 not converted.");
    EXPECT_FALSE(h.view->convertAllEnabled);
    EXPECT_EQ(h.states(), (std::vector<JobState>{JobState::Complete, JobState::NotConverted}));
}

// Movies that arrive during a batch join it: the queue converts them in
// turn, the batch keeps its summary and button, and its end counts them.
TEST(Intake, DuringABatchNewJobsJoinIt) {
    Harness h;
    h.add({"/m/a.mov"});
    h.delegate->convertAll();
    h.view->log.clear();
    h.add({"/m/b.mov", "/m/c.txt", "/m/a.mov"});
    EXPECT_EQ(h.sources(), (std::vector<std::string>{"/m/a.mov", "/m/b.mov"}));
    EXPECT_EQ(h.view->log, std::vector<std::string>{"reload"});
    h.media.sessions[0]->finish(ExportStatus::Completed);
    h.queue.drain();
    ASSERT_EQ(h.media.sessions.size(), 2u);
    EXPECT_EQ(h.media.sessions[1]->outputURL.path(), "/m/MP4 Converted/b.mp4");
    h.media.sessions[1]->finish(ExportStatus::Completed);
    h.queue.drain();
    EXPECT_EQ(h.view->summary, "Finished: 2 converted, 0 not converted.");
}

}  // namespace
}  // namespace tavrelin::test
