#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include "platform/file_url.h"

namespace tavrelin {

// One window per user session, the freedesktop way: the first launch owns
// the app id as a name on the session bus and offers
// org.freedesktop.Application there; a later launch hands its paths over
// (Open, or Activate when it has none) and ends.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Primary,     // this process owns the name and hears later launches
        HandedOver,  // the running instance took the paths; this one should end
        Alone,       // no session bus, or nobody answered: run on its own
    };
    // A later launch or the desktop asks for `paths` (maybe none) to be taken
    // in and the window raised; `activationToken` is the desktop's permission
    // to raise it, when one came along.
    using Handler = std::function<void(const std::vector<FileURL>& paths, const QString& activationToken)>;

    SingleInstance(QDBusConnection bus, QString appId, int timeoutMs = DefaultTimeoutMs);
    ~SingleInstance() override;

    // Once, before the window exists. A hand-over waits for the running
    // instance's answer, which is safe because there is no window to freeze.
    Outcome start(const std::vector<FileURL>& paths);

    // Requests that arrive before a handler is set wait in the bus queue: they
    // are delivered from the event loop.
    void setHandler(Handler handler) { handler_ = std::move(handler); }

    // Gives up the name, so a launch made while this process is on its way
    // out opens a window of its own rather than handing its paths to it.
    void release();

    static constexpr int DefaultTimeoutMs = 10000;

private:
    friend class ApplicationAdaptor;
    void request(const QStringList& uris, const QVariantMap& platformData);
    bool claim();
    bool handOver(const std::vector<FileURL>& paths);

    QDBusConnection bus_;
    QString appId_;
    QString objectPath_;
    int timeoutMs_;
    bool owned_ = false;
    Handler handler_;
    std::unique_ptr<QObject> adaptor_;
};

}  // namespace tavrelin
