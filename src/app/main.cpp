#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <QApplication>
#include <QSocketNotifier>

#include "app/cli_signals.h"
#include "app/command_line_path_check.h"
#include "app/command_line_paths.h"
#include "core/app_delegate.h"
#include "platform/file_services.h"
#include "platform/media/media_services.h"
#include "ui/app_identity.h"
#include "ui/desktop_app.h"
#include "ui/desktop_notifier.h"
#include "ui/translation.h"
#include "ui/file_chooser.h"
#include "ui/folder_reveal.h"
#include "ui/launcher_progress.h"
#include "ui/qt_main_queue.h"
#include "ui/single_instance.h"

namespace {

constexpr const char* Usage =
    "Usage: tavrelin [PATH...]\n"
    "Opens the Tavrelin window, which converts QuickTime movies (.mov) to MP4\n"
    "without re-encoding.\n"
    "\n"
    "Each PATH is a movie file, or a folder whose top-level .mov entries are taken\n"
    "(hidden entries and subfolders left out); they are listed as jobs in the order\n"
    "given. A PATH that cannot be taken is said on standard error, as tavrelin-cli\n"
    "says it, and neither listed nor handed over:\n"
    "  tavrelin: cannot access 'X': No such file or directory\n"
    "  tavrelin: 'X' is not a .mov file\n"
    "When a Tavrelin window is open already, the paths go to it and this\n"
    "launch ends; if that window does not answer, the launch says so and ends with\n"
    "status 1, still without a window of its own. Qt's own options (such as\n"
    "-style NAME) are taken as in every Qt program; every other argument is a\n"
    "path. After --, every argument is a path.\n"
    "\n"
    "  -h, --help     show this help and end\n"
    "      --version  show the version and end\n";

// --help and --version are answered before the toolkit starts, so they work
// without a display. Returns the exit status, or -1 to go on.
int answerOnConsole(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) break;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("tavrelin %s\n", TAVRELIN_VERSION);
            return 0;
        }
    }
    return -1;
}

// What is left once the toolkit has taken its own options out of argv.
std::vector<std::string> pathArguments(int argc, char** argv) {
    std::vector<std::string> paths;
    bool pathsOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (!pathsOnly && std::strcmp(argv[i], "--") == 0) {
            pathsOnly = true;
            continue;
        }
        paths.emplace_back(argv[i]);
    }
    return paths;
}

}  // namespace

// The desktop app: the window, taking the paths of its command line and of
// every later launch, and ending when the window is closed.
int main(int argc, char** argv) {
    if (const int status = answerOnConsole(argc, argv); status >= 0) return status;

    QApplication application(argc, argv);
    // Watched from the start, so a signal that comes before the window is up
    // still ends the program through the clean-up below.
    tavrelin::SignalWatch endSignals;
    QApplication::setApplicationName(QStringLiteral("Tavrelin"));
    QApplication::setDesktopFileName(QString::fromUtf8(tavrelin::app_identity::AppId));
    // The window speaks the session's language where it has a catalogue for it.
    tavrelin::installTranslations(QLocale::system());
    // A relative path with no current folder to resolve it names nothing:
    // no path is taken, and standard error says why, as tavrelin-cli does.
    const std::vector<std::string> arguments = pathArguments(argc, argv);
    const auto locations = tavrelin::absoluteURLsForArguments(arguments);
    if (locations.failure) std::fprintf(stderr, "tavrelin: %s\n", locations.failure->c_str());
    // A path that cannot be taken is said here, on the launching console,
    // before any hand-over, and is neither listed nor handed over.
    const auto checked = tavrelin::checkPaths(arguments, locations.urls, tavrelin::defaultFileManager());
    for (const auto& refusal : checked.refusals) std::fprintf(stderr, "tavrelin: %s\n", refusal.c_str());
    const std::vector<tavrelin::FileURL>& paths = checked.urls;

    tavrelin::SingleInstance instance(QDBusConnection::sessionBus(), QString::fromUtf8(tavrelin::app_identity::AppId));
    switch (instance.start(paths)) {
    case tavrelin::SingleInstance::Outcome::HandedOver:
        return 0;
    case tavrelin::SingleInstance::Outcome::Unanswered:
        // The window may still take the request in once it answers; a window
        // of this launch's own could then show the same files twice.
        std::fprintf(stderr,
                     "tavrelin: the Tavrelin window that is open already did not answer (%s).\n"
                     "The request was left with it; no second window was opened.\n",
                     instance.handOverError().toLocal8Bit().constData());
        return 1;
    case tavrelin::SingleInstance::Outcome::Primary:
    case tavrelin::SingleInstance::Outcome::Alone:
        break;
    }

    tavrelin::QtMainQueue mainQueue;
    auto delegate = tavrelin::AppDelegate::make(
        {tavrelin::defaultFileManager(), tavrelin::defaultMediaServices(), mainQueue});
    tavrelin::DialogFileChooser chooser;
    auto revealer = tavrelin::defaultFolderRevealer();
    tavrelin::DesktopNotifier notifier(QDBusConnection::sessionBus(), QString::fromUtf8(tavrelin::app_identity::AppId));
    tavrelin::LauncherEntryProgress launcher(QDBusConnection::sessionBus(),
                                             QString::fromUtf8(tavrelin::app_identity::DesktopFileId));
    tavrelin::DesktopApp app(delegate, mainQueue, {chooser, *revealer, &notifier, &launcher});
    app.applicationDidFinishLaunching();
    if (!paths.empty()) app.open(paths);
    instance.setHandler([&app](const std::vector<tavrelin::FileURL>& more, const QString& token) { app.open(more, token); });
    // Closing the window ends the program: from then on a new launch opens a
    // window of its own. The name goes first, before the wait for an export
    // in flight, so such a launch is not left waiting for an answer.
    app.setBeforeShutdown([&instance] { instance.release(); });
    // The session ending (logout ends its programs with SIGTERM or SIGHUP)
    // or Ctrl-C in a terminal: the batch is stopped and waited for, leaving
    // nothing behind, without a question, and the program ends.
    QSocketNotifier onSignal(endSignals.fd(), QSocketNotifier::Read);
    QObject::connect(&onSignal, &QSocketNotifier::activated, [&onSignal, &app] {
        onSignal.setEnabled(false);
        app.endSession();
    });
    QApplication::exec();
    app.shutdown();
    return 0;
}
