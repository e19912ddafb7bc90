// The window by keyboard: shortcuts, Return on a button, removing jobs, tab
// order, the names assistive technology reads, and the table's menu.
#include <gtest/gtest.h>

#include <algorithm>

#include <QAccessible>
#include <QCheckBox>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>

#include "core/texts.h"
#include "tests/ui/ui_harness.h"
#include "ui/save_to_choice.h"

#include <QComboBox>

namespace tavrelin::test {
namespace {

// Key clicks reach widgets only once the window is active. Because this helper returns void, a
// failing ASSERT aborts the helper but not the calling test.
void activate(QWidget* window) {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

// Source paths in list order, used to compare the list after removals.
std::vector<std::string> sources(const WindowHarness& h) {
    std::vector<std::string> out;
    for (const auto& job : *h.delegate->jobs()) out.push_back(job->source()->path());
    return out;
}

// Each case runs in a fresh window with one job, so counts such as filesAsked == 1 show the effect
// of exactly one key.
TEST(Keyboard, EachShortcutDoesWhatItsButtonDoes) {
    struct Case {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // A check run on the harness after the key is pressed.
        std::function<bool(const WindowHarness&)> done;
    };
    const Case cases[] = {
        {"Ctrl+O chooses files", Qt::Key_O, Qt::ControlModifier, [](auto& h) { return h.chooser.filesAsked == 1; }},
        {"Ctrl+Shift+O chooses a folder", Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier,
         [](auto& h) { return h.chooser.foldersAsked == 1 && h.chooser.filesAsked == 0; }},
        {"Ctrl+Return converts all", Qt::Key_Return, Qt::ControlModifier,
         [](auto& h) { return h.media.sessions.size() == 1; }},
        {"Ctrl+Enter converts all", Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier,
         [](auto& h) { return h.media.sessions.size() == 1; }},
        {"Escape outside a batch does nothing", Qt::Key_Escape, Qt::NoModifier,
         [](auto& h) { return h.media.sessions.empty() && h.window->isVisible(); }},
        {"Ctrl+Q quits", Qt::Key_Q, Qt::ControlModifier, [](auto& h) { return !h.window->isVisible(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WindowHarness h;
        // The job is there so the convert shortcut has something to convert.
        h.add({"/t/a.mov"});
        activate(h.window);
        QTest::keyClick(h.window, c.key, c.modifiers);
        EXPECT_TRUE(c.done(h));
    }
}

TEST(Keyboard, EscapeStopsTheBatch) {
    WindowHarness h;
    h.add({"/t/a.mov", "/t/b.mov"});
    activate(h.window);
    // Ctrl+Return starts the batch, opening one session for a.mov.
    QTest::keyClick(h.window, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(h.delegate->converting());
    QTest::keyClick(h.window, Qt::Key_Return, Qt::ControlModifier);  // no second batch, no stop
    EXPECT_FALSE(h.media.sessions[0]->cancelled);
    QTest::keyClick(h.window, Qt::Key_Escape);
    EXPECT_TRUE(h.media.sessions[0]->cancelled);
    // The harness session does not end on its own; finishing it as cancelled lets the delegate end
    // the batch.
    h.media.sessions[0]->finish(ExportStatus::Cancelled);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.delegate->converting(); }, WaitLimitMs));
    // Both jobs are counted as left: the stopped a.mov as well as b.mov, which never started.
    EXPECT_EQ(h.summaryText(), "Stopped: 0 converted, 0 not converted, 2 left.");
}

TEST(Keyboard, ReturnAndEnterPressTheFocusedButton) {
    // Return and Enter each run in a fresh harness, so the session and folder counts start at
    // zero.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        WindowHarness h;
        h.add({"/t/a.mov"});
        activate(h.window);
        h.convertButton()->setFocus();
        QTest::keyClick(h.convertButton(), key);
        EXPECT_EQ(h.media.sessions.size(), 1u);
        h.buttonTitled("Choose folder")->setFocus();
        QTest::keyClick(h.buttonTitled("Choose folder"), key);
        EXPECT_EQ(h.chooser.foldersAsked, 1);
    }
}

// Shift and Ctrl make a selection of several rows; Delete and BackSpace take
// it out of the list, except a job that is converting.
TEST(Keyboard, DeleteAndBackspaceRemoveTheSelectedJobs) {
    for (Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace}) {
        WindowHarness h;
        h.add({"/t/a.mov", "/t/b.mov", "/t/c.mov", "/t/d.mov", "/t/e.mov"});
        activate(h.window);
        QTableView* table = h.table();
        table->setFocus();
        const auto rowCentre = [table](int row) { return table->visualRect(table->model()->index(row, 0)).center(); };
        // A plain click on a, a Shift-click on b and a Ctrl-click on d select rows 0, 1 and 3,
        // leaving c and e.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ShiftModifier, rowCentre(1));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(3));
        QTest::keyClick(table, key);
        EXPECT_EQ(sources(h), (std::vector<std::string>{"/t/c.mov", "/t/e.mov"}));
        EXPECT_EQ(h.summaryText(), "2 MOV files ready for lossless remuxing.");

        h.delegate->convertAll();  // c converts
        // The selection now holds both the converting c and the ready e; only e can be removed.
        table->selectAll();
        QTest::keyClick(table, key);
        EXPECT_EQ(sources(h), std::vector<std::string>{"/t/c.mov"}) << "the converting job stays";
        h.media.sessions[0]->finish(ExportStatus::Completed);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !h.delegate->converting(); }, WaitLimitMs));
        // Still one session: e was removed, so nothing is left to convert after c.
        EXPECT_EQ(h.media.sessions.size(), 1u);
    }
}

