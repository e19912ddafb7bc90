// The real window over the real engine, shot on a real X display at each
// step of a batch: a folder taken in the way the folder chooser takes it,
// "Convert all", the window while a job converts (with "Stop"), the question
// that closing it then asks (the whole screen), the window after "Stop", and
// after a second "Convert all" has finished, with its first converted row
// selected. A large sparse movie is added to the folder first, so that there
// is an export long enough to be caught; it is taken out of the list after
// the stop. Then the About box (the whole screen); "batch-progress.png" is
// the window a few seconds into the large movie, with the batch strip.
#include <filesystem>
#include <string>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTimer>

#include "core/app_delegate.h"
#include "core/texts.h"
#include "media/files/support/sparse_large_movie.h"
#include "platform/file_services.h"
#include "platform/media/media_services.h"
#include "ui/desktop_app.h"
#include "ui/file_chooser.h"
#include "ui/folder_reveal.h"
#include "ui/job_table_model.h"
#include "ui/main_window.h"
#include "ui/qt_main_queue.h"
#include "ui/qt_paths.h"
#include "tests/ui/window_parts.h"

namespace {

bool saveScreen(const QString& path) {
    return QGuiApplication::primaryScreen()->grabWindow(0).save(path, "PNG");
}

}  // namespace

// Usage: ui_batch_snapshot FOLDER SMALL_MOVIE OUT_DIR
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 4) return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const std::filesystem::path small = argv[2];
    const QString out = QString::fromLocal8Bit(argv[3]) + QLatin1Char('/');
    const std::filesystem::path large = std::filesystem::path(argv[1]) / "card_dump_00.mov";
    std::string why;
    if (!tavrelin::mediatests::writeSparseLargeMovie(small, large, 64, 64u << 20, why)) return 3;

    tavrelin::QtMainQueue mainQueue;
    auto delegate =
        tavrelin::AppDelegate::make({tavrelin::defaultFileManager(), tavrelin::defaultMediaServices(), mainQueue});
    tavrelin::DialogFileChooser chooser;
    auto revealer = tavrelin::defaultFolderRevealer();
    tavrelin::DesktopApp app(delegate, mainQueue, {chooser, *revealer});
    app.applicationDidFinishLaunching();
    tavrelin::MainWindow* window = app.window();
    auto* model = tavrelin::test::part<tavrelin::JobTableModel>(*window, "jobTableModel");
    auto* table = tavrelin::test::part<QTableView>(*window, "jobTable");
    auto* convertButton = tavrelin::test::part<QPushButton>(*window, "convertButton");
    // Shown only for a moment each: null otherwise.
    const auto quitQuestion = [&] { return window->findChild<QMessageBox*>(QStringLiteral("quitQuestion")); };
    const auto aboutBox = [&] { return window->findChild<QMessageBox*>(QStringLiteral("aboutBox")); };

    const auto rowOf = [&](const std::filesystem::path& source) {
        for (int row = 0; row < model->rowCount(); ++row)
            if (delegate->jobs()->at(static_cast<std::size_t>(row))->source()->path() == source.string()) return row;
        return -1;
    };
    const auto after = [](int ms, std::function<void()> step) { QTimer::singleShot(ms, std::move(step)); };
    int exitCode = 1;
    bool ok = true;

    // Each step waits for what the last one started, then shoots.
    std::function<void()> askToClose, askToCloseNow, stop, convertTheRest, finish;
    QTimer poll;
    poll.setInterval(10);
    std::function<bool()> waitingFor;
    std::function<void()> next;
    const auto waitFor = [&](std::function<bool()> condition, std::function<void()> then) {
        waitingFor = std::move(condition);
        next = std::move(then);
        poll.start();
    };
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!waitingFor()) return;
        poll.stop();
        next();
    });

    askToClose = [&] {
        ok &= window->grab().save(out + "stop-button.png", "PNG");
        // A little later, with the time left worked out.
        after(2500, [&] {
            ok &= window->grab().save(out + "batch-progress.png", "PNG");
            askToCloseNow();
        });
    };
    askToCloseNow = [&] {
        window->close();  // asks, since a batch runs
        after(400, [&] {
            ok &= quitQuestion() != nullptr && saveScreen(out + "close-question.png");
            // "Cancel": the batch goes on.
            if (QMessageBox* question = quitQuestion())
                for (QAbstractButton* each : question->buttons())
                    if (each->text() == QLatin1String("Cancel")) each->click();
            after(200, stop);
        });
    };
    stop = [&] {
        convertButton->click();  // "Stop"
        waitFor([&] { return !delegate->converting(); }, [&] {
            after(300, [&] {
                ok &= window->grab().save(out + "stopped.png", "PNG");
                convertTheRest();
            });
        });
    };
    convertTheRest = [&] {
        // The large movie leaves the list; the others convert.
        table->selectRow(rowOf(large));
        window->removeSelectedJobs();
        std::filesystem::remove(large);
        delegate->convertAll();
        waitFor([&] { return !delegate->converting(); }, finish);
    };
    finish = [&] {
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->data(model->index(row, 1), tavrelin::JobTableModel::StateRole).value<tavrelin::JobState>() ==
                tavrelin::JobState::Complete) {
                table->setFocus();
                table->selectRow(row);
                break;
            }
        after(300, [&] {
            ok &= window->grab().save(out + "batch.png", "PNG");
            window->showAbout();
            after(500, [&] {
                ok &= aboutBox() != nullptr && saveScreen(out + "about.png");
                exitCode = ok ? 0 : 1;
                QApplication::quit();
            });
        });
    };

    after(500, [&] {
        window->actions().takeFolder(tavrelin::fileURLFromQt(folder, true));
        delegate->convertAll();
        waitFor(
            [&] {
                const int row = rowOf(large);
                return row >= 0 && model->data(model->index(row, 1), tavrelin::JobTableModel::ProgressRole).isValid();
            },
            [&] { after(300, askToClose); });
    });
    QTimer::singleShot(300000, [] { QApplication::exit(1); });
    QApplication::exec();
    app.shutdown();
    std::filesystem::remove(large);
    return exitCode;
}
