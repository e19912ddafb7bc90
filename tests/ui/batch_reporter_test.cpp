// What the window tells the desktop about a batch, decided without a bus:
// when it notifies, what the notification offers, and the launcher's course.
#include <gtest/gtest.h>

#include <QWidget>

#include "tests/ui/ui_harness.h"
#include "ui/desktop_notifier.h"
#include "ui/launcher_progress.h"

namespace tavrelin::test {
namespace {

// Keeps each summary and its action at the same index.
class RecordingNotifier final : public Notifier {
public:
    void notify(const QString& summary, std::function<void()> openOutput) override {
        summaries.push_back(summary);
        actions.push_back(std::move(openOutput));
    }
    QStringList summaries;
    std::vector<std::function<void()>> actions;
};

// Logs each update as "fraction/remaining", e.g. "0/1" at the start and "1/0" at the end, and
// "clear" when it is cleared.
class RecordingLauncher final : public ProgressPublisher {
public:
    void showProgress(double fraction, long remaining) override {
        log.push_back(QString("%1/%2").arg(fraction).arg(remaining));
    }
    void clearProgress() override { log.push_back("clear"); }
    QStringList log;
};

TEST(BatchReporter, NotifiesOnlyWhenTheWindowIsNotActive) {
    struct Case {
        const char* what;
        bool windowActive;
        bool fails;
        int notifications;
        bool withAction;
    };
    // A notification goes out only when the window is inactive. It carries an action only when a
    // job converted.
    const Case cases[] = {
        {"active window", true, false, 0, false},
        {"inactive, a job converted", false, false, 1, true},
        {"inactive, nothing converted", false, true, 1, false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        RecordingNotifier notifier;
        RecordingLauncher launcher;
        WindowHarness harness(nullptr, nullptr, {&notifier, &launcher, nullptr});
        QWidget other;
        other.show();
        // Activating the other widget makes the harness window inactive for the inactive cases.
        QApplication::setActiveWindow(each.windowActive ? static_cast<QWidget*>(harness.window) : &other);
        ASSERT_EQ(harness.window->isActiveWindow(), each.windowActive);
        // A refused source gets no session, so the batch ends with nothing converted and nothing
        // to finish.
        if (each.fails) harness.media.refused.insert("/m/a.mov");
        harness.add({"/m/a.mov"});
        harness.delegate->convertAll();
        if (!each.fails) harness.media.sessions.at(0)->finish(ExportStatus::Completed);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !harness.delegate->converting(); }, WaitLimitMs));

        // At least the start, the end and the clear.
        ASSERT_GE(launcher.log.size(), 3);
        EXPECT_EQ(launcher.log.first(), "0/1");
        EXPECT_EQ(launcher.log.mid(launcher.log.size() - 2), (QStringList{"1/0", "clear"}));
        ASSERT_EQ(notifier.summaries.size(), each.notifications);
        if (each.notifications == 0) continue;
        EXPECT_EQ(notifier.summaries[0], harness.summaryText());
        // An empty std::function means no "open output" action is offered.
        EXPECT_EQ(static_cast<bool>(notifier.actions[0]), each.withAction);
        if (!each.withAction) continue;
        notifier.actions[0]();
        // The action reveals the output folder beside the source.
        EXPECT_EQ(harness.revealer.revealed, std::vector<std::string>{"/m/MP4 Converted/"});
    }
}

// A job taken out of the list during the batch counts no more: the batch
// still ends at the whole of the launcher's progress.
TEST(BatchReporter, FollowsTheListAsJobsLeaveIt) {
    RecordingLauncher launcher;
    WindowHarness harness(nullptr, nullptr, {nullptr, &launcher, nullptr});
    harness.add({"/m/a.mov", "/m/b.mov", "/m/c.mov"});
    harness.delegate->convertAll();
    // Takes c.mov (index 2) out of the list while a.mov converts.
    harness.delegate->removeJobs({2});
    harness.media.sessions.at(0)->finish(ExportStatus::Completed);
    // After a.mov, only b.mov is left to start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.media.sessions.size() == 2; }, WaitLimitMs));
    harness.media.sessions.at(1)->finish(ExportStatus::Completed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !harness.delegate->converting(); }, WaitLimitMs));
    // The first update still counts three jobs, since it came before the removal.
    EXPECT_EQ(launcher.log.first(), "0/3");
    EXPECT_EQ(launcher.log.mid(launcher.log.size() - 2), (QStringList{"1/0", "clear"}));
}

TEST(BatchReporter, AWindowClosedDuringABatchClearsTheLauncher) {
    RecordingLauncher launcher;
    {
        WindowHarness harness(nullptr, nullptr, {nullptr, &launcher, nullptr});
        harness.add({"/m/a.mov"});
        harness.delegate->convertAll();
        ASSERT_TRUE(harness.delegate->converting());
    }
    // Destroying the harness mid-batch still clears the launcher after its first update.
    EXPECT_EQ(launcher.log, (QStringList{"0/1", "clear"}));
}

TEST(BatchReporter, TheActionOutlivingTheWindowDoesNothing) {
    RecordingNotifier notifier;
    auto harness = std::make_unique<WindowHarness>(nullptr, nullptr, DesktopServices{&notifier, nullptr, nullptr});
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    harness->add({"/m/a.mov"});
    harness->delegate->convertAll();
    harness->media.sessions.at(0)->finish(ExportStatus::Completed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !harness->delegate->converting(); }, WaitLimitMs));
    ASSERT_EQ(notifier.actions.size(), 1u);
    harness.reset();
    // The window is destroyed, but the notifier still holds the action. Calling it must be
    // harmless.
    notifier.actions[0]();  // must not touch the window that is gone
}

}  // namespace
}  // namespace tavrelin::test