// A job that ends reloads the table: the selection stays with its jobs.
TEST(Keyboard, TheSelectionStaysWithItsJobsAcrossReloads) {
    WindowHarness h;
    h.add({"/t/a.mov", "/t/b.mov", "/t/c.mov", "/t/d.mov"});
    QTableView* table = h.table();
    // Starts session 0 on a. Rows 2 and 3 (c and d) are then selected across both columns.
    h.delegate->convertAll();
    table->selectionModel()->select(QItemSelection(h.model().index(2, 0), h.model().index(3, 1)),
                                    QItemSelectionModel::ClearAndSelect);
    h.media.sessions[0]->finish(ExportStatus::Completed);
    // A second session means a ended and b started, which reloads the table.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.media.sessions.size() == 2; }, WaitLimitMs));
    // Removing a shifts every row up by one, and the test expects the selection to follow its jobs
    // to rows 1 and 2.
    h.delegate->removeJobs({0});
    std::vector<int> rows;
    for (const QModelIndex& row : table->selectionModel()->selectedRows()) rows.push_back(row.row());
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<int>{1, 2})) << "c and d, one row up";
    activate(h.window);
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Delete);
    // Delete takes out c and d, leaving b, which is still converting.
    EXPECT_EQ(sources(h), std::vector<std::string>{"/t/b.mov"});
}

TEST(Keyboard, TabFollowsTheControlsLeftToRightThenTheTable) {
    WindowHarness h;
    h.add({"/t/a.mov"});
    activate(h.window);
    h.buttonTitled("Choose MOV files")->setFocus();
    std::vector<QWidget*> visited{QApplication::focusWidget()};
    // Five Tabs from the first button visit six widgets, ending on the table.
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.push_back(QApplication::focusWidget());
    }
    // "Open output folder" is disabled, so Tab passes it by.
    const std::vector<QWidget*> expected{h.buttonTitled("Choose MOV files"), h.buttonTitled("Choose folder"),
                                         h.convertButton(),                  h.clearButton(),
                                         h.pcmAsFlacBox(),                   h.table()};
    EXPECT_EQ(visited, expected);
}

