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
//
// The owner answers a call as soon as it has it and takes the paths in
// afterwards, from its event loop, so a slow intake never makes a later
// launch's call time out. A later launch runs on its own only when nobody
// owns the name or the owner offers no application object; a call that got no
// answer may still be taken in by the owner, so that launch ends instead.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Primary,     // this process owns the name and hears later launches
        HandedOver,  // the running instance took the paths; this one should end
        Unanswered,  // the owner did not answer (it may be stopped or stuck): the
                     // paths may still reach it, so this one should end too,
                     // without a window, saying so (see handOverError())
        Alone,       // no session bus, or an owner that offers no application: run on its own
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

    // Why the hand-over of the last start() that ended Unanswered got no
    // answer: the bus's error name, such as org.freedesktop.DBus.Error.NoReply.
    QString handOverError() const { return handOverError_; }

    static constexpr int DefaultTimeoutMs = 10000;
    // An Open call is looked at up to this many URIs, in the order given;
    // any beyond them are ignored, as if they had not been sent. Far more
    // than a file manager hands over, and it bounds what any peer on the
    // session bus can make the window do with one call.
    static constexpr int MaxURIsPerOpen = 100000;

private:
    friend class ApplicationAdaptor;
    void request(const QStringList& uris, const QVariantMap& platformData);
    // Runs a request queued by the adaptor, once the call has been answered.
    void take(const QStringList& uris, const QString& activationToken);
    bool claim();
    enum class Delivery { Taken, NotTaken, Unknown };
    Delivery handOver(const std::vector<FileURL>& paths);

    QDBusConnection bus_;
    QString appId_;
    QString objectPath_;
    int timeoutMs_;
    bool owned_ = false;
    QString handOverError_;
    Handler handler_;
    std::unique_ptr<QObject> adaptor_;
};

}  // namespace tavrelin
