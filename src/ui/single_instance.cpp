#include "ui/single_instance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include "platform/file_uri.h"

namespace tavrelin {
namespace {

const QString ApplicationInterface = QStringLiteral("org.freedesktop.Application");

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
    if (!bus_.isConnected()) return Outcome::Alone;
    adaptor_ = std::make_unique<ApplicationAdaptor>(*this);
    // The object first: a call may come in the moment the name is ours.
    if (!bus_.registerObject(objectPath_, adaptor_.get(), QDBusConnection::ExportAllSlots)) {
        adaptor_.reset();
        return Outcome::Alone;
    }
    if (claim()) return Outcome::Primary;
    if (handOver(paths)) {
        release();
        return Outcome::HandedOver;
    }
    // The owner did not answer; it may have been on its way out.
    if (claim()) return Outcome::Primary;
    release();
    return Outcome::Alone;
}

bool SingleInstance::claim() {
    owned_ = bus_.registerService(appId_);
    return owned_;
}

bool SingleInstance::handOver(const std::vector<FileURL>& paths) {
    QDBusMessage call = QDBusMessage::createMethodCall(appId_, objectPath_, ApplicationInterface,
                                                       paths.empty() ? QStringLiteral("Activate") : QStringLiteral("Open"));
    if (!paths.empty()) {
        QStringList uris;
        for (const FileURL& path : paths) uris.push_back(QString::fromStdString(fileURIForURL(path)));
        call << uris;
    }
    call << launchPlatformData();
    return bus_.call(call, QDBus::Block, timeoutMs_).type() == QDBusMessage::ReplyMessage;
}

void SingleInstance::release() {
    if (owned_) bus_.unregisterService(appId_);
    owned_ = false;
    if (adaptor_) bus_.unregisterObject(objectPath_);
    adaptor_.reset();
}

void SingleInstance::request(const QStringList& uris, const QVariantMap& platformData) {
    // Only local file URIs are taken; anything else is dropped without a word,
    // as a drop of something that is not a local file is.
    std::vector<FileURL> paths;
    for (const QString& uri : uris)
        if (auto path = fileURLForURI(uri.toStdString())) paths.push_back(std::move(*path));
    const QString token = platformData.value(QStringLiteral("activation-token")).toString();
    if (handler_) handler_(paths, token);
}

}  // namespace tavrelin

#include "single_instance.moc"
