// Stopping a batch and closing the window while one runs.
#include <gtest/gtest.h>

#include <filesystem>

#include <QMessageBox>

#include "e2e/movie_factory.h"
#include "media/files/support/sparse_large_movie.h"
#include "platform/file_services.h"
#include "platform/media/media_services.h"
#include "tests/ui/ui_harness.h"

namespace tavrelin::test {
namespace {

namespace fs = std::filesystem;

// Exports that run until cancelled.
struct EndlessMedia {
    // 1,000,000 steps of 10 ms is about 2.8 hours, so each export ends only when it is cancelled.
    EndlessMedia() {
        media.steps = 1000000;
        media.stepTime = std::chrono::milliseconds(10);
    }
    ThreadedMedia media;
};

// Finds a button by its visible text; null when there is none, which the tests assert before
// clicking.
QPushButton* buttonOf(QMessageBox* box, const QString& title) {
    for (QAbstractButton* each : box->buttons())
        if (each->text() == title) return qobject_cast<QPushButton*>(each);
    return nullptr;
}

TEST(Stop, TakesTheConvertButtonsPlaceAndEndsTheBatchWithJobsLeft) {
    EndlessMedia endless;
    ThreadedMedia& media = endless.media;
    WindowHarness h(nullptr, &media);
    h.add({"/t/a.mov", "/t/b.mov", "/t/c.mov"});
    QPushButton* button = h.convertButton();
    // Lets the layout settle, so the idle geometry is the one shown.
    QApplication::processEvents();
    const QRect idlePlace = button->geometry();
    EXPECT_EQ(button->toolTip(), "Convert all (Ctrl+Return)");

    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(h.delegate->converting());
    EXPECT_EQ(button->text(), "Stop");
    EXPECT_EQ(button->toolTip(), "Stop (Esc)");
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->geometry(), idlePlace) << "same place, same size";
    EXPECT_FALSE(h.clearButton()->isEnabled()) << "Clear does nothing during a batch, so it says so";

    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.delegate->converting(); }, WaitLimitMs));
    // Stopping cancels only the running export; the jobs after it were never started.
    ASSERT_EQ(media.sessions.size(), 1u);
    EXPECT_EQ(media.sessions[0]->cancelCalls, 1);
    EXPECT_EQ(h.summaryText(), "Stopped: 0 converted, 0 not converted, 3 left.");
    EXPECT_EQ(h.nameCell(0), "a.mov\nStopped.");
    // The stopped job goes back to READY like the two never reached, so all three count as left.
    for (int row = 0; row < 3; ++row) EXPECT_EQ(h.cell(row, 1).toString(), "READY");
    EXPECT_EQ(button->text(), "Convert all");
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(h.clearButton()->isEnabled());

    // A new "Convert all" goes on with the jobs left, the stopped one first.
    media.steps = 1;
    // With one step, each export ends at once. Four sessions are the cancelled one plus three new
    // ones, with the stopped job first.
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.delegate->converting(); }, WaitLimitMs));
    EXPECT_EQ(media.sessions.size(), 4u);
    EXPECT_EQ(h.summaryText(), "Finished: 3 converted, 0 not converted.");
    // Nothing ready is left, so Convert all is disabled.
    EXPECT_FALSE(button->isEnabled());
}

// The real engine on a real movie: stopped, it leaves no output, no
// temporary and no output folder of its own.
TEST(Stop, MidExportLeavesNothingBehind) {
    TempFolder temp;
    const fs::path small = temp.path() / "scratch/small.mov";
    const fs::path large = temp.path() / "Card/large.mov";
    fs::create_directories(small.parent_path());
    fs::create_directories(large.parent_path());
    std::string why;
    ASSERT_TRUE(makeMovie(small, MovieKind::H264Aac));
    // A large movie built from the small one, so that its export lasts long enough to be stopped.
    ASSERT_TRUE(mediatests::writeSparseLargeMovie(small, large, 64, 64u << 20, why)) << why;

    WindowHarness h(&defaultFileManager(), &defaultMediaServices());
    h.add({large.string()});
    QTest::mouseClick(h.convertButton(), Qt::LeftButton);
    // The export must already exist right after the click; otherwise the second click would not
    // act as Stop.
    ASSERT_TRUE(h.delegate->currentExport()) << "the export runs";
    QTest::mouseClick(h.convertButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.delegate->converting(); }, WaitLimitMs));

    EXPECT_EQ(h.cell(0, 1).toString(), "READY");
    EXPECT_EQ(h.nameCell(0), "large.mov\nStopped.");
    // Only the source is left under Card: no output file, temporary file or output folder.
    EXPECT_EQ(listTree(temp.path() / "Card"), std::vector<std::string>{"large.mov"});
}

