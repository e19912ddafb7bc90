#pragma once

#include <QDBusConnection>
#include <QString>

namespace tavrelin {

// Shows a batch's progress on the program's launcher (task bar entry, dock icon).
class ProgressPublisher {
public:
    virtual ~ProgressPublisher() = default;
    // `fraction` of the batch done (0 to 1) and the jobs still to do.
    virtual void showProgress(double fraction, long remaining) = 0;
    // Takes the progress and the count off the launcher again.
    virtual void clearProgress() = 0;
};

// com.canonical.Unity.LauncherEntry: the Update signal, read by KDE Plasma's
// task manager and by the GNOME docks. A signal needs no answer, so nothing
// ever waits; without listeners it goes nowhere.
class LauncherEntryProgress final : public ProgressPublisher {
public:
    LauncherEntryProgress(QDBusConnection bus, QString desktopFileId);

    void showProgress(double fraction, long remaining) override;
    void clearProgress() override;

private:
    void update(const QVariantMap& properties);

    QDBusConnection bus_;
    QString appUri_;
    // The last state sent; an unchanged one is not sent again.
    int lastPermille_ = -1;
    long lastRemaining_ = -1;
};

}  // namespace tavrelin
