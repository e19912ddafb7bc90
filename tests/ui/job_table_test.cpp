/*
 * Checks the jobs table, meaning its model and the delegate that paints its cells, inside a full
 * window built by WindowHarness. The texts, colours, fonts and alignments are read through item
 * roles, and the painted pixels are read from images grabbed from the viewport. Most tests change
 * jobs in place through the delegate's job list and then call reloadTable, because the model keeps
 * its row count and data until that call. The pixel helpers count ink against the tableGrey
 * background. The threaded tests run a real export in ThreadedMedia and end with app->shutdown.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QPainter>
#include <QScrollBar>

#include "core/texts.h"
#include "tests/ui/ui_harness.h"
#include "ui/controls.h"
#include "ui/job_cell_delegate.h"
#include "ui/palette.h"

namespace tavrelin::test {
namespace {

// Edits a job in place without telling the model, so callers must reload the table afterwards.
// With no detail the job gets a null shared pointer; any given string is passed through as text,
// even an empty one.
void setJob(WindowHarness& h, std::size_t row, JobState state, std::optional<std::string> detail) {
    auto job = h.delegate->jobs()->at(row);
    job->setState(state);
    if (detail)
        job->setDetail(*detail);
    else
        job->setDetail(std::shared_ptr<const std::string>());
}

// Five jobs in four states. Rows 0 and 4 keep the state they were added with, and row 4 shows that
// an upper-case extension is kept as written.
TEST(JobTable, EachStateShowsItsTextsColoursAndFonts) {
    WindowHarness h;
    h.add({"/videos/trip/a.mov", "/videos/trip/b.mov", "/videos/trip/c.mov", "/videos/trip/d.mov", "/videos/e.MOV"});
    setJob(h, 1, JobState::Converting, std::nullopt);
    setJob(h, 2, JobState::Complete, texts::DetailComplete);
    setJob(h, 3, JobState::NotConverted, "This MOV cannot become MP4 without re-encoding.");
    setJob(h, 4, JobState::Ready, "");  // an empty detail counts as none
    // Needed because setJob changed the jobs behind the model; without it the table would still
    // show all five rows as they were first added.
    h.window->viewEffects()->reloadTable();

    struct Row {
        QString name;
        QString state;
        QColor nameColor;
        QColor stateColor;
    };
    // The second line of the name is the detail when a non-empty one is set, and the folder
    // otherwise. For example, row 4 has an empty detail, so it falls back to "/videos". Only
    // NotConverted turns the name red, and only Complete turns the state green.
    const std::vector<Row> rows{
        {"a.mov\n/videos/trip", "READY", labelColor(), orange()},
        {"b.mov\n/videos/trip", "CONVERTING", labelColor(), orange()},
        {"c.mov\nStreams, recorded date, location metadata and file dates preserved.", "COMPLETE",
         labelColor(), systemGreenColor()},
        {"d.mov\nThis MOV cannot become MP4 without re-encoding.", "NOT CONVERTED", systemRedColor(), orange()},
        {"e.MOV\n/videos", "READY", labelColor(), orange()},
    };
    // ASSERT rather than EXPECT, so the loop never asks for rows the model does not have.
    ASSERT_EQ(h.model().rowCount(), static_cast<int>(rows.size()));
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        SCOPED_TRACE(row);
        const Row& want = rows[static_cast<std::size_t>(row)];
        EXPECT_EQ(h.nameCell(row), want.name);
        // The tooltip carries the same full two-line text, so an elided cell can still be read in
        // full.
        EXPECT_EQ(h.cell(row, 0, Qt::ToolTipRole).toString(), want.name);
        EXPECT_EQ(h.cell(row, 1).toString(), want.state);
        EXPECT_EQ(h.cell(row, 0, Qt::ForegroundRole).value<QBrush>().color(), want.nameColor);
        EXPECT_EQ(h.cell(row, 1, Qt::ForegroundRole).value<QBrush>().color(), want.stateColor);
        const QFont nameFont = h.cell(row, 0, Qt::FontRole).value<QFont>();
        EXPECT_EQ(nameFont.pixelSize(), 12);
        EXPECT_EQ(nameFont.weight(), QFont::Medium);
        const QFont stateFont = h.cell(row, 1, Qt::FontRole).value<QFont>();
        EXPECT_EQ(stateFont.pixelSize(), 10);
        EXPECT_EQ(stateFont.weight(), QFont::Bold);
        EXPECT_EQ(h.cell(row, 1, Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
        // Only the horizontal bits are compared, so any vertical alignment flag in the name cell
        // does not matter.
        EXPECT_EQ(h.cell(row, 0, Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, int(Qt::AlignLeft));
    }
}

TEST(JobTable, ModelPassesTheItemModelTester) {
    WindowHarness h;
    // In Fatal mode the tester aborts on the first inconsistent signal or index during every add,
    // reload, clear and add that follows.
    QAbstractItemModelTester tester(&h.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    h.add({"/t/a.mov", "/t/b.mov"});
    h.add({"/t/c.mov"});
    setJob(h, 0, JobState::NotConverted, "reason");
    h.window->viewEffects()->reloadTable();
    // Clearing three rows and then adding one makes the tester check the remove and insert signals
    // in turn.
    h.delegate->clear();
    h.add({"/t/d.mov"});
    EXPECT_EQ(h.model().rowCount(), 1);
    // Row 1 and column 2 are past the ends of a one-row, two-column model, and the model is flat,
    // so no cell has children.
    EXPECT_FALSE(h.model().index(1, 0).isValid());
    EXPECT_FALSE(h.model().index(0, 2).isValid());
    EXPECT_EQ(h.model().rowCount(h.model().index(0, 0)), 0);
}

TEST(JobTable, RowCountChangesOnlyOnReload) {
    WindowHarness h;
    h.add({"/t/a.mov"});
    // The list grows behind the table's back: the table keeps the count it was
    // last given until the next reload, and never reads past the list's end.
    h.delegate->jobs()->push_back(std::make_shared<VideoJob>());
    EXPECT_EQ(h.model().rowCount(), 1);
    h.delegate->jobs()->clear();
    EXPECT_EQ(h.model().rowCount(), 1);
    // Row 0 still counts, but it has no job behind it, so its data is an invalid QVariant.
    EXPECT_FALSE(h.cell(0, 0).isValid());
    h.window->viewEffects()->reloadTable();
    EXPECT_EQ(h.model().rowCount(), 0);
}

QImage tableImage(MainWindow& window) {
    // Lets pending layout and paint events run, so the grab shows the table as it currently is.
    QApplication::processEvents();
    return part<QTableView>(window, "jobTable")->viewport()->grab().toImage();
}

// Compares against a fresh window holding the same single row. Any pixel left over from the long,
// failing first row would make the two images differ.
TEST(JobTable, AReusedCellShowsOnlyItsNewRow) {
    WindowHarness reused;
    reused.add({"/a/very/long/folder/name/that/goes/on/old-and-failed.mov", "/t/second.mov"});
    setJob(reused, 0, JobState::NotConverted, "A long reason that fills the second line of the cell quite well.");
    reused.window->viewEffects()->reloadTable();
    const QImage before = tableImage(*reused.window);
    reused.delegate->clear();
    reused.add({"/t/new.mov"});

    WindowHarness fresh;
    fresh.add({"/t/new.mov"});
    const QImage after = tableImage(*reused.window);
    // Guards the comparison: if clearing had no visible effect, equality with the fresh window
    // would prove nothing.
    EXPECT_NE(after, before);
    EXPECT_EQ(after, tableImage(*fresh.window));
}

TEST(JobTable, LongLinesAreShortenedInTheMiddle) {
    const QFont font = systemFont(12, QFont::Medium);
    // About 200 repeated characters make the line far wider than the 300 px limit at 12 px,
    // forcing elision.
    const QString name = QStringLiteral("beginning-") + QString(200, QLatin1Char('x')) + QStringLiteral("-end.mov");
    const QString folder = QStringLiteral("/start/") + QString(200, QLatin1Char('y')) + QStringLiteral("/last");
    const QStringList lines = JobCellDelegate::nameLines(name, folder, font, 300);
    ASSERT_EQ(lines.size(), 2);
    for (const QString& line : lines) {
        // U+2026 is the ellipsis character. Finding it in each line while the start and end of the
        // line are kept shows that the text was cut in the middle.
        EXPECT_TRUE(line.contains(QChar(0x2026))) << line.toStdString();
        EXPECT_LE(QFontMetrics(font).horizontalAdvance(line), 300);
    }
    EXPECT_TRUE(lines[0].startsWith("beginning")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith("end.mov")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("/start/")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith("/last")) << lines[1].toStdString();

    // A detail with line feeds of its own still gives two lines.
    EXPECT_EQ(JobCellDelegate::nameLines("a.mov", "first\nsecond\nthird", font, 300).size(), 2);
    // Short lines stay whole.
    EXPECT_EQ(JobCellDelegate::nameLines("a.mov", "/t", font, 300), (QStringList{"a.mov", "/t"}));
}

// Bands of pixel rows that hold any text colour, top to bottom, as
// [first row, last row].
std::vector<std::pair<int, int>> textBands(const QImage& image, QColor background) {
    std::vector<std::pair<int, int>> bands;
    bool inBand = false;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < image.width() && !ink; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // A row is ink when the summed absolute RGB difference from the background exceeds 60.
            // For example, a pixel 15 away in each channel (45 in all) still counts as background,
            // which keeps faint anti-aliasing from merging bands.
            ink = qAbs(pixel.red() - background.red()) + qAbs(pixel.green() - background.green()) +
                      qAbs(pixel.blue() - background.blue()) > 60;
        }
        // A new band opens only on an ink row after a blank one, so bands are always separated by
        // at least one blank row.
        if (ink && !inBand) bands.push_back({y, y});
        // bands.back() always exists here: an ink row either just pushed a band or continues the
        // band pushed on an earlier row.
        if (ink) bands.back().second = y;
        inBand = ink;
    }
    return bands;
}

// Paints the name cell alone through the table's own delegate into an image the size of the cell.
// The name and its detail must give exactly two bands of text.
TEST(JobTable, NameCellPaintsTwoLines) {
    WindowHarness h;
    h.add({"/t/a.mov"});
    setJob(h, 0, JobState::NotConverted, "Reason.");
    h.window->viewEffects()->reloadTable();
    QTableView* table = h.table();
    const QModelIndex name = h.model().index(0, JobTableModel::NameColumn);
    QImage image(table->visualRect(name).size(), QImage::Format_ARGB32);
    image.fill(tableGrey());
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.initFrom(table->viewport());
    option.rect = image.rect();
    // Removes the selected state, so the background stays the grey that textBands measures
    // against.
    option.state &= ~QStyle::State_Selected;
    table->itemDelegate()->paint(&painter, option, name);
    painter.end();
    const auto bands = textBands(image, tableGrey());
    ASSERT_EQ(bands.size(), 2u);
    // The two lines sit one line spacing apart, as a block centred in the row.
    const int spacing = QFontMetrics(systemFont(12, QFont::Medium)).lineSpacing();
    // The 3 px tolerance allows for different glyph tops, such as the tall R of "Reason." against
    // the lowercase a of "a.mov".
    EXPECT_NEAR(bands[1].first - bands[0].first, spacing, 3);
    const int above = bands[0].first;
    const int below = image.height() - 1 - bands[1].second;
    EXPECT_NEAR(above, below, 5);
}

// Pixels of `area` whose colour is within a small distance of `colour`, and
// those that are light and colourless (white text).
struct InkCount {
    // Pixels within distance 40 of the colour being searched for.
    int near = 0;
    // Pixels with every channel above 200 and a channel spread under 30. For example, (230, 230,
    // 235) counts, while (250, 220, 220) has a spread of 30 and does not.
    int white = 0;
};
InkCount inkIn(const QImage& image, const QRect& area, QColor colour) {
    InkCount count;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const int distance = std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                                 std::abs(pixel.blue() - colour.blue());
            if (distance < 40) ++count.near;
            const int spread = std::max({pixel.red(), pixel.green(), pixel.blue()}) -
                               std::min({pixel.red(), pixel.green(), pixel.blue()});
            if (pixel.red() > 200 && pixel.green() > 200 && pixel.blue() > 200 && spread < 30) ++count.white;
        }
    return count;
}

// A click selects a row: the row's background changes, its words keep their
// colours. Rendered through the real table, as the window shows it.
TEST(JobTable, SelectedRowKeepsItsStateColours) {
    WindowHarness h;
    h.add({"/t/done.mov", "/t/failed.mov", "/t/waiting.mov"});
    setJob(h, 0, JobState::Complete, texts::DetailComplete);
    setJob(h, 1, JobState::NotConverted, "Reason.");
    h.window->viewEffects()->reloadTable();
    // The window is shown so the table is laid out and painted at a known size, just as the user
    // would see it.
    h.window->resize(900, 500);
    h.window->show();
    QTableView* table = h.table();
    QApplication::processEvents();

    struct Expected {
        int row;
        QColor state;
        QColor name;
    };
    for (const Expected& want : {Expected{0, systemGreenColor(), labelColor()}, Expected{1, orange(), systemRedColor()},
                                 Expected{2, orange(), labelColor()}}) {
        SCOPED_TRACE(want.row);
        const QRect status = table->visualRect(h.model().index(want.row, JobTableModel::StatusColumn));
        // Clicking the centre of the status cell selects the row, as the ASSERT that follows
        // confirms.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, status.center());
        ASSERT_TRUE(table->selectionModel()->isRowSelected(want.row));
        const QImage image = table->viewport()->grab().toImage();

        const InkCount state = inkIn(image, status, want.state);
        EXPECT_GT(state.near, 10);
        // No white pixels means the state word is not redrawn in a selection text colour.
        EXPECT_EQ(state.white, 0);
        const QRect name = table->visualRect(h.model().index(want.row, JobTableModel::NameColumn));
        // Only the red name is checked for ink, because only a red name differs from the normal
        // label colour.
        if (want.name == systemRedColor()) {
            EXPECT_GT(inkIn(image, name, want.name).near, 10);
        }
        // The selection shows behind the row, not as a change of its words.
        EXPECT_NE(image.pixelColor(status.topRight() + QPoint(-2, 2)), tableGrey());
    }
}

TEST(JobTable, TenThousandRowsScrollWithoutWidgetsPerRow) {
    WindowHarness h;
    std::vector<FileURL> many;
    // The paths run from /t/clip0.mov to /t/clip9999.mov, and all of them are added in one addURLs
    // call.
    for (int i = 0; i < 10000; ++i) many.emplace_back("/t/clip" + std::to_string(i) + ".mov");
    h.delegate->addURLs(many);
    EXPECT_EQ(h.model().rowCount(), 10000);
    QTableView* table = h.table();
    table->scrollToBottom();
    QApplication::processEvents();
    EXPECT_EQ(table->verticalScrollBar()->value(), table->verticalScrollBar()->maximum());
    // The bottom pixel row of the viewport must belong to the last job, row 9999.
    EXPECT_EQ(table->rowAt(table->viewport()->height() - 1), 9999);
    // Every row has the same fixed height of 56 px, even in the middle of the table.
    EXPECT_EQ(table->rowHeight(5000), 56);
    EXPECT_EQ(table->indexWidget(h.model().index(9999, 0)), nullptr);
    // Every job has its own row, scrolled in place: none of them a widget.
    EXPECT_LT(table->findChildren<QWidget*>().size(), 20);
}

TEST(JobTable, ConvertingRowShowsTheExportsProgress) {
    ThreadedMedia media;
    media.steps = 1000;  // long enough to be looked at; cancelled at the end
    media.stepTime = std::chrono::milliseconds(5);
    WindowHarness h(nullptr, &media);
    h.add({"/t/a.mov", "/t/b.mov"});
    // Before a batch starts, no cell has progress and the model is not polling.
    EXPECT_FALSE(h.cell(0, 1, JobTableModel::ProgressRole).isValid());
    EXPECT_FALSE(h.model().isPollingProgress());
    h.delegate->convertAll();
    EXPECT_EQ(h.cell(0, 1).toString(), "CONVERTING");
    EXPECT_TRUE(h.model().isPollingProgress());
    // Waits for the progress to pass 1%, so the value read next comes from the running export.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.cell(0, 1, JobTableModel::ProgressRole).toDouble() > 0.01; }, WaitLimitMs));
    const double progress = h.cell(0, 1, JobTableModel::ProgressRole).toDouble();
    EXPECT_LE(progress, 1.0);
    // Progress appears only in the status column of the converting row; the queued row 1 has none.
    EXPECT_FALSE(h.cell(0, 0, JobTableModel::ProgressRole).isValid());
    EXPECT_FALSE(h.cell(1, 1, JobTableModel::ProgressRole).isValid());
    EXPECT_EQ(h.cell(0, 1).toString(), "CONVERTING") << "the state word stays";
    h.app->shutdown();
}

// A written output waiting to be named: its row says "finishing…" with a
// full bar while the next job runs, and it turns COMPLETE once named.
TEST(JobTable, AWrittenOutputWaitingToBeNamedSaysFinishing) {
    ThreadedMedia media;
    media.steps = 2;
    media.stepTime = std::chrono::milliseconds(5);
    // The export writes its output, but naming stays held until media.named is set.
    media.holdNaming = true;
    WindowHarness h(nullptr, &media);
    h.add({"/t/a.mov", "/t/b.mov"});
    h.delegate->convertAll();
    // With only two steps, row 1 also reaches the held naming. Waiting for it shows that row 0
    // kept saying finishing while the next job ran.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.cell(1, 0, JobTableModel::SecondLineRole).toString() ==
                                             QString::fromUtf8("finishing\u2026"); }, WaitLimitMs));
    EXPECT_EQ(h.cell(0, 0, JobTableModel::SecondLineRole).toString(), QString::fromUtf8("finishing\u2026"));
    EXPECT_EQ(h.cell(0, 1).toString(), "CONVERTING");
    // The bar shows exactly 1.0 while the written output waits to be named.
    EXPECT_EQ(h.cell(0, 1, JobTableModel::ProgressRole).toDouble(), 1.0);
    // Releasing the naming lets both held jobs finish, and the batch ends.
    media.named = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.delegate->converting(); }, WaitLimitMs));
    EXPECT_EQ(h.cell(0, 1).toString(), "COMPLETE");
    EXPECT_EQ(h.cell(1, 1).toString(), "COMPLETE");
    h.app->shutdown();
}

}  // namespace
}  // namespace tavrelin::test
