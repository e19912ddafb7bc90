#include <gtest/gtest.h>

#include "core/fakes.h"

namespace tavrelin::test {
namespace {

// Interrupted recordings converted without their cut last fragment: the
// detail says how long it was (to a tenth of a second below 10 s, at least
// 0.1, in whole seconds above) or, when nothing tells, that it was a few
// seconds; the job keeps what the export said, and the summary counts them.
TEST(RecoveredRecording, DetailAndSummarySayWhatWasLeftOut) {
    struct Case {
        std::optional<double> lost;
        const char* said;
    };
    const Case cases[] = {{1.6, "about 1.6 s"},  {std::nullopt, "a few seconds"}, {0.29, "about 0.3 s"},
                          {0.5, "about 0.5 s"},  {0.02, "about 0.1 s"},          {9.94, "about 9.9 s"},
                          {9.96, "about 10 s"},  {12.4, "about 12 s"}};
    const std::size_t cut = std::size(cases);
    Harness h;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < cut; ++i) files.push_back("/t/cut" + std::to_string(i) + ".mov");
    files.push_back("/t/whole.mov");
    files.push_back("/t/refused.mov");
    h.add(files);
    h.media.noMP4.insert("/t/refused.mov");
    h.delegate->convertAll();
    for (std::size_t i = 0; h.delegate->converting(); ++i) {
        auto& session = *h.media.sessions.back();
        if (i < cut) {
            session.recovered = true;
            session.lostSeconds = cases[i].lost;
        }
        session.finish(ExportStatus::Completed);
        h.queue.drain();
    }
    auto recovered = [](const char* lostText) {
        return std::string("Recovered from an interrupted recording: the incomplete last fragment (") + lostText +
               ") was left out; recorded date, location metadata and file dates preserved.";
    };
    for (std::size_t i = 0; i < cut; ++i) EXPECT_EQ(h.detail(i), recovered(cases[i].said)) << "case " << i;
    EXPECT_EQ(h.detail(cut), texts::DetailComplete);
    const auto& jobs = *h.delegate->jobs();
    ASSERT_TRUE(jobs[0]->recovery());
    EXPECT_EQ(jobs[0]->recovery()->lostSeconds, 1.6);
    EXPECT_FALSE(jobs[cut]->recovery());
    EXPECT_EQ(h.view->summary, "Finished: 9 converted (8 recovered from an interrupted recording), 1 not converted.");
}

// A rebuilt recording says what could not be read in the same words as a
// recovered one.
TEST(RebuiltRecording, DetailSaysWhatWasLostAsARecoveryDoes) {
    struct Case {
        double lost;
        const char* said;
    };
    const Case cases[] = {{0.29, "; about 0.3 s that could not be read was lost"},
                          {0.02, "; about 0.1 s that could not be read was lost"},
                          {12.4, "; about 12 s that could not be read was lost"},
                          {0, "; nothing was lost"}};
    Harness h;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < std::size(cases); ++i) files.push_back("/t/crashed" + std::to_string(i) + ".mov");
    h.add(files);
    h.delegate->convertAll();
    for (std::size_t i = 0; h.delegate->converting(); ++i) {
        auto& session = *h.media.sessions.back();
        session.rebuiltWith = "ref.mov";
        session.lostSeconds = cases[i].lost;
        session.finish(ExportStatus::Completed);
        h.queue.drain();
    }
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(h.detail(i), std::string("Rebuilt from an interrupted recording with the help of ref.mov: about 12 s "
                                           "of video and sound") +
                                   cases[i].said + ".")
            << "case " << i;
}

}  // namespace
}  // namespace tavrelin::test
