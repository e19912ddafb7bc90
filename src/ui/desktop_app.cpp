#include "ui/desktop_app.h"

#include <QApplication>

#include "core/app_delegate.h"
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
    window_ = buildWindow(delegate_, services_);
    // Closing the window ends the program; QApplication quits once its last
    // window is closed.
    QObject::connect(window_.get(), &MainWindow::closing, window_.get(), [this] { shutdown(); });
}

void DesktopApp::shutdown() {
    // First close the queue: the cancelled export's completion must not
    // start the next job on the way out.
    mainQueue_.close();
    if (auto session = delegate_->currentExport()) {
        session->cancel();
        session->waitUntilFinished();
    }
}

}  // namespace tavrelin
