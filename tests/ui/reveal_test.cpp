#include <gtest/gtest.h>

#include <QSignalSpy>

#include "tests/ui/desktop_stand_ins.h"
#include "tests/ui/private_bus.h"
#include "tests/ui/ui_harness.h"
#include "core/texts.h"
#include "ui/file_manager_revealer.h"

namespace tavrelin::test {

namespace {

class RecordingOpener final : public UrlOpener {
public:
    bool openUrl(const QUrl& url) override {
        opened.push_back(url);
        return opens;
    }
    QList<QUrl> opened;
    bool opens = true;
};

TEST_F(PrivateBus, AFileManagerOpensTheFolderItself) {
    FileManagerStandIn standIn;
    ASSERT_TRUE(offerFileManager(service(), standIn));
    auto opener = std::make_shared<RecordingOpener>();
    FileManagerRevealer revealer(client(), opener);
    QSignalSpy done(&revealer, &FileManagerRevealer::revealed);

    revealer.reveal(FileURL::fileURLWithPath("/tmp/Home Movies/Été #1/MP4 Converted", true));
    ASSERT_TRUE(done.wait(WaitLimitMs));
    ASSERT_EQ(standIn.shown.size(), 1);
    EXPECT_EQ(standIn.shown[0], QStringList{"file:///tmp/Home%20Movies/%C3%89t%C3%A9%20%231/MP4%20Converted"});
    EXPECT_EQ(standIn.methods[0], "ShowFolders");
    EXPECT_EQ(standIn.startupIds[0], QString());
    // The second argument of revealed is true when the file manager showed the target itself.
    EXPECT_TRUE(done[0][1].toBool());
    EXPECT_TRUE(opener->opened.isEmpty());

    // An item is shown with ShowItems, a folder with ShowFolders.
    revealer.revealItem(FileURL("/tmp/a/clip.mov"));
    ASSERT_TRUE(done.wait(WaitLimitMs));
    EXPECT_EQ(standIn.methods[1], "ShowItems");
    EXPECT_EQ(standIn.shown[1], QStringList{"file:///tmp/a/clip.mov"});
}

// No file manager and no default application: the window is told, once.
TEST_F(PrivateBus, WhenNothingCanShowItTheWindowIsTold) {
    auto opener = std::make_shared<RecordingOpener>();
    opener->opens = false;
    FileManagerRevealer revealer(client(), opener);
    QList<QUrl> unshown;
    revealer.onNothingShown([&unshown](const QUrl& url) { unshown.push_back(url); });
    QSignalSpy done(&revealer, &FileManagerRevealer::revealed);
    revealer.revealItem(FileURL("/tmp/a/clip.mov"));
    ASSERT_TRUE(done.wait(WaitLimitMs));
    // A non-file URL passed to open() is reported too, after the first one, so the list holds both
    // in call order.
    revealer.open(QUrl("man:tavrelin(1)"));
    EXPECT_EQ(unshown, (QList<QUrl>{QUrl::fromLocalFile("/tmp/a/clip.mov"), QUrl("man:tavrelin(1)")}));

    WindowHarness h;
    EXPECT_TRUE(h.notice()->isHidden());
    // h.revealer is the harness's revealer; failToShow drives the window's notice directly.
    h.revealer.failToShow(QUrl::fromLocalFile("/t/MP4 Converted"));
    EXPECT_FALSE(h.notice()->isHidden());
    EXPECT_EQ(h.notice()->text(),
              "Nothing could show “/t/MP4 Converted”: no file manager or default application answered.");
}

// "Open output folder" opens the selected converted job's folder, else the
// folder the last batch wrote into.
TEST(Reveal, OpenOutputFolderFollowsTheSelection) {
    WindowHarness h;
    h.add({"/t/a.mov", "/u/b.mov", "/v/c.mov"});
    // Rows 0 and 1 count as converted, row 2 does not.
    for (std::size_t row : {0u, 1u}) h.delegate->jobs()->at(row)->setState(JobState::Complete);
    h.delegate->setLastOutputFolder(std::make_shared<const FileURL>("/u/MP4 Converted/"));
    // States were set straight on the jobs, so the button and table are updated through the view
    // effects by hand.
    h.window->viewEffects()->setOpenOutputEnabled(true);
    h.window->viewEffects()->reloadTable();
    QTableView* table = h.table();
    // With no selection the last batch's folder is used, giving the first expected entry.
    h.openButton()->click();
    table->selectRow(0);
    h.openButton()->click();
    table->selectRow(2);  // not converted: the last folder
    h.openButton()->click();
    EXPECT_EQ(h.revealer.revealed,
              (std::vector<std::string>{"/u/MP4 Converted/", "/t/MP4 Converted/", "/u/MP4 Converted/"}));
}

TEST_F(PrivateBus, WithoutAFileManagerTheFolderIsOpened) {
    auto opener = std::make_shared<RecordingOpener>();
    FileManagerRevealer revealer(client(), opener);
    QSignalSpy done(&revealer, &FileManagerRevealer::revealed);
    revealer.reveal(FileURL("/tmp/a b/MP4 Converted/"));
    ASSERT_TRUE(done.wait(WaitLimitMs));
    // No file manager answered, so revealed carries false and the opener gets the folder without
    // its trailing slash.
    EXPECT_FALSE(done[0][1].toBool());
    ASSERT_EQ(opener->opened.size(), 1);
    EXPECT_EQ(opener->opened[0], QUrl::fromLocalFile("/tmp/a b/MP4 Converted"));
}

TEST_F(PrivateBus, AFileManagerThatNeverAnswersFallsBackAfterTheTimeout) {
    FileManagerStandIn standIn;
    standIn.answer = false;
    ASSERT_TRUE(offerFileManager(service(), standIn));
    auto opener = std::make_shared<RecordingOpener>();
    FileManagerRevealer revealer(client(), opener, 200);
    QSignalSpy done(&revealer, &FileManagerRevealer::revealed);
    revealer.reveal(FileURL("/tmp/x/MP4 Converted/"));
    ASSERT_TRUE(done.wait(WaitLimitMs));
    EXPECT_FALSE(done[0][1].toBool());
    EXPECT_EQ(opener->opened.size(), 1);
}

TEST(Reveal, WithNoBusAtAllTheFolderIsOpened) {
    auto opener = std::make_shared<RecordingOpener>();
    // The connection is named so it can be removed at the end; the revealer still falls back to
    // the opener with no bus.
    FileManagerRevealer revealer(QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "nobus"), opener);
    QSignalSpy done(&revealer, &FileManagerRevealer::revealed);
    revealer.reveal(FileURL("/tmp/x/MP4 Converted/"));
    ASSERT_TRUE(done.wait(WaitLimitMs));
    EXPECT_EQ(opener->opened.size(), 1);
    QDBusConnection::disconnectFromBus("nobus");
}

}  // namespace
}  // namespace tavrelin::test
