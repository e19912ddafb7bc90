#include <gtest/gtest.h>

#include "core/fakes.h"

namespace tavrelin::test {
namespace {

// Interrupted recordings converted without their cut last fragment: the
// detail says how long it was (whole seconds, at least 1) or that it was a
// few seconds, the job keeps what the export said, and the summary counts them.
TEST(RecoveredRecording, DetailAndSummarySayWhatWasLeftOut) {
    Harness h;
    h.add({"/t/cut.mov", "/t/cut_header.mov", "/t/short.mov", "/t/whole.mov", "/t/refused.mov"});
    h.media.noMP4.insert("/t/refused.mov");
    const std::optional<double> lost[] = {1.6, std::nullopt, 0.2};
    h.delegate->convertAll();
    for (std::size_t i = 0; h.delegate->converting(); ++i) {
        auto& session = *h.media.sessions.back();
        if (i < 3) {
            session.recovered = true;
            session.lostSeconds = lost[i];
        }
        session.finish(ExportStatus::Completed);
        h.queue.drain();
    }
    auto recovered = [](const char* lostText) {
        return std::string("Recovered from an interrupted recording: the incomplete last fragment (") + lostText +
               ") was left out; recorded date, location metadata and file dates preserved.";
    };
    EXPECT_EQ(h.detail(0), recovered("about 2 s"));
    EXPECT_EQ(h.detail(1), recovered("a few seconds"));
    EXPECT_EQ(h.detail(2), recovered("about 1 s"));
    EXPECT_EQ(h.detail(3), texts::DetailComplete);
    const auto& jobs = *h.delegate->jobs();
    ASSERT_TRUE(jobs[0]->recovery());
    EXPECT_EQ(jobs[0]->recovery()->lostSeconds, 1.6);
    EXPECT_FALSE(jobs[3]->recovery());
    EXPECT_EQ(h.view->summary, "Finished: 4 converted (3 recovered from an interrupted recording), 1 not converted.");
}

}  // namespace
}  // namespace tavrelin::test
