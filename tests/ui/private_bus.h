#pragma once
// A private session bus of the test's own (dbus-daemon --session), gone with
// the test, and two connections to it: one for the program under test, one
// for the stand-ins that play the desktop.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>

#include "tests/ui/ui_harness.h"

namespace tavrelin::test {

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

}  // namespace tavrelin::test
