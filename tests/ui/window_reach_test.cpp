// The batch at a glance, the choosers' folder, contrast in the window's
// palette, and what assistive technology reads.
#include <gtest/gtest.h>

#include <cmath>

#include <QAccessible>
#include <QCheckBox>
#include <QFileDialog>
#include <QMenu>
#include <QProgressBar>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include "core/texts.h"
#include "tests/ui/ui_harness.h"
#include "ui/batch_reporter.h"
#include "ui/file_chooser.h"
#include "ui/palette.h"

namespace tavrelin::test {
namespace {

// The text of the window's QLabel named `name`.
QString textOf(const WindowHarness& h, const char* name) { return h.window->findChild<QLabel*>(name)->text(); }

// Completes the newest export, then waits until the batch ends or the next job's session has
// started.
void finishRunning(WindowHarness& h) {
    const std::size_t started = h.media.sessions.size();
    h.media.sessions.back()->finish(ExportStatus::Completed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.delegate->converting() || h.media.sessions.size() > started; },
                                WaitLimitMs));
}

// "N of M", the bar by the batch's bytes and the time left, only while a
// batch runs.
TEST(BatchAtAGlance, CountsTheJobsFillsTheBarAndSaysTheTimeLeft) {
    WindowHarness h;
    h.add({"/t/a.mov", "/t/b.mov", "/t/c.mov"});
    QWidget* strip = h.batchStrip();
    auto* bar = h.window->findChild<QProgressBar*>("batchBar");
    EXPECT_TRUE(strip->isHidden());
    QTest::mouseClick(h.convertButton(), Qt::LeftButton);
    EXPECT_FALSE(strip->isHidden());
    // Right after the click, the strip shows the first job of three, no estimate yet and an empty
    // bar.
    EXPECT_EQ(textOf(h, "batchCount"), "1 of 3");
    EXPECT_EQ(textOf(h, "timeLeft"), "Estimating time left\u2026");
    EXPECT_EQ(bar->value(), 0);
    finishRunning(h);
    ASSERT_TRUE(QTest::qWaitFor([&] { return textOf(h, "batchCount") == "2 of 3"; }, WaitLimitMs));
    // The fake sources have no readable size, so each weighs the same: one done of three is a
    // third of the bar's maximum.
    EXPECT_EQ(bar->value(), bar->maximum() / 3) << "unreadable sources weigh alike";
    h.add({"/t/d.mov"});
    // A file added mid-batch raises the total at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return textOf(h, "batchCount") == "2 of 4"; }, WaitLimitMs));

    auto* reporter = h.window->findChild<BatchReporter*>();
    for (const auto& [seconds, said] : {std::pair{30.0, "Less than a minute left"}, {150.0, "About 3 min left"}}) {
        // Feeds the reporter's signal directly to test the wording: 30 s left reads as under a
        // minute, and 150 s, two and a half minutes, reads as about 3.
        emit reporter->progressed(0.5, 2, 4, seconds);
        EXPECT_EQ(textOf(h, "timeLeft"), said);
    }
    while (h.delegate->converting()) finishRunning(h);
    EXPECT_TRUE(strip->isHidden());
}

// The table keeps the converting row in view until the user scrolls it away.
TEST(BatchAtAGlance, TheRunningRowStaysInViewUnlessTheUserScrolledAway) {
    WindowHarness h;
    std::vector<std::string> paths;
    // Forty rows, more than the table shows at once, so following the running row needs scrolling.
    for (int i = 0; i < 40; ++i) paths.push_back("/t/" + std::to_string(100 + i) + ".mov");
    h.add(paths);
    QTableView* table = h.table();
    const auto inView = [&](int row) {
        return table->viewport()->rect().contains(table->visualRect(h.model().index(row, 0)));
    };
    h.delegate->convertAll();
    for (int i = 0; i < 25; ++i) finishRunning(h);
    // After 25 jobs are done, row 25 is the one converting.
    EXPECT_TRUE(inView(25));
    table->verticalScrollBar()->setValue(0);
    finishRunning(h);
    // Row 26 started while the user had scrolled to the top, and the view was not moved.
    EXPECT_EQ(table->verticalScrollBar()->value(), 0) << "the user's scrolling is left alone";
    // Scrolling the running row back into view lets the table follow it again: ten more jobs
    // later, row 36 is running and shown.
    table->scrollTo(h.model().index(26, 0));  // back to the running row
    for (int i = 0; i < 10; ++i) finishRunning(h);
    EXPECT_TRUE(inView(36));
}

