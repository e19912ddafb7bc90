// The real window over the real engine: takes in one folder the way the folder
// chooser does, converts all, and saves the window as a PNG once the batch has
// finished, with its first converted row selected (and, if it catches one, a
// second PNG while a job converts).
#include <QApplication>
#include <QTableView>
#include <QTimer>

#include "core/app_delegate.h"
#include "core/texts.h"
#include "platform/file_services.h"
#include "platform/media/media_services.h"
#include "ui/desktop_app.h"
#include "ui/main_window.h"
#include "ui/file_chooser.h"
#include "ui/folder_reveal.h"
#include "ui/job_table_model.h"
#include "ui/qt_main_queue.h"
#include "ui/qt_paths.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 3) return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString finishedShot = QString::fromLocal8Bit(argv[2]);
    const QString convertingShot = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();

    tavrelin::QtMainQueue mainQueue;
    auto delegate =
        tavrelin::AppDelegate::make({tavrelin::defaultFileManager(), tavrelin::defaultMediaServices(), mainQueue});
    tavrelin::DialogFileChooser chooser;
    auto revealer = tavrelin::defaultFolderRevealer();
    tavrelin::DesktopApp app(delegate, mainQueue, {chooser, *revealer});
    app.applicationDidFinishLaunching();
    tavrelin::MainWindow* window = app.window();

    bool convertingSaved = convertingShot.isEmpty();
    int exitCode = 1;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!convertingSaved) {
            bool exporting = false;
            for (int row = 0; row < window->model()->rowCount(); ++row)
                exporting |= window->model()->data(window->model()->index(row, 1), tavrelin::JobTableModel::ProgressRole).isValid();
            if (exporting) {
                window->grab().save(convertingShot, "PNG");
                convertingSaved = true;
            }
        }
        if (!delegate->converting()) {
            poll.stop();
            // The first converted row selected, as after a click on it: the
            // shot shows a selected row beside unselected ones.
            for (int row = 0; row < window->model()->rowCount(); ++row)
                if (window->model()->data(window->model()->index(row, 1)).toString() == tavrelin::texts::StateComplete) {
                    window->table()->setFocus();
                    window->table()->selectRow(row);
                    break;
                }
            // Let the last reload paint before the shot.
            QTimer::singleShot(300, [&] {
                exitCode = window->grab().save(finishedShot, "PNG") ? 0 : 1;
                QApplication::quit();
            });
        }
    });
    QTimer::singleShot(500, [&] {
        window->actions().takeFolder(tavrelin::fileURLFromQt(folder, true));
        delegate->convertAll();
        poll.start();
    });
    QTimer::singleShot(120000, [] { QApplication::exit(1); });
    QApplication::exec();
    app.shutdown();
    return exitCode;
}
