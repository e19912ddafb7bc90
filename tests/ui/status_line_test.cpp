// The summary line counts what it names from the job list, and "Convert all"
// is enabled exactly when a job is "READY", through every way the list changes.
#include <gtest/gtest.h>

#include <functional>

#include <QCheckBox>
#include <QSettings>

#include "core/texts.h"
#include "tests/ui/ui_harness.h"

namespace tavrelin::test {
namespace {

// Adds each comparison's bool, 0 or 1, so the result is how many listed jobs are in `state`; an
// empty list gives 0.
int jobsIn(const WindowHarness& h, JobState state) {
    int count = 0;
    for (const auto& job : *h.delegate->jobs()) count += job->state() == state;
    return count;
}

// Ends the newest fake export with `status`, adding an error only for Failed, then waits until the
// controller has reacted, so the next check sees settled state.
void finishRunning(WindowHarness& h, ExportStatus status) {
    // The session count before finishing: a larger count later means the controller has started
    // the next job's export.
    const std::size_t ended = h.media.sessions.size();
    h.media.sessions.back()->finish(status, status == ExportStatus::Failed
                                                ? std::optional<Error>(Error{MediaErrorDomain, 1, "No room left."})
                                                : std::nullopt);
    // Waits for whichever comes first, the batch ending or the next job's session appearing. A
    // failed ASSERT only returns from this helper, so the calling step's own checks still run and
    // report.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.delegate->converting() || h.media.sessions.size() > ended; },
                                WaitLimitMs));
}

TEST(StatusLine, CountsWhatItNamesInEveryState) {
    // Clears the settings stored under this name, so what an earlier test or run left there cannot
    // change the window this test starts from.
    QSettings(QStringLiteral("tavrelin"), QStringLiteral("tavrelin")).clear();
    WindowHarness h;
    // Marks /t/pcm.mov in the fake media; the step that adds it expects it to end not converted
    // until the PCM-as-FLAC box is ticked.
    h.media.pcmOnly.insert("/t/pcm.mov");
    // A folder the fake files know but that holds nothing. It is taken twice: once with jobs
    // listed, leaving the summary alone, and once after Clear, giving the "No MOV files were
    // found" line.
    h.files.folders.insert("/empty");
    // One row of the walk: a label for the trace, the action, and the summary and "READY" count
    // expected after it.
    struct Step {
        const char* what;
        std::function<void()> act;
        QString summary;
        int ready;  // the jobs "READY" after the step; "Convert all" is enabled with any
    };
    // Indices follow the list. After b is removed it is a, c; the batch completes a and fails c.
    // Adding d and e gives a, c, d, e, so removeJobs({2, 3}) takes d and e. retryJobs({1}) makes
    // the failed c ready again.
    const Step steps[] = {
        {"start", [] {}, "Choose MOV files or a folder to begin.", 0},
        {"three taken in", [&] { h.add({"/t/a.mov", "/t/b.mov", "/t/c.mov"}); },
         "3 MOV files ready for lossless remuxing.", 3},
        {"one removed", [&] { h.delegate->removeJobs({1}); }, "2 MOV files ready for lossless remuxing.", 2},
        {"a batch: one converted, one failed",
         [&] {
             // The summary switches to the converting text on the click, before any export
             // finishes.
             QTest::mouseClick(h.convertButton(), Qt::LeftButton);
             EXPECT_EQ(h.summaryText(), QString::fromUtf8(texts::SummaryConverting));
             finishRunning(h, ExportStatus::Completed);
             // The first call completes a and waits for c's session; this one fails c and waits
             // for the batch to end.
             finishRunning(h, ExportStatus::Failed);
         },
         "Finished: 1 converted, 1 not converted.", 0},
        {"one more taken in", [&] { h.add({"/t/d.mov"}); }, "1 MOV file ready for lossless remuxing.", 1},
        {"a listed file handed again", [&] { h.add({"/t/a.mov", "/t/d.mov"}); },
         "1 MOV file ready for lossless remuxing.", 1},
        {"a folder with no movie", [&] { h.window->actions().takeFolder(FileURL("/empty/")); },
         "1 MOV file ready for lossless remuxing.", 1},
        {"a batch stopped",
         [&] {
             h.add({"/t/e.mov"});
             QTest::mouseClick(h.convertButton(), Qt::LeftButton);
             // Stopping marks the batch before the running export reports Cancelled. The summary
             // then counts d, cancelled, and e, never started, as the 2 left.
             h.delegate->stopConverting();
             finishRunning(h, ExportStatus::Cancelled);
         },
         "Stopped: 1 converted, 1 not converted, 2 left.", 2},
        {"the stopped ones removed", [&] { h.delegate->removeJobs({2, 3}); },
         "Finished: 1 converted, 1 not converted.", 0},
        {"a movie refused for its PCM sound",
         [&] {
             h.add({"/t/pcm.mov"});
             QTest::mouseClick(h.convertButton(), Qt::LeftButton);
             // No session is finished here; the test only waits for the batch to end by itself,
             // the movie refused for its sound.
             ASSERT_TRUE(QTest::qWaitFor([&] { return !h.delegate->converting(); }, WaitLimitMs));
         },
         "Finished: 1 converted, 2 not converted.", 0},
        {"the box ticked", [&] { QTest::mouseClick(h.pcmAsFlacBox(), Qt::LeftButton); },
         "1 MOV file ready for lossless remuxing.", 1},
        {"the box unticked", [&] { QTest::mouseClick(h.pcmAsFlacBox(), Qt::LeftButton); },
         "Finished: 1 converted, 2 not converted.", 0},
        {"the failed one tried again", [&] { h.delegate->retryJobs({1}); },
         "1 MOV file ready for lossless remuxing.", 1},
        {"cleared", [&] { h.clearButton()->click(); }, "Choose MOV files or a folder to begin.", 0},
        {"nothing found in an empty list", [&] { h.window->actions().takeFolder(FileURL("/empty/")); },
         "No MOV files were found. Subfolders are ignored.", 0},
    };
    for (const Step& step : steps) {
        // Labels any failure below with the step's name.
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(h.summaryText(), step.summary);
        EXPECT_EQ(jobsIn(h, JobState::Ready), step.ready);
        // The button must follow the "READY" count exactly: enabled with one or more, disabled
        // with none.
        EXPECT_EQ(h.convertButton()->isEnabled(), step.ready > 0);
    }
}

}  // namespace
}  // namespace tavrelin::test
