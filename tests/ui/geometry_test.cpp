/*
 * Checks the main window's layout in pixels: its starting and minimum size, the margins and gaps
 * around the header row, button row, job table and footer column, and how changes in size are
 * shared out. layoutAt resizes the window and lets the layout settle before reading geometries.
 * expectOffsets holds the margin and gap rules that several tests share. Other tests cover
 * shrinking below the minimum, the clamp to the minimum, and footer labels stopping at two lines.
 */
#include <gtest/gtest.h>

#include "tests/ui/ui_harness.h"
#include "ui/line_limited_label.h"

namespace tavrelin::test {
namespace {

// Each rectangle is the widget's geometry in its parent's coordinates.
struct Layout {
    QRect header, buttons, table, footer;
};

Layout layoutAt(MainWindow& window, QSize size) {
    window.resize(size);
    // Without processing events the layout may not have applied the resize yet, and the old
    // geometries would be read.
    QApplication::processEvents();
    return {window.findChild<QWidget*>("headerRow")->geometry(), window.findChild<QWidget*>("buttonRow")->geometry(),
            part<QTableView>(window, "jobTable")->geometry(), window.findChild<QWidget*>("footerColumn")->geometry()};
}

// Offsets from the content's edges and between the four top-level views.
void expectOffsets(const Layout& l, QSize size) {
    const int width = size.width();
    const int height = size.height();
    // QRect's right() and bottom() are the last pixel inside, hence the +1; the header may be
    // narrower than its margins, while the buttons and footer must fill them, and the table sits 6
    // pixels wider on each side.
    EXPECT_EQ(l.header.topLeft(), QPoint(28, 25));
    EXPECT_LE(l.header.right() + 1, width - 28);
    EXPECT_EQ(l.buttons.left(), 28);
    EXPECT_EQ(l.buttons.right() + 1, width - 28);
    EXPECT_EQ(l.buttons.top(), l.header.bottom() + 1 + 22);
    EXPECT_EQ(l.table.left(), 22);
    EXPECT_EQ(l.table.right() + 1, width - 22);
    EXPECT_EQ(l.table.top(), l.buttons.bottom() + 1 + 18);
    EXPECT_EQ(l.table.bottom() + 1, l.footer.top() - 16);
    EXPECT_EQ(l.footer.left(), 28);
    EXPECT_EQ(l.footer.right() + 1, width - 28);
    EXPECT_EQ(l.footer.bottom() + 1, height - 20);
    EXPECT_GT(l.table.height(), 100);
}

TEST(Geometry, StartsAt840By620) {
    WindowHarness h;
    EXPECT_EQ(h.window->size(), QSize(840, 620));
    EXPECT_EQ(h.window->minimumSize(), QSize(720, 520));
}

TEST(Geometry, OnlyTheTableFollowsTheHeight) {
    WindowHarness h;
    for (int width : {840, 720}) {
        SCOPED_TRACE(width);
        const Layout tall = layoutAt(*h.window, {width, 900});
        const Layout large = layoutAt(*h.window, {width, 620});
        const Layout minimum = layoutAt(*h.window, {width, 520});
        for (const auto& [layout, height] : {std::pair{tall, 900}, {large, 620}, {minimum, 520}})
            expectOffsets(layout, {width, height});
        for (const Layout& other : {large, minimum}) {
            EXPECT_EQ(other.header, tall.header);
            EXPECT_EQ(other.buttons, tall.buttons);
            EXPECT_EQ(other.footer.size(), tall.footer.size());
            EXPECT_EQ(other.table.top(), tall.table.top());
            EXPECT_EQ(other.table.width(), tall.table.width());
        }
        // Every extra pixel of height goes to the table: 900 minus 620 is 280, and 620 minus 520
        // is 100.
        EXPECT_EQ(tall.table.height() - large.table.height(), 280);
        EXPECT_EQ(large.table.height() - minimum.table.height(), 100);
    }
    // Narrower, the header and buttons stay where they are; the button row
    // and the table follow the width.
    const Layout wide = layoutAt(*h.window, {840, 620});
    const Layout narrow = layoutAt(*h.window, {720, 620});
    EXPECT_EQ(wide.header, narrow.header);
    EXPECT_EQ(wide.buttons.topLeft(), narrow.buttons.topLeft());
    // 840 minus 720 is 120, and all of it is taken from the button row and the table.
    EXPECT_EQ(wide.buttons.width() - narrow.buttons.width(), 120);
    EXPECT_EQ(wide.table.width() - narrow.table.width(), 120);
}

// Below the usual minimum (a small screen), the gaps give up to half of
// themselves, each in proportion, before the table has less than two rows.
TEST(Geometry, OnASmallScreenTheGapsGiveFirst) {
    WindowHarness h;
    // Lifting the minimum lets resize go below 720 by 520.
    h.window->setMinimumSize(1, 1);
    const Layout large = layoutAt(*h.window, {720, 620});
    // The five natural vertical gaps add up to 101.
    const int gaps = 25 + 22 + 18 + 16 + 20;
    const int rows = large.header.height() + large.buttons.height() + large.footer.height();
    const int twoRows = 2 * MainWindow::RowHeight;
    struct Case {
        int squeeze;  // what the gaps give
        int table;
    };
    // The first case keeps the table at two rows while the gaps give 40; the second has the gaps
    // give 50 and leaves the table 30 short of two rows.
    for (const Case& c : {Case{40, twoRows}, Case{gaps / 2, twoRows - 30}}) {
        SCOPED_TRACE(c.squeeze);
        const int height = rows + gaps - c.squeeze + c.table;
        const Layout small = layoutAt(*h.window, {720, height});
        // Integer division rounds what each gap gives down. With squeeze 40 the gaps become 16,
        // 14, 11, 10 and 13, so they give 37 in place of 40 and the table ends 3 pixels short.
        const auto gap = [&](int natural) { return natural - natural * c.squeeze / gaps; };
        EXPECT_EQ(small.header.top(), gap(25));
        EXPECT_EQ(small.buttons.top(), small.header.bottom() + 1 + gap(22));
        EXPECT_EQ(small.table.top(), small.buttons.bottom() + 1 + gap(18));
        EXPECT_EQ(small.footer.top(), small.table.bottom() + 1 + gap(16));
        EXPECT_EQ(small.footer.bottom() + 1, height - gap(20));
        // Each gap rounds on its own, down to a few pixels more than asked.
        EXPECT_EQ(small.table.height(), height - rows - gap(25) - gap(22) - gap(18) - gap(16) - gap(20));
        EXPECT_LE(c.table - small.table.height(), 5);
    }
}

TEST(Geometry, NeverSmallerThanTheMinimum) {
    WindowHarness h;
    // A resize below the minimum is clamped to it.
    h.window->resize(500, 300);
    EXPECT_EQ(h.window->size(), QSize(720, 520));
}

TEST(Geometry, FooterLabelsStopAtTwoLines) {
    WindowHarness h;
    auto* summary = h.window->findChild<LineLimitedLabel*>("summary");
    auto* note = h.window->findChild<LineLimitedLabel*>("note");
    QString longText;
    // Sixty words are far more than two lines hold at any width tested here.
    for (int i = 0; i < 60; ++i) longText += QStringLiteral("word%1 ").arg(i);
    summary->setText(longText);
    QApplication::processEvents();
    for (QSize size : {QSize(840, 620), QSize(720, 520)}) {
        const Layout l = layoutAt(*h.window, size);
        expectOffsets(l, size);
        const QStringList lines = summary->visibleLines(summary->width());
        ASSERT_EQ(lines.size(), 2);
        // The cut is shown by an ellipsis at the end of the second line.
        EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));
        EXPECT_LE(note->visibleLines(note->width()).size(), 2);
        // The label's height matches exactly two lines of its font, so it never grows to fit the
        // text.
        EXPECT_EQ(summary->height(), 2 * summary->fontMetrics().lineSpacing());
    }
}

}  // namespace
}  // namespace tavrelin::test
