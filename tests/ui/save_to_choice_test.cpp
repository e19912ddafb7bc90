/*
 * Runs the "save to" combo on the real window and engine across several WindowHarness lifetimes
 * that share the stored QSettings. forgetSettings clears those settings so the test starts from
 * defaults. itemsOf lists the combo's entries. chooseAFolder picks the last entry with the
 * keyboard, which asks h.chooser for a folder; h.chooser.folder is what the chooser returns, and
 * it stays unset in the Cancel step.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <QComboBox>
#include <QSettings>
#include <QTest>

#include "e2e/movie_factory.h"
#include "platform/file_services.h"
#include "platform/media/media_services.h"
#include "tests/ui/ui_harness.h"
#include "ui/save_to_choice.h"

namespace tavrelin::test {
namespace {

namespace fs = std::filesystem;

void forgetSettings() { QSettings(QStringLiteral("tavrelin"), QStringLiteral("tavrelin")).clear(); }

QStringList itemsOf(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    return items;
}

// Chooses the last entry, "a folder of your choice…", with the keyboard.
void chooseAFolder(QComboBox* combo) {
    combo->setFocus();
    // End moves to the last entry; the combo is focused first so the key reaches it.
    QTest::keyClick(combo, Qt::Key_End);
}

const QString Beside = QStringLiteral("beside each movie (\u201cMP4 Converted\u201d)");
const QString OfChoice = QStringLiteral("a folder of your choice\u2026");

// The real window over the real engine: a chosen folder takes every output
// straight in, a second source of one name is refused there, Cancel keeps
// the choice, and the choice is remembered for the next run.
TEST(SaveToChoice, PutsTheOutputsIntoTheFolderChosenAndRemembersIt) {
    forgetSettings();
    TempFolder temp;
    // Both sources are named a.mov, so both map to Out/a.mp4 once Out is chosen.
    const fs::path x = temp.path() / "X/a.mov", y = temp.path() / "Y/a.mov";
    for (const auto& movie : {x, y}) ASSERT_TRUE(makeMovie(movie, MovieKind::H264Aac));
    const fs::path out = temp.path() / "Out";
    fs::create_directory(out);
    {
        WindowHarness h(&defaultFileManager(), &defaultMediaServices());
        QComboBox* combo = h.saveToCombo();
        EXPECT_EQ(itemsOf(combo), (QStringList{Beside, OfChoice}));
        EXPECT_EQ(combo->currentText(), Beside);
        EXPECT_FALSE(h.delegate->outputFolder());

        // Cancel: nothing changes.
        chooseAFolder(combo);
        // The chooser was asked once, but without a folder the combo stays on Beside.
        EXPECT_EQ(h.chooser.foldersAsked, 1);
        EXPECT_EQ(combo->currentText(), Beside);
        EXPECT_FALSE(h.delegate->outputFolder());

        h.chooser.folder = FileURL(out.string() + "/");
        chooseAFolder(combo);
        // The chosen folder is inserted between the two fixed entries at index 1, shown as
        // out.string(), without the trailing slash.
        EXPECT_EQ(itemsOf(combo), (QStringList{Beside, QString::fromStdString(out.string()), OfChoice}));
        EXPECT_EQ(combo->currentIndex(), 1);
        ASSERT_TRUE(h.delegate->outputFolder());
        EXPECT_EQ(h.delegate->outputFolder()->path(), out.string());

        h.add({x.string(), y.string()});
        QTest::mouseClick(h.convertButton(), Qt::LeftButton);
        EXPECT_FALSE(h.saveToChoice()->isEnabled()) << "the choice is fixed while a batch runs";
        ASSERT_TRUE(QTest::qWaitFor([&h] { return !h.delegate->converting(); }, WaitLimitMs));
        EXPECT_TRUE(h.saveToChoice()->isEnabled());
        EXPECT_EQ(h.cell(0, 1).toString(), QStringLiteral("COMPLETE"));
        // The first a.mov wrote Out/a.mp4, so the second is refused there rather than renamed.
        EXPECT_EQ(h.cell(1, 1).toString(), QStringLiteral("NOT CONVERTED"));
        EXPECT_EQ(*h.delegate->jobs()->at(1)->detail(), "An MP4 with this filename already exists.");
        EXPECT_EQ(listTree(out), std::vector<std::string>{"a.mp4"});
        // With a folder chosen, no "MP4 Converted" folder is made beside either source.
        EXPECT_FALSE(fs::exists(temp.path() / "X/MP4 Converted"));
        EXPECT_FALSE(fs::exists(temp.path() / "Y/MP4 Converted"));
    }
    {
        WindowHarness h;
        QComboBox* combo = h.saveToCombo();
        // A new harness reads the stored choice back: the folder is selected again.
        EXPECT_EQ(combo->currentIndex(), 1);
        ASSERT_TRUE(h.delegate->outputFolder());
        EXPECT_EQ(h.delegate->outputFolder()->path(), out.string());
        // Back to beside each movie; the folder stays offered.
        combo->setFocus();
        // Home picks Beside; outputs then go to "MP4 Converted" beside each source.
        QTest::keyClick(combo, Qt::Key_Home);
        EXPECT_FALSE(h.delegate->outputFolder());
        EXPECT_EQ(h.delegate->outputFileFor(FileURL(x.string())).path(), (temp.path() / "X/MP4 Converted/a.mp4").string());
    }
    {
        WindowHarness h;
        EXPECT_EQ(itemsOf(h.saveToCombo()),
                  (QStringList{Beside, QString::fromStdString(out.string()), OfChoice}));
        // Beside is remembered as chosen, while the folder is still offered as an entry.
        EXPECT_EQ(h.saveToCombo()->currentIndex(), 0);
        EXPECT_FALSE(h.delegate->outputFolder());
    }
    // A remembered folder that is gone is not offered: beside each movie again.
    fs::remove_all(out);
    // The flag still asks for the saved folder, but Out no longer exists, so the combo falls back
    // to the two fixed entries.
    QSettings(QStringLiteral("tavrelin"), QStringLiteral("tavrelin")).setValue(QStringLiteral("saveToFolder"), true);
    WindowHarness h;
    EXPECT_EQ(itemsOf(h.saveToCombo()), (QStringList{Beside, OfChoice}));
    EXPECT_FALSE(h.delegate->outputFolder());
}

}  // namespace
}  // namespace tavrelin::test