// Both choosers open where the user last chose from, also in a later run.
TEST(Choosers, StartInTheLastFolderChosen) {
    QTemporaryDir first;
    QTemporaryDir second;
    ASSERT_TRUE(first.isValid() && second.isValid());
    // Stores `first` as the remembered folder before any chooser opens, as a previous run would
    // have.
    QSettings(QStringLiteral("tavrelin"), QStringLiteral("tavrelin")).setValue("lastChosenFolder", first.path());
    QString shownIn;
    // Answers the modal dialog once it is up: notes its folder and chooses `answer`.
    const auto answerWith = [&shownIn](const QString& answer) {
        // The dialog blocks in its own event loop, so a timer with no parent polls every 10 ms.
        // When the dialog is up, it records the folder shown, chooses `answer`, accepts and
        // deletes itself.
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [poll, answer, &shownIn] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            shownIn = dialog->directory().absolutePath();
            dialog->selectFile(answer);
            static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
            poll->deleteLater();
        });
        poll->start(10);
    };
    DialogFileChooser chooser;
    answerWith(second.path());
    const auto folder = chooser.chooseFolder(nullptr);
    ASSERT_TRUE(folder);
    // The folder dialog opened where the settings pointed.
    EXPECT_EQ(shownIn, QDir(first.path()).absolutePath());
    answerWith(QStringLiteral("x.mov"));
    chooser.chooseFiles(nullptr);
    // Choosing `second` made it the remembered folder, so the files dialog opens there.
    EXPECT_EQ(shownIn, QDir(second.path()).absolutePath());
}