TEST(Keyboard, ButtonsAndTableHaveNamesAndTooltips) {
    WindowHarness h;
    // An empty tooltip means the tooltip is not checked for that button.
    const std::vector<std::pair<QString, QString>> buttons{
        {"Choose MOV files", "Choose MOV files (Ctrl+O)"},
        {"Choose folder", "Choose folder (Ctrl+Shift+O)"},
        {"Convert all", "Convert all (Ctrl+Return)"},
        {"Open output folder", ""},
        {"Clear", ""},
    };
    for (const auto& [title, tooltip] : buttons) {
        QPushButton* button = h.buttonTitled(title);
        ASSERT_NE(button, nullptr) << title.toStdString();
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(accessible, nullptr);
        // The accessible name must equal the visible title, so a screen reader reads what the eye
        // sees.
        EXPECT_EQ(accessible->text(QAccessible::Name), title);
        EXPECT_EQ(accessible->role(), QAccessible::Button);
        if (!tooltip.isEmpty()) {
            EXPECT_EQ(button->toolTip(), tooltip);
        }
    }
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(h.pcmAsFlacBox());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(QAccessible::Name), "PCM audio as FLAC (lossless)");
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(h.table());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->text(QAccessible::Name), "Jobs");
}

TEST(JobMenu, RemovesRevealsTheSourceAndOpensACompleteJobsOutputFolder) {
    WindowHarness h;
    h.add({"/t/a.mov", "/u/b.mov"});
    h.delegate->jobs()->at(1)->setState(JobState::Complete);
    h.window->viewEffects()->reloadTable();
    QTableView* table = h.table();
    // Selects the row and emits the context-menu signal directly at the row's centre, then finds
    // the menu by its object name under the window.
    const auto openMenuOn = [&](int row) -> QMenu* {
        table->selectRow(row);
        emit table->customContextMenuRequested(table->visualRect(table->model()->index(row, 0)).center());
        return h.window->findChild<QMenu*>("jobMenu");
    };
    // Looks up an action by its visible text, or returns nullptr when the menu has none.
    const auto action = [](QMenu* menu, const QString& text) -> QAction* {
        for (QAction* each : menu->actions())
            if (each->text() == text) return each;
        return nullptr;
    };

    QMenu* menu = openMenuOn(0);
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(action(menu, "Open output folder")->isEnabled()) << "a.mov is not converted";
    EXPECT_FALSE(action(menu, "Try again")->isEnabled()) << "a.mov is READY";
    action(menu, "Show in file manager")->trigger();
    // "Show in file manager" reveals the source file itself, not the output.
    EXPECT_EQ(h.revealer.revealedItems, std::vector<std::string>{"/t/a.mov"});
    menu->close();
    // Lets the closed menu's pending events run before the next menu is opened.
    QApplication::processEvents();

    menu = openMenuOn(1);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(action(menu, "Open output folder")->isEnabled());
    action(menu, "Open output folder")->trigger();
    // The output folder is "MP4 Converted" beside the source, here under /u.
    EXPECT_EQ(h.revealer.revealed, std::vector<std::string>{"/u/MP4 Converted/"});
    action(menu, "Remove from list")->trigger();
    EXPECT_EQ(sources(h), std::vector<std::string>{"/t/a.mov"});
    menu->close();
    QApplication::processEvents();

    // A job not converted (its disk was full, say) is tried again.
    h.delegate->jobs()->at(0)->setState(JobState::NotConverted);
    h.delegate->jobs()->at(0)->setDetail(std::string("No room left."));
    h.window->viewEffects()->reloadTable();
    menu = openMenuOn(0);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(action(menu, "Try again")->isEnabled());
    action(menu, "Try again")->trigger();
    // "Try again" puts the job back to Ready and drops its detail, so the summary and the Convert
    // button count it again.
    EXPECT_EQ(h.delegate->jobs()->at(0)->state(), JobState::Ready);
    EXPECT_EQ(h.delegate->jobs()->at(0)->detail(), nullptr);
    EXPECT_EQ(h.summaryText(), "1 MOV file ready for lossless remuxing.");
    EXPECT_TRUE(h.convertButton()->isEnabled());
    menu->close();
}

}  // namespace
}  // namespace tavrelin::test

