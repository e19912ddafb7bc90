#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include "tests/ui/ui_harness.h"
#include "ui/file_manager_revealer.h"

namespace tavrelin::test {

// Stands in for a file manager on the test's bus: records each ShowItems.
class FileManagerStandIn : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    bool answer = true;
    QList<QStringList> shown;
    QStringList startupIds;

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId) {
        shown.push_back(uris);
        startupIds.push_back(startupId);
        if (!answer) setDelayedReply(true);  // a file manager that hangs
    }
};

namespace {

class RecordingOpener final : public UrlOpener {
public:
    void openUrl(const QUrl& url) override { opened.push_back(url); }
    QList<QUrl> opened;
};

// A private session bus of our own, gone with the test.
class PrivateBus : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty()) GTEST_SKIP() << "dbus-daemon not installed";
        daemon.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address"});
        ASSERT_TRUE(daemon.waitForStarted(WaitLimitMs));
        ASSERT_TRUE(daemon.waitForReadyRead(WaitLimitMs));
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
        static int serial = 0;
        const QString suffix = QString::number(++serial);
        clientName = "client" + suffix;
        serviceName = "service" + suffix;
    }
    void TearDown() override {
        QDBusConnection::disconnectFromBus(clientName);
        QDBusConnection::disconnectFromBus(serviceName);
        if (daemon.state() != QProcess::NotRunning) {
            daemon.terminate();
            daemon.waitForFinished(WaitLimitMs);
        }
    }
    QDBusConnection client() { return QDBusConnection::connectToBus(address, clientName); }
    QDBusConnection service() { return QDBusConnection::connectToBus(address, serviceName); }

    QProcess daemon;
    QString address;
    QString clientName;
    QString serviceName;
};

bool offerFileManager(QDBusConnection bus, FileManagerStandIn& standIn) {
    return bus.registerObject("/org/freedesktop/FileManager1", &standIn, QDBusConnection::ExportAllSlots) &&
           bus.registerService("org.freedesktop.FileManager1");
}

TEST_F(PrivateBus, AFileManagerShowsTheFolderSelected) {
    FileManagerStandIn standIn;
    ASSERT_TRUE(offerFileManager(service(), standIn));
    auto opener = std::make_shared<RecordingOpener>();
    FileManagerRevealer revealer(client(), opener);
    QSignalSpy done(&revealer, &FileManagerRevealer::revealed);

    revealer.reveal(FileURL::fileURLWithPath("/tmp/Home Movies/Été #1/MP4 Converted", true));
    ASSERT_TRUE(done.wait(5000));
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
    ASSERT_TRUE(done.wait(5000));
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
    ASSERT_TRUE(done.wait(5000));
    EXPECT_FALSE(done[0][1].toBool());
    EXPECT_EQ(opener->opened.size(), 1);
}

TEST(Reveal, WithNoBusAtAllTheFolderIsOpened) {
    auto opener = std::make_shared<RecordingOpener>();
    FileManagerRevealer revealer(QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "nobus"), opener);
    QSignalSpy done(&revealer, &FileManagerRevealer::revealed);
    revealer.reveal(FileURL("/tmp/x/MP4 Converted/"));
    ASSERT_TRUE(done.wait(5000));
    EXPECT_EQ(opener->opened.size(), 1);
    QDBusConnection::disconnectFromBus("nobus");
}

}  // namespace
}  // namespace tavrelin::test

#include "reveal_test.moc"
