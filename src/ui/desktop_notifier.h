#pragma once

#include <functional>
#include <map>

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace tavrelin {

// Tells the user something while the window is out of sight.
class Notifier {
public:
    virtual ~Notifier() = default;
    // Posts `summary`. When `openOutput` is given and the desktop can show
    // actions, the notification offers "Open output folder", which calls it.
    // Returns at once; nothing is reported back, and no desktop is no error.
    virtual void notify(const QString& summary, std::function<void()> openOutput) = 0;
};

// org.freedesktop.Notifications on a bus, asked only asynchronously: first
// for its capabilities, then to Notify. Its ActionInvoked signal runs the
// action of a notification posted here.
class DesktopNotifier final : public QObject, public Notifier {
    Q_OBJECT
public:
    DesktopNotifier(QDBusConnection bus, QString appId, int timeoutMs = DefaultTimeoutMs);

    void notify(const QString& summary, std::function<void()> openOutput) override;

    static constexpr int DefaultTimeoutMs = 5000;

signals:
    // Once per notify, when it has been posted (with its server's id) or given up.
    void settled(bool posted, uint id);

private slots:
    void actionInvoked(uint id, const QString& actionKey);
    void notificationClosed(uint id, uint reason);

private:
    void post(const QString& summary, std::function<void()> openOutput);

    QDBusConnection bus_;
    QString appId_;
    int timeoutMs_;
    // The actions of this process's notifications still on screen, by id.
    std::map<uint, std::function<void()>> actions_;
};

}  // namespace tavrelin
