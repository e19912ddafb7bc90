/*
 * Stands in for three desktop services on a session bus so UI tests can see what the program sends
 * to them. The two servers export every public slot once their offer function registers the object
 * path and then claims the well-known name. The launcher listener instead subscribes to the Update
 * signal from any sender. Each incoming call or signal appends to public lists and then emits a
 * signal, so a test can wait for it and read the lists in arrival order.
 */
#pragma once
// The desktop's side of the session bus, played by the test: a file manager,
// a notification server and a launcher that listens for progress.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace tavrelin::test {

// Records each ShowFolders and ShowItems, with the method's name.
class FileManagerStandIn : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // When false, record marks the reply as delayed and never sends it, so the calling program
    // gets no answer.
    bool answer = true;
    // These three lists grow together, so index i in each describes the i-th call.
    QList<QStringList> shown;
    QStringList startupIds;
    QStringList methods;

signals:
    void itemsShown();

public slots:
    void ShowFolders(const QStringList& uris, const QString& startupId) { record("ShowFolders", uris, startupId); }
    void ShowItems(const QStringList& uris, const QString& startupId) { record("ShowItems", uris, startupId); }

private:
    void record(const QString& method, const QStringList& uris, const QString& startupId) {
        methods.push_back(method);
        shown.push_back(uris);
        startupIds.push_back(startupId);
        if (!answer) setDelayedReply(true);  // a file manager that hangs
        // Emitted only after all three lists hold the call, so a test woken by it sees the call in
        // full.
        emit itemsShown();
    }
};

// The path is registered before the name is claimed; if the path fails the name is never
// requested, and a failed name claim leaves the path registered.
inline bool offerFileManager(QDBusConnection bus, FileManagerStandIn& standIn) {
    return bus.registerObject("/org/freedesktop/FileManager1", &standIn, QDBusConnection::ExportAllSlots) &&
           bus.registerService("org.freedesktop.FileManager1");
}

// Records each Notify and can play the user pressing one of its actions.
class NotificationServerStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Posted {
        QString appName;
        uint replacesId;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout;
    };
    // Returned as is by GetCapabilities, so a test can change it before the program asks;
    // capabilityCalls counts those requests.
    QStringList capabilities{"actions", "body"};
    QList<Posted> posted;
    int capabilityCalls = 0;

    // Sends ActionInvoked on the bus rather than calling the program directly, so it arrives like
    // a real server's signal; id should be one that Notify returned.
    void pressAction(QDBusConnection bus, uint id, const QString& key) {
        QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/Notifications",
                                                         "org.freedesktop.Notifications", "ActionInvoked");
        signal << id << key;
        bus.send(signal);
    }

signals:
    void notified();

public slots:
    QStringList GetCapabilities() {
        ++capabilityCalls;
        return capabilities;
    }
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout) {
        posted.push_back({appName, replacesId, appIcon, summary, body, actions, hints, timeout});
        emit notified();
        // Ids come from the count after the push, so the first notification gets 41 and the second
        // 42; replacesId is recorded but never reused as the returned id.
        return 40 + static_cast<uint>(posted.size());
    }
};

inline bool offerNotifications(QDBusConnection bus, NotificationServerStandIn& standIn) {
    return bus.registerObject("/org/freedesktop/Notifications", &standIn, QDBusConnection::ExportAllSlots) &&
           bus.registerService("org.freedesktop.Notifications");
}

// Hears every com.canonical.Unity.LauncherEntry Update on the bus, as a dock does.
class LauncherListener : public QObject {
    Q_OBJECT
public:
    // Empty service and path match any sender and object, and the slot signature must match
    // Update's string and map arguments for the connection to succeed.
    bool listen(QDBusConnection bus) {
        return bus.connect(QString(), QString(), "com.canonical.Unity.LauncherEntry", "Update", this,
                           SLOT(Update(QString, QVariantMap)));
    }
    QStringList appUris;
    QList<QVariantMap> updates;

signals:
    void updated();

public slots:
    void Update(const QString& appUri, const QVariantMap& properties) {
        appUris.push_back(appUri);
        updates.push_back(properties);
        emit updated();
    }
};

}  // namespace tavrelin::test
