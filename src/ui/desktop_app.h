#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QString>

#include "ui/main_window.h"

namespace tavrelin {

class AppDelegate;
class QtMainQueue;

// The application's life around the one controller: at launch the empty job
// list and the window; when the window closes (during a batch, once the user
// has agreed to stop it) or the desktop session ends, the end.
class DesktopApp {
public:
    DesktopApp(std::shared_ptr<AppDelegate> delegate, QtMainQueue& mainQueue, WindowServices services);
    ~DesktopApp();

    void applicationDidFinishLaunching();

    // Paths from outside the window (the command line, a later launch, the
    // desktop) go through intake like a drop; while a batch runs, they join
    // it. Then the window comes to the front, with the desktop's
    // `activationToken` where one came along.
    void open(const std::vector<FileURL>& paths, const QString& activationToken = QString());

    // Stops everything that still runs: a batch is stopped as "Stop" stops
    // it, its export waited for, so it leaves nothing behind; nothing queued
    // starts any more. Safe to call more than once.
    void shutdown();

    // The desktop session ends (logout, or a signal to end): the clean-up of
    // closing runs without a question, and the program quits.
    void endSession();

    // Runs when the window closes, before shutdown() waits for an export in
    // flight: for what must not wait, such as giving up the bus name.
    void setBeforeShutdown(std::function<void()> first) { beforeShutdown_ = std::move(first); }

    MainWindow* window() const { return window_.get(); }

private:
    std::shared_ptr<AppDelegate> delegate_;
    QtMainQueue& mainQueue_;
    WindowServices services_;
    std::unique_ptr<MainWindow> window_;
    std::function<void()> beforeShutdown_;
    bool ended_ = false;
};

}  // namespace tavrelin
