/*
 * Checks the window's start state and look: title, empty job list, start summary, no menu bar, the
 * order and enabled state of the five buttons, label texts with their fonts and colours, button
 * styling, palette values, and table layout. It also checks that disabled buttons send nothing and
 * that adding and clearing files reach the controller. labelNamed finds a QLabel child by object
 * name for these checks.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QMenuBar>

#include "core/texts.h"
#include "tests/ui/ui_harness.h"
#include "ui/controls.h"
#include "ui/line_limited_label.h"
#include "ui/palette.h"

namespace tavrelin::test {
namespace {

QLabel* labelNamed(const MainWindow& window, const char* name) {
    // findChild gives nullptr when no label has that name, so callers assert non-null before use.
    return window.findChild<QLabel*>(QString::fromLatin1(name));
}

TEST(Startup, WindowShowsItsStartState) {
    WindowHarness h;
    ASSERT_NE(h.window, nullptr);
    EXPECT_TRUE(h.window->isVisible());
    EXPECT_EQ(h.window->windowTitle(), QString::fromUtf8("Tavrelin \u2014 Lossless"));
    ASSERT_NE(h.delegate->jobs(), nullptr);
    EXPECT_TRUE(h.delegate->jobs()->empty());
    EXPECT_EQ(h.model().rowCount(), 0);
    EXPECT_EQ(h.summaryText(), "Choose MOV files or a folder to begin.");
    EXPECT_EQ(h.window->findChildren<QMenuBar*>().size(), 0);
    EXPECT_FALSE(h.window->windowIcon().isNull());

    const std::vector<std::pair<QString, bool>> buttons{{"Choose MOV files", true},
                                                        {"Choose folder", true},
                                                        {"Convert all", false},
                                                        {"Open output folder", false},
                                                        {"Clear", true}};
    // The row must hold exactly five buttons, the ones listed above.
    const auto inRow = h.window->findChild<QWidget*>("buttonRow")->findChildren<QPushButton*>();
    ASSERT_EQ(inRow.size(), 5);
    // Starting at -1 lets the first button sit at x 0; each later one must lie further right,
    // which checks the listed order.
    int previousX = -1;
    for (const auto& [title, enabled] : buttons) {
        QPushButton* button = h.buttonTitled(title);
        ASSERT_NE(button, nullptr) << title.toStdString();
        EXPECT_EQ(button->isEnabled(), enabled) << title.toStdString();
        EXPECT_GT(button->x(), previousX) << "buttons in order";
        previousX = button->x();
    }
}

TEST(Startup, HeaderAndFooterTexts) {
    WindowHarness h;
    struct Expected {
        const char* name;
        QString text;
        int pixelSize;
        QFont::Weight weight;
        QColor color;
    };
    const std::vector<Expected> labels{
        {"overline", "LOCAL LINUX UTILITY", 10, QFont::Bold, orange()},
        {"title", QString::fromUtf8("Tavrelin \u2014 Lossless"), 30, QFont::DemiBold, orange()},
        {"tagline", "Change the container. Preserve the original video and audio streams.", 13, QFont::Normal,
         secondaryLabelColor()},
        {"summary", "Choose MOV files or a folder to begin.", 13, QFont::Medium, labelColor()},
        {"note",
         QString::fromUtf8("Passthrough only: incompatible files are rejected rather than recompressed. Output is "
                           "saved in \u201cMP4 Converted\u201d beside each source file."),
         11, QFont::Normal, secondaryLabelColor()},
    };
    // For each label, checks the text, the pixel size, the weight and the WindowText colour.
    for (const auto& e : labels) {
        QLabel* label = labelNamed(*h.window, e.name);
        ASSERT_NE(label, nullptr) << e.name;
        EXPECT_EQ(label->text(), e.text) << e.name;
        EXPECT_EQ(label->font().pixelSize(), e.pixelSize) << e.name;
        EXPECT_EQ(label->font().weight(), e.weight) << e.name;
        EXPECT_EQ(label->palette().color(QPalette::WindowText), e.color) << e.name;
    }
    for (const char* footer : {"summary", "note"})
        EXPECT_EQ(static_cast<LineLimitedLabel*>(labelNamed(*h.window, footer))->maximumNumberOfLines(), 2);

    QLabel* icon = labelNamed(*h.window, "iconView");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->size(), QSize(62, 62));
    EXPECT_FALSE(icon->pixmap().isNull());
}

TEST(Startup, ButtonsShareOneLookAndOnlyTwoAreOrange) {
    WindowHarness h;
    // Every button shares a 12 px demi-bold font and a height of at least 32.
    for (const QString title : {"Choose MOV files", "Choose folder", "Convert all", "Open output folder", "Clear"}) {
        QPushButton* button = h.buttonTitled(title);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->font().pixelSize(), 12);
        EXPECT_EQ(button->font().weight(), QFont::DemiBold);
        EXPECT_GE(button->height(), 32) << "large control size";
        // Only these two have orange text in the Active group; for the other three it must not be
        // orange.
        const bool tinted = title == "Choose MOV files" || title == "Convert all";
        EXPECT_EQ(button->palette().color(QPalette::Active, QPalette::ButtonText) == orange(), tinted)
            << title.toStdString();
    }
}

TEST(Startup, AccentColourChannels) {
    // The accent is 247, 139, 20 and fully opaque; the greys are checked only by their red
    // channel, within 0.002.
    EXPECT_EQ(orange().red(), 247);
    EXPECT_EQ(orange().green(), 139);
    EXPECT_EQ(orange().blue(), 20);
    EXPECT_EQ(orange().alpha(), 255);
    EXPECT_NEAR(windowGrey().redF(), 0.075, 0.002);
    EXPECT_NEAR(tableGrey().redF(), 0.055, 0.002);
}

TEST(Startup, TableHasNoTitlesAndFixedRows) {
    WindowHarness h;
    QTableView* table = h.table();
    EXPECT_TRUE(table->horizontalHeader()->isHidden());
    EXPECT_TRUE(table->verticalHeader()->isHidden());
    // Rows are a fixed 56 px and cannot be resized.
    EXPECT_EQ(table->verticalHeader()->defaultSectionSize(), 56);
    EXPECT_EQ(table->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    EXPECT_EQ(h.model().columnCount(), 2);
    // The status column is 150 px wide; the model has just two columns.
    EXPECT_EQ(table->horizontalHeader()->sectionSize(JobTableModel::StatusColumn), 150);
    EXPECT_EQ(table->palette().color(QPalette::Base), tableGrey());
    EXPECT_EQ(h.window->palette().color(QPalette::Window), windowGrey());
}

TEST(Startup, DisabledButtonsSendNothing) {
    WindowHarness h;
    // Both buttons start disabled, so these clicks must leave no batch, summary change or reveal
    // behind.
    QTest::mouseClick(h.convertButton(), Qt::LeftButton);
    QTest::mouseClick(h.openButton(), Qt::LeftButton);
    EXPECT_FALSE(h.delegate->converting());
    EXPECT_EQ(h.summaryText(), "Choose MOV files or a folder to begin.");
    EXPECT_TRUE(h.revealer.revealed.empty());
}

TEST(Startup, ButtonsReachTheController) {
    WindowHarness h;
    h.add({"/t/a.mov", "/t/b.mov"});
    // Adding two files enables Convert all and updates the summary; Clear then empties the model
    // and disables it again.
    EXPECT_EQ(h.summaryText(), "2 MOV files ready for lossless remuxing.");
    EXPECT_TRUE(h.convertButton()->isEnabled());
    EXPECT_EQ(h.model().rowCount(), 2);
    QTest::mouseClick(h.buttonTitled("Clear"), Qt::LeftButton);
    EXPECT_EQ(h.model().rowCount(), 0);
    EXPECT_EQ(h.summaryText(), "Choose MOV files or a folder to begin.");
    EXPECT_FALSE(h.convertButton()->isEnabled());
}

}  // namespace
}  // namespace tavrelin::test
