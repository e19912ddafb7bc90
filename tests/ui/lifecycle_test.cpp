/*
 * Checks two things. First, work posted to QtMainQueue from any thread runs later on the GUI
 * thread in posting order, and nothing posted runs once the queue is closed. Second, during a
 * threaded export the window keeps handling events, shows progress, and gets every view effect on
 * the GUI thread. ThreadCheckingView wraps the window's own ViewEffects and is set on the
 * delegate, so each effect from the controller passes its thread check before reaching the window.
 */
#include <gtest/gtest.h>

#include <QThread>
#include <QTimer>

#include "core/texts.h"
#include "tests/ui/ui_harness.h"

namespace tavrelin::test {
namespace {

// Passes each effect on to the window, noting any that arrives off the GUI thread.
class ThreadCheckingView final : public ViewEffects {
public:
    explicit ThreadCheckingView(std::shared_ptr<ViewEffects> inner) : inner_(std::move(inner)) {}
    // The comma operator runs check() first and then forwards, so an off-thread call is counted
    // but still reaches the window.
    void setSummaryText(const std::string& text) override { check(), inner_->setSummaryText(text); }
    void setConvertAllEnabled(bool enabled) override { check(), inner_->setConvertAllEnabled(enabled); }
    void setOpenOutputEnabled(bool enabled) override { check(), inner_->setOpenOutputEnabled(enabled); }
    void reloadTable() override { check(), inner_->reloadTable(); }
    // Atomic because check() may increment it from a worker thread while the test reads it on the
    // GUI thread.
    std::atomic<int> offThread = 0;

private:
    void check() {
        if (QThread::currentThread() != QApplication::instance()->thread()) ++offThread;
    }
    std::shared_ptr<ViewEffects> inner_;
};

TEST(MainQueue, WorkPostedFromAnyThreadRunsOnTheGuiThreadInOrder) {
    QtMainQueue queue;
    std::vector<int> order;
    std::vector<QThread*> threads;
    // Posts from a non-GUI thread; joining before the fourth post fixes the expected order as 0,
    // 1, 2, 3.
    std::thread poster([&] {
        for (int i = 0; i < 3; ++i)
            queue.post([&order, &threads, i] {
                order.push_back(i);
                threads.push_back(QThread::currentThread());
            });
    });
    poster.join();
    queue.post([&order] { order.push_back(3); });
    // post only queues, so nothing can have run before the event loop is spun by qWaitFor below.
    EXPECT_TRUE(order.empty()) << "queued, never run inside post";
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 4; }, WaitLimitMs));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    for (QThread* thread : threads) EXPECT_EQ(thread, QApplication::instance()->thread());
}

TEST(MainQueue, ClosedQueueDropsWork) {
    QtMainQueue queue;
    int runs = 0;
    queue.post([&runs] { ++runs; });
    queue.close();
    queue.post([&runs] { ++runs; });
    // Spins the event loop for 20 ms; runs staying 0 shows that close() also drops the item queued
    // before it.
    QTest::qWait(20);
    EXPECT_EQ(runs, 0);
}

TEST(Lifecycle, TheWindowStaysResponsiveDuringAnExport) {
    ThreadedMedia media;
    // Each export takes about 10 × 20 ms = 200 ms, long enough for the 5 ms heartbeat to fire many
    // times if the loop is free.
    media.steps = 10;
    media.stepTime = std::chrono::milliseconds(20);
    WindowHarness h(nullptr, &media);
    auto checking = std::make_shared<ThreadCheckingView>(h.window->viewEffects());
    h.delegate->setView(checking);
    h.add({"/t/a.mov", "/t/b.mov"});

    int ticks = 0;
    double progressSeen = 0;
    QTimer heartbeat;
    heartbeat.setInterval(5);
    // The timer only fires while the GUI event loop runs, so ticks measures how responsive the
    // window stays; it also records the highest progress seen in either row.
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        ++ticks;
        for (int row = 0; row < 2; ++row)
            progressSeen = qMax(progressSeen, h.cell(row, 1, JobTableModel::ProgressRole).toDouble());
    });
    heartbeat.start();

    QTest::mouseClick(h.convertButton(), Qt::LeftButton);
    EXPECT_EQ(h.summaryText(), QString::fromUtf8("Checking compatibility and remuxing without re-encoding\u2026"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.delegate->converting(); }, WaitLimitMs));

    // Ten ticks at a 5 ms interval need at least about 50 ms of event loop time during the
    // exports.
    EXPECT_GE(ticks, 10) << "the event loop kept running while the exports ran";
    EXPECT_GT(progressSeen, 0.0);
    EXPECT_EQ(h.summaryText(), "Finished: 2 converted, 0 not converted.");
    EXPECT_EQ(h.cell(0, 1).toString(), "COMPLETE");
    EXPECT_EQ(h.cell(1, 1).toString(), "COMPLETE");
    EXPECT_TRUE(h.openButton()->isEnabled());
    EXPECT_FALSE(h.model().isPollingProgress());
    EXPECT_EQ(checking->offThread, 0);
}

TEST(Lifecycle, ClosingWithoutABatchIsQuiet) {
    WindowHarness h;
    h.add({"/t/a.mov"});
    EXPECT_TRUE(h.window->close());
    EXPECT_FALSE(h.window->isVisible());
    EXPECT_TRUE(h.media.sessions.empty());
}

}  // namespace
}  // namespace tavrelin::test