TEST(Close, DuringABatchAsksAndCancelKeepsConverting) {
    EndlessMedia endless;
    ThreadedMedia& media = endless.media;
    WindowHarness h(nullptr, &media);
    h.add({"/t/a.mov", "/t/b.mov"});
    h.delegate->convertAll();

    // close returns false while a batch runs and shows the question instead.
    EXPECT_FALSE(h.window->close());
    QMessageBox* question = h.quitQuestion();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), "A conversion is running. Stop it and quit?");
    ASSERT_NE(buttonOf(question, "Stop and Quit"), nullptr);
    // Asked again while it is open: still the one question.
    EXPECT_FALSE(h.window->close());
    // A second close while the question is open adds no second box.
    EXPECT_EQ(h.window->findChildren<QMessageBox*>().size(), 1);

    QTest::mouseClick(buttonOf(question, "Cancel"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.quitQuestion() == nullptr; }, WaitLimitMs));
    // A short wait lets any late effect of Cancel happen before the checks.
    QTest::qWait(30);
    EXPECT_TRUE(h.window->isVisible());
    EXPECT_TRUE(h.delegate->converting());
    EXPECT_EQ(media.sessions[0]->cancelCalls, 0);
    EXPECT_EQ(h.cell(0, 1).toString(), "CONVERTING");
}

TEST(Close, StopAndQuitStopsWaitsAndLeavesTheJobsReady) {
    EndlessMedia endless;
    ThreadedMedia& media = endless.media;
    WindowHarness h(nullptr, &media);
    h.add({"/t/a.mov", "/t/b.mov"});
    h.delegate->convertAll();
    ASSERT_EQ(media.sessions.size(), 1u);
    // What must not wait for the export (the bus name) goes before the wait.
    int waitsBeforeHook = -1;
    // Records how many waits had happened when the hook ran. Zero (checked at 433) shows that the
    // hook runs before the export is waited for.
    h.app->setBeforeShutdown([&] { waitsBeforeHook = media.sessions[0]->waitCalls; });

    // Ctrl+Q asks as closing does.
    h.window->activateWindow();
    // The shortcut only reaches an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(h.window));
    QTest::keyClick(h.window, Qt::Key_Q, Qt::ControlModifier);
    QMessageBox* question = h.quitQuestion();
    ASSERT_NE(question, nullptr);
    QTest::mouseClick(buttonOf(question, "Stop and Quit"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.window->isVisible(); }, WaitLimitMs));

    EXPECT_EQ(waitsBeforeHook, 0);
    EXPECT_EQ(media.sessions[0]->cancelCalls, 1);
    EXPECT_GE(media.sessions[0]->waitCalls, 1);
    EXPECT_EQ(media.sessions[0]->status(), ExportStatus::Cancelled);
    EXPECT_FALSE(h.delegate->converting());
    QTest::qWait(30);
    // Once stopped, the next job must not start after the window hides.
    EXPECT_EQ(media.sessions.size(), 1u) << "the next job never starts";
    EXPECT_EQ(h.delegate->jobs()->at(0)->state(), JobState::Ready);
    EXPECT_EQ(h.delegate->jobs()->at(1)->state(), JobState::Ready);
}

// At logout nobody is asked: the batch is stopped and waited for at once.
TEST(Close, TheSessionEndingStopsWithoutAsking) {
    EndlessMedia endless;
    ThreadedMedia& media = endless.media;
    WindowHarness h(nullptr, &media);
    h.add({"/t/a.mov"});
    h.delegate->convertAll();
    bool released = false;
    h.app->setBeforeShutdown([&] { released = true; });
    // endSession runs to the end synchronously, so the checks follow it directly.
    h.app->endSession();
    EXPECT_TRUE(released);
    EXPECT_EQ(h.quitQuestion(), nullptr);
    EXPECT_EQ(media.sessions[0]->cancelCalls, 1);
    EXPECT_EQ(media.sessions[0]->status(), ExportStatus::Cancelled);
    EXPECT_FALSE(h.delegate->converting());
    EXPECT_EQ(h.delegate->jobs()->at(0)->state(), JobState::Ready);
}

}  // namespace
}  // namespace tavrelin::test