double luminance(QColor c) {
    // Relative luminance as in WCAG: each sRGB channel is made linear, then weighted. White gives
    // 1, black 0.
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// A colour with alpha as it shows over `background`.
QColor over(QColor c, QColor background) {
    // Blends each channel by alpha, c × a + background × (1 − a). An opaque colour, with a = 1,
    // comes back unchanged.
    const double a = c.alphaF();
    return QColor::fromRgbF(c.redF() * a + background.redF() * (1 - a), c.greenF() * a + background.greenF() * (1 - a),
                            c.blueF() * a + background.blueF() * (1 - a));
}

double contrast(QColor foreground, QColor background) {
    const double a = luminance(over(foreground, background));
    const double b = luminance(background);
    // WCAG contrast ratio, lighter over darker, each plus 0.05. Black on white gives 1.05 / 0.05 =
    // 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// Text at least 4.5 : 1 against what is behind it, control edges at least 3 : 1.
TEST(Contrast, TextAndControlsStandOutInTheWindowsPalette) {
    WindowHarness h;
    const QPalette p = windowPalette();
    // The selection colour may carry alpha, so it is blended over the table's grey first.
    const QColor behindSelection = over(p.color(QPalette::Highlight), tableGrey());
    const struct {
        const char* what;
        QColor text, background;
    } texts[] = {
        {"label", labelColor(), windowGrey()},
        {"secondary label", secondaryLabelColor(), windowGrey()},
        {"orange title", orange(), windowGrey()},
        {"cell", labelColor(), tableGrey()},
        {"refused name", systemRedColor(), tableGrey()},
        {"notice", systemRedColor(), windowGrey()},
        {"COMPLETE", systemGreenColor(), tableGrey()},
        {"state", orange(), tableGrey()},
        {"selected cell", p.color(QPalette::HighlightedText), behindSelection},
        {"button title", p.color(QPalette::ButtonText), p.color(QPalette::Button)},
        {"orange button title", orange(), p.color(QPalette::Button)},
        {"tooltip", p.color(QPalette::ToolTipText), p.color(QPalette::ToolTipBase)},
        {"link", p.color(QPalette::Link), windowGrey()},
    };
    for (const auto& each : texts) EXPECT_GE(contrast(each.text, each.background), 4.5) << each.what;
    EXPECT_GE(contrast(controlEdgeColor(), windowGrey()), 3.0);

    // What is drawn: the unchecked box and a button show an edge of that contrast.
    for (QWidget* control : std::vector<QWidget*>{h.pcmAsFlacBox(), h.clearButton()}) {
        SCOPED_TRACE(control->objectName().toStdString());
        // Unchecked, the box shows its edge and not a filled mark, so the edge is what gets
        // measured.
        if (auto* box = qobject_cast<QCheckBox*>(control)) box->setChecked(false);
        const QImage image = control->grab().toImage();
        double best = 0;
        // Scans the leftmost 24 pixel columns of the rendered control and keeps the pixel with the
        // best contrast against the window grey.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < std::min(image.width(), 24); ++x)
                best = std::max(best, contrast(image.pixelColor(x, y), windowGrey()));
        EXPECT_GE(best, 3.0);
    }
    // Menus, dialogs and tooltips take the same palette.
    QMenu menu;
    // A menu made on its own, outside the window, still takes the window's colours.
    EXPECT_EQ(menu.palette().color(QPalette::Window), windowGrey());
    EXPECT_EQ(menu.palette().color(QPalette::WindowText), labelColor());
    EXPECT_EQ(QApplication::palette().color(QPalette::ToolTipBase), p.color(QPalette::ToolTipBase));
}

TEST(Accessibility, WindowRowsHeadersAndProgressAreNamed) {
    WindowHarness h;
    h.add({"/t/a.mov", "/t/b.mov"});
    h.delegate->jobs()->at(1)->setState(JobState::NotConverted);
    h.delegate->jobs()->at(1)->setDetail(std::string(texts::DetailOutputExists));
    // The job was changed behind the model, so the table is reloaded before the accessible cells
    // are read.
    h.window->viewEffects()->reloadTable();

    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(h.window);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), "Tavrelin \u2014 Lossless");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(h.window->findChild<QLabel*>("iconView"))->text(QAccessible::Name),
              "Tavrelin");

    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(h.table());
    ASSERT_NE(table, nullptr);
    QAccessibleTableInterface* cells = table->tableInterface();
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->columnDescription(0), "Name");
    EXPECT_EQ(cells->columnDescription(1), "Status");
    QAccessibleInterface* name = cells->cellAt(1, 0);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(QAccessible::Name), "b.mov");
    // The description reads the state, then the name, then the detail.
    EXPECT_EQ(name->text(QAccessible::Description), "NOT CONVERTED, b.mov, An MP4 with this filename already exists.");

    h.delegate->convertAll();
    const QString running = h.cell(0, 1, Qt::AccessibleDescriptionRole).toString();
    // A running row reads the state, name, folder and percent done.
    EXPECT_EQ(running, "CONVERTING, a.mov, /t, 0%");
    auto* bar = h.window->findChild<QProgressBar*>("batchBar");
    QAccessibleInterface* progress = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->text(QAccessible::Name), "Batch progress");
    ASSERT_NE(progress->valueInterface(), nullptr);
    EXPECT_EQ(progress->valueInterface()->currentValue().toInt(), 0);
    // The bar reports its value and range to assistive technology on the same scale it draws.
    EXPECT_EQ(progress->valueInterface()->maximumValue().toInt(), bar->maximum());
    h.media.sessions.back()->finish(ExportStatus::Completed);
    // The batch is let finish so the export does not outlive the harness.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.delegate->converting(); }, WaitLimitMs));
}

}  // namespace
}  // namespace tavrelin::test
