#include <QApplication>

#include "core/app_delegate.h"
#include "platform/file_services.h"
#include "platform/media/media_services.h"
#include "ui/desktop_app.h"
#include "ui/file_chooser.h"
#include "ui/folder_reveal.h"
#include "ui/qt_main_queue.h"

// The desktop app. It takes no arguments (any given are ignored), reads no
// settings, and ends when its window is closed.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrelin"));
    QApplication::setDesktopFileName(QStringLiteral("io.github.tavrelin.Tavrelin"));

    tavrelin::QtMainQueue mainQueue;
    auto delegate = tavrelin::AppDelegate::make(
        {tavrelin::defaultFileManager(), tavrelin::defaultMediaServices(), mainQueue});
    tavrelin::DialogFileChooser chooser;
    auto revealer = tavrelin::defaultFolderRevealer();
    tavrelin::DesktopApp app(delegate, mainQueue, {chooser, *revealer});
    app.applicationDidFinishLaunching();
    QApplication::exec();
    app.shutdown();
    return 0;
}
