#include "ui/desktop_app.h"

#include <QApplication>

#include "core/app_delegate.h"
#include "ui/palette.h"
#include "ui/qt_main_queue.h"

namespace tavrelin {

DesktopApp::DesktopApp(std::shared_ptr<AppDelegate> delegate, QtMainQueue& mainQueue, WindowServices services)
    : delegate_(std::move(delegate)), mainQueue_(mainQueue), services_(services) {}

DesktopApp::~DesktopApp() {
    shutdown();
    delegate_->setView(nullptr);
}

void DesktopApp::applicationDidFinishLaunching() {
    delegate_->setJobs(std::make_shared<JobList>());
    QApplication::setWindowIcon(applicationIcon());
    applyWindowLook();
    window_ = buildWindow(delegate_, services_);
    // Closing the window ends the program; QApplication quits once its last
    // window is closed.
    QObject::connect(window_.get(), &MainWindow::closing, window_.get(), [this] {
        if (ended_) return;
        ended_ = true;
        if (beforeShutdown_) beforeShutdown_();
        shutdown();
    });
    // At logout the session manager asks the program to save its work
    // before it ends: the batch is stopped then, leaving nothing.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, window_.get(), [this] { endSession(); });
}

void DesktopApp::open(const std::vector<FileURL>& paths, const QString& activationToken) {
    if (!window_) return;
    if (!paths.empty()) window_->actions().takePaths(paths);
    // Wayland lets a window take the focus only with a token from the
    // launcher; Qt reads it from the environment when activating.
    if (!activationToken.isEmpty()) qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void DesktopApp::shutdown() {
    // The window is going: the batch's end is not shown, nor announced.
    delegate_->setView(nullptr);
    // The stop ends the batch at once; nothing queued after it runs.
    delegate_->stopConvertingAndWait();
    mainQueue_.close();
}

void DesktopApp::endSession() {
    if (ended_) return;
    ended_ = true;
    if (beforeShutdown_) beforeShutdown_();
    shutdown();
    QApplication::quit();
}

}  // namespace tavrelin
