#include <gtest/gtest.h>

#include <QSignalSpy>

#include "tests/ui/desktop_stand_ins.h"
#include "tests/ui/private_bus.h"
#include "tests/ui/ui_harness.h"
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

TEST_F(PrivateBus, AFileManagerShowsTheFolderSelected) {
    FileManagerStandIn standIn;
    ASSERT_TRUE(offerFileManager(service(), standIn));
    auto opener = std::make_shared<RecordingOpener>();
    FileManagerRevealer revealer(client(), opener);
    QSignalSpy done(&revealer, &FileManagerRevealer::revealed);

    revealer.reveal(FileURL::fileURLWithPath("/tmp/Home Movies/Été #1/MP4 Converted", true));
    ASSERT_TRUE(done.wait(WaitLimitMs));
    ASSERT_EQ(standIn.shown.size(), 1);
    EXPECT_EQ(standIn.shown[0], QStringList{"file:///tmp/Home%20Movies/%C3%89t%C3%A9%20%231/MP4%20Converted"});
    EXPECT_EQ(standIn.startupIds[0], QString());
    EXPECT_TRUE(done[0][1].toBool());
    EXPECT_TRUE(opener->opened.isEmpty());
}

TEST_F(PrivateBus, WithoutAFileManagerTheFolderIsOpened) {
    auto opener = std::make_shared<RecordingOpener>();
    FileManagerRevealer revealer(client(), opener);
    QSignalSpy done(&revealer, &FileManagerRevealer::revealed);
    revealer.reveal(FileURL("/tmp/a b/MP4 Converted/"));
    ASSERT_TRUE(done.wait(WaitLimitMs));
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
    FileManagerRevealer revealer(QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "nobus"), opener);
    QSignalSpy done(&revealer, &FileManagerRevealer::revealed);
    revealer.reveal(FileURL("/tmp/x/MP4 Converted/"));
    ASSERT_TRUE(done.wait(WaitLimitMs));
    EXPECT_EQ(opener->opened.size(), 1);
    QDBusConnection::disconnectFromBus("nobus");
}

}  // namespace
}  // namespace tavrelin::test