namespace tavrelin::test {
namespace {

// The widget that currently has keyboard focus.
QWidget* focused() { return QApplication::focusWidget(); }

// Sorted row numbers of the selection, one per selected row.
std::vector<int> selectedRows(QTableView* table) {
    std::vector<int> rows;
    for (const QModelIndex& row : table->selectionModel()->selectedRows()) rows.push_back(row.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Processes events after the key, so focus moves and menus opening take effect before the next
// check.
void pressOn(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(target, key, modifiers);
    QApplication::processEvents();
}

// From the first control, Tab visits every control once, the table among
// them, and comes back: the table is left by Tab, Shift+Tab and Ctrl+Tab alike,
// and Tab does not move its selection.
TEST(KeyboardOnly, TabReachesEveryControlAndLeavesTheTable) {
    WindowHarness h;
    h.add({"/t/a.mov", "/t/b.mov"});
    h.delegate->jobs()->at(1)->setState(JobState::Complete);
    // A complete job and the enabled Open button put all eight controls in the tab chain.
    h.window->viewEffects()->setOpenOutputEnabled(true);
    h.window->viewEffects()->reloadTable();
    activate(h.window);
    ASSERT_EQ(focused(), h.buttonTitled("Choose MOV files")) << "the window starts at its first control";
    const std::vector<QWidget*> all{h.buttonTitled("Choose MOV files"), h.buttonTitled("Choose folder"),
                                    h.convertButton(),                  h.openButton(),
                                    h.clearButton(),                    h.pcmAsFlacBox(),
                                    h.table(),                          h.saveToCombo()};
    std::vector<QWidget*> visited{focused()};
    for (std::size_t i = 0; i < all.size(); ++i) {
        pressOn(focused(), Qt::Key_Tab);
        visited.push_back(focused());
    }
    std::vector<QWidget*> expected = all;
    expected.push_back(all.front());
    // Eight Tabs from the first control give nine visits, wrapping back to the first control.
    EXPECT_EQ(visited, expected);

    QTableView* table = h.table();
    pressOn(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(focused(), h.saveToCombo());
    // Shift+Tab from the first control goes back to the last control and then to the table.
    pressOn(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(focused(), table);
    // Down moves the selection, which is recorded so the test can show that leaving the table by
    // Tab does not change it.
    pressOn(table, Qt::Key_Down);
    const std::vector<int> selection = selectedRows(table);
    pressOn(table, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), h.pcmAsFlacBox());
    pressOn(focused(), Qt::Key_Tab);
    ASSERT_EQ(focused(), table);
    pressOn(table, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(focused(), h.saveToCombo()) << "Ctrl+Tab leaves the table";
    EXPECT_EQ(selectedRows(table), selection) << "Tab leaves the selection as it was";

    // Space ticks the box; the window's menu opens from the keyboard, and its About box closes with Escape.
    while (focused() != h.pcmAsFlacBox()) pressOn(focused(), Qt::Key_Tab);
    const bool wasOn = h.delegate->pcmAsFlac();
    pressOn(focused(), Qt::Key_Space);
    EXPECT_NE(h.delegate->pcmAsFlac(), wasOn);
    // A second Space restores the box, so the option ends as it started.
    pressOn(focused(), Qt::Key_Space);
    pressOn(focused(), Qt::Key_F10, Qt::ShiftModifier);
    auto* menu = h.window->findChild<QMenu*>("windowMenu");
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    pressOn(menu, Qt::Key_Down);
    // Two Downs and Return choose the About item by its position in the window menu.
    pressOn(menu, Qt::Key_Down);
    pressOn(menu, Qt::Key_Return);
    ASSERT_NE(h.aboutBox(), nullptr);
    EXPECT_TRUE(h.aboutBox()->text().contains("MIT licence"));
    pressOn(h.aboutBox(), Qt::Key_Escape);
    // Waits until the harness finds no About box, showing that Escape closed it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.aboutBox() == nullptr; }, WaitLimitMs));
    activate(h.window);
    pressOn(focused(), Qt::Key_F1);
    // F1 asks the revealer to open the manual page URL.
    EXPECT_EQ(h.revealer.opened, std::vector<QUrl>{QUrl("man:tavrelin(1)")});
}

// Home and End go to the first and last job, with Ctrl as well, and select
// it; Delete takes out only selected rows the user can see.
TEST(KeyboardOnly, HomeAndEndSelectAndDeleteTakesOnlyWhatIsInView) {
    WindowHarness h;
    std::vector<std::string> paths;
    // The paths run from /t/100.mov to /t/129.mov, giving 30 rows, more than the viewport shows.
    for (int i = 0; i < 30; ++i) paths.push_back("/t/" + std::to_string(100 + i) + ".mov");
    h.add(paths);
    activate(h.window);
    QTableView* table = h.table();
    while (focused() != table) pressOn(focused(), Qt::Key_Tab);
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int row;
    } moves[] = {{Qt::Key_End, Qt::NoModifier, 29},
                 {Qt::Key_Home, Qt::NoModifier, 0},
                 {Qt::Key_End, Qt::ControlModifier, 29},
                 {Qt::Key_Home, Qt::ControlModifier, 0},
                 {Qt::Key_Down, Qt::ControlModifier, 1}};
    for (const auto& move : moves) {
        pressOn(table, move.key, move.modifiers);
        EXPECT_EQ(selectedRows(table), std::vector<int>{move.row});
        // After each move, the selected row must intersect the viewport, meaning the table
        // scrolled to it.
        EXPECT_TRUE(table->viewport()->rect().intersects(table->visualRect(h.model().index(move.row, 0))));
    }
    // The selection scrolled out of view: Delete takes nothing.
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
    pressOn(table, Qt::Key_Delete);
    EXPECT_EQ(h.delegate->jobs()->size(), 30u);
    pressOn(table, Qt::Key_End, Qt::ControlModifier);
    // Ctrl+End selects row 29 and brings it into view, so Delete removes /t/129.mov.
    pressOn(table, Qt::Key_Delete);
    ASSERT_EQ(h.delegate->jobs()->size(), 29u);
    EXPECT_EQ(h.delegate->jobs()->back()->source()->path(), "/t/128.mov");
}

// Shift+F10 and the menu key open the row menu at the current row; Enter
// and a double click open a converted job's output with the default player.
TEST(KeyboardOnly, RowMenuAndPlayingAConvertedMovie) {
    WindowHarness h;
    h.add({"/t/a.mov", "/u/b.mov"});
    h.delegate->jobs()->at(1)->setState(JobState::Complete);
    h.window->viewEffects()->reloadTable();
    activate(h.window);
    QTableView* table = h.table();
    while (focused() != table) pressOn(focused(), Qt::Key_Tab);
    pressOn(table, Qt::Key_Home);
    // Return on a job that is not converted opens nothing.
    pressOn(table, Qt::Key_Return);
    EXPECT_TRUE(h.revealer.opened.empty()) << "a.mov is not converted";
    pressOn(table, Qt::Key_End);
    pressOn(table, Qt::Key_Return);
    // Return on the complete b.mov opens its output, b.mp4, in the output folder beside the
    // source.
    EXPECT_EQ(h.revealer.opened, std::vector<QUrl>{QUrl::fromLocalFile("/u/MP4 Converted/b.mp4")});
    const QPoint onB = table->visualRect(h.model().index(1, 0)).center();
    // The press and release make b the current row before the double click, which opens the output
    // a second time.
    QTest::mousePress(table->viewport(), Qt::LeftButton, Qt::NoModifier, onB);
    QTest::mouseRelease(table->viewport(), Qt::LeftButton, Qt::NoModifier, onB);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, onB);
    EXPECT_EQ(h.revealer.opened.size(), 2u);

    for (const QKeySequence& key : {QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)}) {
        // Splits the first key combination of the sequence into a key and modifiers for QTest.
        pressOn(table, key[0].key(), key[0].keyboardModifiers());
        auto* menu = h.window->findChild<QMenu*>("jobMenu");
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        EXPECT_EQ(menu->actions().first()->text(), "Remove from list");
        pressOn(menu, Qt::Key_Escape);
        // Waits until no child named jobMenu remains, showing that the menu is gone after Escape.
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.window->findChild<QMenu*>("jobMenu") == nullptr; }, WaitLimitMs));
    }
}

