#include "ui/single_instance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QMetaObject>

#include "platform/file_uri.h"

namespace tavrelin {
namespace {

const QString ApplicationInterface = QStringLiteral("org.freedesktop.Application");
const QString DBusError = QStringLiteral("org.freedesktop.DBus.Error.");

// org.freedesktop.Application lives at the app id with '.' as '/' and '-' as '_'.
QString objectPathFor(const QString& appId) {
    QString path = QLatin1Char('/') + appId;
    path.replace(QLatin1Char('.'), QLatin1Char('/'));
    path.replace(QLatin1Char('-'), QLatin1Char('_'));
    return path;
}

// What a launcher handed this process for raising a window, passed on so the
// running instance may raise its own.
QVariantMap launchPlatformData() {
    QVariantMap data;
    if (qEnvironmentVariableIsSet("DESKTOP_STARTUP_ID"))
        data.insert(QStringLiteral("desktop-startup-id"), qEnvironmentVariable("DESKTOP_STARTUP_ID"));
    if (qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"))
        data.insert(QStringLiteral("activation-token"), qEnvironmentVariable("XDG_ACTIVATION_TOKEN"));
    return data;
}

}  // namespace

// The object exported on the bus; it only passes each call on.
class ApplicationAdaptor final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit ApplicationAdaptor(SingleInstance& owner) : owner_(owner) {}

public slots:
    void Activate(const QVariantMap& platformData) { owner_.request({}, platformData); }
    void Open(const QStringList& uris, const QVariantMap& platformData) { owner_.request(uris, platformData); }
    // The desktop entry declares no actions, so there is none to run.
    void ActivateAction(const QString&, const QVariantList&, const QVariantMap&) {}

private:
    SingleInstance& owner_;
};

SingleInstance::SingleInstance(QDBusConnection bus, QString appId, int timeoutMs)
    : bus_(std::move(bus)), appId_(std::move(appId)), objectPath_(objectPathFor(appId_)), timeoutMs_(timeoutMs) {}

SingleInstance::~SingleInstance() { release(); }

SingleInstance::Outcome SingleInstance::start(const std::vector<FileURL>& paths) {
    handOverError_.clear();
    if (!bus_.isConnected()) return Outcome::Alone;
    adaptor_ = std::make_unique<ApplicationAdaptor>(*this);
    // The object first: a call may come in the moment the name is ours.
    if (!bus_.registerObject(objectPath_, adaptor_.get(), QDBusConnection::ExportAllSlots)) {
        adaptor_.reset();
        return Outcome::Alone;
    }
    // More than one round: the owner may end between a failed claim and the
    // call, and another launch may take the name before the next claim.
    for (int round = 0; round < 3; ++round) {
        if (claim()) return Outcome::Primary;
        switch (handOver(paths)) {
        case Delivery::Taken:
            release();
            return Outcome::HandedOver;
        case Delivery::Unknown:
            release();
            return Outcome::Unanswered;
        case Delivery::NotTaken:
            break;
        }
    }
    release();
    return Outcome::Alone;
}

bool SingleInstance::claim() {
    owned_ = bus_.registerService(appId_);
    return owned_;
}

SingleInstance::Delivery SingleInstance::handOver(const std::vector<FileURL>& paths) {
    QDBusMessage call = QDBusMessage::createMethodCall(appId_, objectPath_, ApplicationInterface,
                                                       paths.empty() ? QStringLiteral("Activate") : QStringLiteral("Open"));
    if (!paths.empty()) {
        QStringList uris;
        for (const FileURL& path : paths) uris.push_back(QString::fromStdString(fileURIForURL(path)));
        call << uris;
    }
    call << launchPlatformData();
    const QDBusMessage reply = bus_.call(call, QDBus::Block, timeoutMs_);
    if (reply.type() == QDBusMessage::ReplyMessage) return Delivery::Taken;

    const QString error = reply.errorName();
    // Answers that say nothing was taken: nobody owns the name, or the owner
    // offers no application there. This launch may then run on its own.
    for (const char* nobody :
         {"ServiceUnknown", "NameHasNoOwner", "UnknownObject", "UnknownInterface", "UnknownMethod"})
        if (error == DBusError + QLatin1String(nobody)) return Delivery::NotTaken;
    // No answer in time. An owner that ended before answering took nothing in
    // (an owner answers first and takes the paths in afterwards); one that is
    // still there may be stopped or stuck and take them in later, so running
    // alone could give the same files two windows.
    if (error == DBusError + QLatin1String("NoReply") || error == DBusError + QLatin1String("Timeout") ||
        error == DBusError + QLatin1String("TimedOut")) {
        const QDBusReply<bool> owned = bus_.interface()->isServiceRegistered(appId_);
        if (owned.isValid() && !owned.value()) return Delivery::NotTaken;
    }
    // Any other error leaves it unknown as well; the launch ends rather than
    // guess.
    handOverError_ = error.isEmpty() ? QStringLiteral("no answer") : error;
    return Delivery::Unknown;
}

void SingleInstance::release() {
    if (owned_) bus_.unregisterService(appId_);
    owned_ = false;
    if (adaptor_) bus_.unregisterObject(objectPath_);
    adaptor_.reset();
}

void SingleInstance::request(const QStringList& uris, const QVariantMap& platformData) {
    // Called from the adaptor's slot: D-Bus answers the call when the slot
    // returns, so the intake waits for the event loop and the caller hears
    // back at once, however long the intake then takes. Only the first
    // MaxURIsPerOpen URIs are looked at; the rest of the call is ignored.
    const QStringList looked = uris.size() > MaxURIsPerOpen ? uris.first(MaxURIsPerOpen) : uris;
    const QString token = platformData.value(QStringLiteral("activation-token")).toString();
    QMetaObject::invokeMethod(this, [this, looked, token] { take(looked, token); }, Qt::QueuedConnection);
}

void SingleInstance::take(const QStringList& uris, const QString& activationToken) {
    // Only local file URIs are taken; anything else is dropped without a word,
    // as a drop of something that is not a local file is.
    std::vector<FileURL> paths;
    for (const QString& uri : uris)
        if (auto path = fileURLForURI(uri.toStdString())) paths.push_back(std::move(*path));
    if (handler_) handler_(paths, activationToken);
}

}  // namespace tavrelin

#include "single_instance.moc"
