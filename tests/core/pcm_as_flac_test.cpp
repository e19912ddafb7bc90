#include <gtest/gtest.h>

#include "core/fakes.h"

namespace tavrelin::test {
namespace {

using enum JobState;

constexpr const char* WayOut = "Turn on the option.";

// One batch over a movie refused only for its integer PCM audio, one refused
// for good (say ProRes video) and an ordinary one, with the option off and on.
TEST(PcmAsFlac, TheOptionDecidesBetweenTheRefusalThatNamesItAndTheFlacDetail) {
    struct Case {
        bool option;
        std::vector<JobState> states;
        std::vector<std::string> details;
    };
    const std::string refusal = texts::DetailNeedsReencoding;
    const Case cases[] = {
        {false,
         {NotConverted, NotConverted, Complete},
         {refusal + " " + WayOut, refusal, texts::DetailComplete}},
        {true,
         {Complete, NotConverted, Complete},
         {texts::DetailCompletePcmAsFlac, refusal, texts::DetailComplete}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        Harness h;
        h.delegate->setPcmAsFlac(c.option);
        h.delegate->setPcmAsFlacWayOut(WayOut);
        h.add({"/t/pcm.mov", "/t/prores.mov", "/t/aac.mov"});
        h.media.pcmOnly.insert("/t/pcm.mov");
        h.media.noMP4.insert("/t/prores.mov");
        h.delegate->convertAll();
        while (h.delegate->converting()) {
            h.media.sessions.back()->finish(ExportStatus::Completed);
            h.queue.drain();
        }
        EXPECT_EQ(h.states(), c.states);
        for (std::size_t i = 0; i < c.details.size(); ++i) EXPECT_EQ(h.detail(i), c.details[i]) << i;
        const auto& jobs = *h.delegate->jobs();
        EXPECT_EQ(jobs[0]->pcmStoredAsFlac(), c.option);
        EXPECT_FALSE(jobs[2]->pcmStoredAsFlac());
        // Every export is told the option before it is asked what it can write.
        for (const auto& session : h.media.sessions) {
            EXPECT_EQ(session->pcmAsFlac, c.option);
            EXPECT_TRUE(session->optionSetBeforeTypes);
        }
    }
}

// A movie of sound only does not hear that its video is unchanged.
TEST(PcmAsFlac, TheDetailOfAMovieWithoutVideoSaysNothingOfVideo) {
    Harness h;
    h.delegate->setPcmAsFlac(true);
    h.add({"/t/pcm.mov", "/t/sound.mov"});
    h.media.pcmOnly = {"/t/pcm.mov", "/t/sound.mov"};
    h.media.audioOnly.insert("/t/sound.mov");
    h.delegate->convertAll();
    while (h.delegate->converting()) {
        h.media.sessions.back()->finish(ExportStatus::Completed);
        h.queue.drain();
    }
    EXPECT_EQ(h.detail(0), texts::DetailCompletePcmAsFlac);
    EXPECT_EQ(h.detail(1), texts::DetailCompletePcmAsFlacAudioOnly);
    EXPECT_EQ(std::string(texts::DetailCompletePcmAsFlacAudioOnly).find("Video"), std::string::npos);
}

// The dry run's check predicts the FLAC audio without writing anything, and
// refuses as a run would.
TEST(PcmAsFlac, CheckPredictsWhatTheExportWillStore) {
    for (bool option : {false, true}) {
        SCOPED_TRACE(option);
        Harness h;
        h.delegate->setPcmAsFlac(option);
        h.delegate->setPcmAsFlacWayOut(WayOut);
        h.add({"/t/pcm.mov", "/t/aac.mov"});
        h.media.pcmOnly.insert("/t/pcm.mov");
        const auto& jobs = *h.delegate->jobs();
        const auto pcm = h.delegate->checkJob(*jobs[0]);
        const auto aac = h.delegate->checkJob(*jobs[1]);
        if (option)
            EXPECT_EQ(pcm.failure, std::nullopt);
        else
            EXPECT_EQ(pcm.failure, std::string(texts::DetailNeedsReencoding) + " " + WayOut);
        EXPECT_EQ(pcm.pcmStoredAsFlac, option);
        EXPECT_EQ(aac.failure, std::nullopt);
        EXPECT_FALSE(aac.pcmStoredAsFlac);
        EXPECT_EQ(h.files.createCalls, 0);
        for (const auto& session : h.media.sessions) EXPECT_EQ(session->exportCalls, 0);
    }
}

}  // namespace
}  // namespace tavrelin::test

namespace tavrelin::test {
namespace {

// Turning the option on makes only the jobs refused for their PCM audio
// "READY" again; turning it off before they convert refuses them again.
// During a batch the jobs are left as they are.
TEST(PcmAsFlac, ChangingTheOptionRevivesOnlyJobsRefusedForPcm) {
    Harness h;
    h.delegate->setPcmAsFlacWayOut(WayOut);
    h.media.pcmOnly.insert("/t/pcm.mov");
    h.media.refused.insert("/t/prores.mov");
    h.add({"/t/pcm.mov", "/t/prores.mov"});
    h.delegate->convertAll();
    ASSERT_EQ(h.states(), (std::vector<JobState>{NotConverted, NotConverted}));
    const std::string refusal = std::string(texts::DetailNeedsReencoding) + " " + WayOut;

    h.delegate->changePcmAsFlac(true);
    EXPECT_EQ(h.states(), (std::vector<JobState>{Ready, NotConverted}));
    EXPECT_EQ(h.delegate->jobs()->at(0)->detail(), nullptr);
    EXPECT_EQ(h.view->summary, "1 MOV file ready for lossless remuxing.");
    EXPECT_TRUE(h.view->convertAllEnabled);
    h.delegate->changePcmAsFlac(false);
    EXPECT_EQ(h.states(), (std::vector<JobState>{NotConverted, NotConverted}));
    EXPECT_EQ(*h.delegate->jobs()->at(0)->detail(), refusal);
    EXPECT_FALSE(h.view->convertAllEnabled);

    h.delegate->changePcmAsFlac(true);
    h.delegate->convertAll();
    ASSERT_EQ(h.states()[0], Converting);
    h.delegate->changePcmAsFlac(false);  // the window does not offer it now; nothing moves
    EXPECT_EQ(h.states(), (std::vector<JobState>{Converting, NotConverted}));
    h.media.sessions.back()->finish(ExportStatus::Completed);
    h.queue.drain();
    h.delegate->changePcmAsFlac(true);
    EXPECT_EQ(h.states(), (std::vector<JobState>{Complete, NotConverted})) << "a converted job stays";
}

}  // namespace
}  // namespace tavrelin::test