// A recording interrupted before its index was written is given a reference
// movie from its menu: it is "READY" again, the reference named in its
// second line, and its conversion hands the reference to the export.
TEST(JobMenu, ARecordingWithoutAnIndexIsGivenAReferenceMovie) {
    WindowHarness h;
    h.add({"/t/a.mov", "/u/b.mov"});
    auto& jobs = *h.delegate->jobs();
    jobs.at(0)->setState(JobState::NotConverted);
    jobs.at(0)->setDetail(std::string(texts::DetailInterruptedRecording));
    jobs.at(1)->setState(JobState::Complete);
    h.window->viewEffects()->reloadTable();
    QTableView* table = h.table();
    // Opens the row menu and returns its rebuild action, or nullptr if there is no menu or no such
    // action.
    const auto rebuildItem = [&](int row) -> QAction* {
        table->selectRow(row);
        emit table->customContextMenuRequested(table->visualRect(table->model()->index(row, 0)).center());
        QMenu* menu = h.window->findChild<QMenu*>("jobMenu");
        if (!menu) return nullptr;
        for (QAction* each : menu->actions())
            if (each->text() == QString::fromUtf8("Rebuild with a reference movie\u2026")) return each;
        return nullptr;
    };

    QAction* item = rebuildItem(1);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isEnabled()) << "b.mov is complete";
    // Closes the menu that owns the action before the next menu is opened.
    qobject_cast<QMenu*>(item->parent())->close();
    QApplication::processEvents();

    // Cancelled: nothing changes.
    item = rebuildItem(0);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    // No reference has been set on the chooser yet, so choosing is asked for once and returns
    // nothing. The job stays NotConverted.
    EXPECT_EQ(h.chooser.referencesAsked, 1);
    EXPECT_EQ(jobs.at(0)->state(), JobState::NotConverted);
    qobject_cast<QMenu*>(item->parent())->close();
    QApplication::processEvents();

    // From here on, the chooser returns /t/ref.mov.
    h.chooser.reference = FileURL::fileURLWithPath("/t/ref.mov", false);
    item = rebuildItem(0);
    ASSERT_NE(item, nullptr);
    item->trigger();
    EXPECT_EQ(jobs.at(0)->state(), JobState::Ready);
    ASSERT_TRUE(jobs.at(0)->reference().has_value());
    EXPECT_EQ(jobs.at(0)->reference()->path(), "/t/ref.mov");
    const QString second = table->model()->index(0, 0).data(JobTableModel::SecondLineRole).toString();
    // The second line names the reference by its file name only.
    EXPECT_TRUE(second.contains("To be rebuilt with the help of ref.mov.")) << second.toStdString();
    qobject_cast<QMenu*>(item->parent())->close();
}

}  // namespace
}  // namespace tavrelin::test
