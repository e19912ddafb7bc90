/*
 * Publishes batch progress as the launcher-entry Update signal on D-Bus, carrying the app's
 * desktop-file URI and a property map. showProgress() clamps the fraction and skips any update
 * whose rounded permille and remaining count both equal the last ones sent. clearProgress() hides
 * both indicators and forgets the last state, so the next show is always sent.
 */
#include "ui/launcher_progress.h"

#include <QDBusMessage>

namespace tavrelin {
namespace {

const QString Interface = QStringLiteral("com.canonical.Unity.LauncherEntry");
// Listeners match on the interface and the app URI; the path is only ours.
const QString Path = QStringLiteral("/io/github/tavrelin/Tavrelin/LauncherEntry");

}  // namespace

LauncherEntryProgress::LauncherEntryProgress(QDBusConnection bus, QString desktopFileId)
    : bus_(std::move(bus)), appUri_(QStringLiteral("application://") + desktopFileId) {}

void LauncherEntryProgress::showProgress(double fraction, long remaining) {
    fraction = qBound(0.0, fraction, 1.0);
    // Rounds to thousandths, e.g. 0.4567 gives 457, so a change smaller than a thousandth with the
    // same count sends nothing.
    const int permille = qRound(fraction * 1000);
    if (permille == lastPermille_ && remaining == lastRemaining_) return;
    lastPermille_ = permille;
    lastRemaining_ = remaining;
    update({{QStringLiteral("progress"), fraction},
            {QStringLiteral("progress-visible"), true},
            {QStringLiteral("count"), qint64(remaining)},
            {QStringLiteral("count-visible"), true}});
}

void LauncherEntryProgress::clearProgress() {
    lastPermille_ = -1;
    lastRemaining_ = -1;
    update({{QStringLiteral("progress-visible"), false}, {QStringLiteral("count-visible"), false}});
}

void LauncherEntryProgress::update(const QVariantMap& properties) {
    // On a disconnected bus the update is dropped silently; the last-sent state has already been
    // recorded by then.
    if (!bus_.isConnected()) return;
    QDBusMessage signal = QDBusMessage::createSignal(Path, Interface, QStringLiteral("Update"));
    signal << appUri_ << properties;
    bus_.send(signal);
}

}  // namespace tavrelin
