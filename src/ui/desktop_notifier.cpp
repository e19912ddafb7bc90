/*
 * Posts desktop notifications over D-Bus without blocking. notify either posts at once or first
 * asks GetCapabilities whether actions are shown, then post sends Notify; each path ends in one
 * settled signal, true with the server's id or false with zero. Actions of posted notifications
 * are kept by id in actions_: ActionInvoked runs one, NotificationClosed drops it.
 */
#include "ui/desktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include "ui/translation.h"
#include "ui/window_texts.h"

namespace tavrelin {
namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
const QString OpenOutputKey = QStringLiteral("open-output");

}  // namespace

DesktopNotifier::DesktopNotifier(QDBusConnection bus, QString appId, int timeoutMs)
    : bus_(std::move(bus)), appId_(std::move(appId)), timeoutMs_(timeoutMs) {
    // Without a bus no signals are subscribed to, and every notify settles as not posted.
    if (!bus_.isConnected()) return;
    // Bound to the service name, so only the notification server's own
    // signals reach the slots.
    bus_.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
                 SLOT(actionInvoked(uint, QString)));
    bus_.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
                 SLOT(notificationClosed(uint, uint)));
}

void DesktopNotifier::notify(const QString& summary, std::function<void()> openOutput) {
    if (!bus_.isConnected()) {
        // Queued so that settled still arrives after notify has returned, as it does on the
        // asynchronous paths.
        QMetaObject::invokeMethod(this, [this] { emit settled(false, 0); }, Qt::QueuedConnection);
        return;
    }
    if (!openOutput) {
        post(summary, nullptr);
        return;
    }
    // Actions only where the server says it shows them; asked each time, as
    // the server may have changed since the last batch.
    const QDBusMessage ask = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(ask, timeoutMs_), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, summary, openOutput = std::move(openOutput)](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                const QDBusPendingReply<QStringList> reply = *done;
                // An error here includes no reply within timeoutMs_; the notification is then not
                // posted at all.
                if (reply.isError()) {
                    emit settled(false, 0);
                    return;
                }
                post(summary, reply.value().contains(QStringLiteral("actions")) ? openOutput : nullptr);
            });
}

void DesktopNotifier::post(const QString& summary, std::function<void()> openOutput) {
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    QStringList actions;
    // The action list alternates key and visible label; the key is what ActionInvoked reports
    // back.
    if (openOutput) actions << OpenOutputKey << uiText(window_texts::OpenOutput);
    const QVariantMap hints{{QStringLiteral("desktop-entry"), appId_}};
    // Notify's arguments in order: application name, replaces id 0 for a new notification, icon,
    // summary, empty body, actions, hints, and expire timeout -1 for the server's default.
    call << QString::fromUtf8(window_texts::NotificationAppName) << uint(0) << appId_ << summary << QString()
         << actions << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, timeoutMs_), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, openOutput = std::move(openOutput)](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                const QDBusPendingReply<uint> reply = *done;
                if (reply.isError()) {
                    emit settled(false, 0);
                    return;
                }
                // The action is stored only once the server has given its id, and only when one
                // was offered.
                if (openOutput) actions_[reply.value()] = openOutput;
                emit settled(true, reply.value());
            });
}

void DesktopNotifier::actionInvoked(uint id, const QString& actionKey) {
    const auto found = actions_.find(id);
    // Ids not posted from here and any other action key are ignored.
    if (found == actions_.end() || actionKey != OpenOutputKey) return;
    // A copy is called, so the map entry may change while the action runs.
    const auto action = found->second;
    action();
}

// The close reason is not used: every close drops the action.
void DesktopNotifier::notificationClosed(uint id, uint) { actions_.erase(id); }

}  // namespace tavrelin
