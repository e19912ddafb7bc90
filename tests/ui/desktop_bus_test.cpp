// The desktop around the window, over a real (private) session bus: one
// window per session with the real `tavrelin` as the later launch, the
// notification at the end of an unseen batch, and the launcher's progress.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QProcess>
#include <QSignalSpy>
#include <QWidget>

#include "core/texts.h"
#include "platform/file_services.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/desktop_stand_ins.h"
#include "tests/ui/private_bus.h"
#include "tests/ui/ui_harness.h"
#include "ui/app_identity.h"
#include "ui/desktop_notifier.h"
#include "ui/file_manager_revealer.h"
#include "ui/launcher_progress.h"
#include "ui/single_instance.h"

namespace tavrelin::test {
namespace {

const QString AppId = QString::fromUtf8(app_identity::AppId);

std::vector<std::string> jobPaths(const AppDelegate& delegate) {
    std::vector<std::string> paths;
    for (const auto& job : *delegate.jobs()) paths.push_back(job->source()->path());
    return paths;
}

// Sets `program` up as the real program run in `folder`, with the test's bus
// at `address` as its session bus, and starts it.
void startProgram(QProcess& program, const QString& address, const QStringList& arguments,
                  const std::filesystem::path& folder, const QProcessEnvironment& extra = QProcessEnvironment()) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("XDG_ACTIVATION_TOKEN");
    environment.remove("DESKTOP_STARTUP_ID");
    environment.insert("DBUS_SESSION_BUS_ADDRESS", address);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    for (const QString& key : extra.keys()) environment.insert(key, extra.value(key));
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(QString::fromStdString(folder.string()));
    program.start(TAVRELIN_APP_PATH, arguments);
}

// A run of the real program that the test may leave at any point: one still
// running then, stopped or not, is ended.
struct Program {
    ~Program() {
        if (process.state() == QProcess::NotRunning) return;
        ::kill(static_cast<pid_t>(process.processId()), SIGCONT);
        process.kill();
        process.waitForFinished(WaitLimitMs);
    }
    pid_t pid() const { return static_cast<pid_t>(process.processId()); }
    QProcess process;
};

// The window of the first launch, in this process, owning the app id on the
// test's bus; later launches are the real program.
class OneWindow : public PrivateBus {
protected:
    void SetUp() override {
        PrivateBus::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The harness's own media: an export runs until the test finishes it.
        harness = std::make_unique<WindowHarness>(&defaultFileManager());
        instance = std::make_unique<SingleInstance>(service(), AppId);
        ASSERT_EQ(instance->start({}), SingleInstance::Outcome::Primary);
        instance->setHandler([this](const std::vector<FileURL>& paths, const QString& token) {
            ++requests;
            tokens.push_back(token);
            harness->app->open(paths, token);
        });
    }
    void TearDown() override {
        instance.reset();
        harness.reset();
        PrivateBus::TearDown();
    }

    // Runs the real program in `folder` with the test's bus as its session
    // bus, and returns its exit status once it has ended; the lines of its
    // own on standard error go to `errors` when given.
    int launch(const QStringList& arguments, const std::filesystem::path& folder,
               const QProcessEnvironment& extra = QProcessEnvironment(), QString* errors = nullptr) {
        Program program;
        program.process.setProcessChannelMode(errors ? QProcess::ForwardedOutputChannel
                                                     : QProcess::ForwardedErrorChannel);
        QSignalSpy ended(&program.process, &QProcess::finished);
        startProgram(program.process, address, arguments, folder, extra);
        // The event loop must run meanwhile: this process answers the hand-over.
        if (!program.process.waitForStarted(WaitLimitMs) || !ended.wait(WaitLimitMs)) return -1;
        // The toolkit's own warnings (a runtime folder not set, say) are not the program's.
        if (errors) {
            errors->clear();
            for (const QString& line : QString::fromLocal8Bit(program.process.readAllStandardError()).split('\n'))
                if (line.startsWith("tavrelin: ")) *errors += line + '\n';
        }
        return program.process.exitStatus() == QProcess::NormalExit ? program.process.exitCode() : -1;
    }

    std::unique_ptr<WindowHarness> harness;
    std::unique_ptr<SingleInstance> instance;
    int requests = 0;
    QStringList tokens;
};

void touch(const std::filesystem::path& path) { std::ofstream(path) << "x"; }

TEST_F(OneWindow, ALaterLaunchHandsItsPathsToTheWindowAndEnds) {
    TempFolder temp;
    const auto& root = temp.path();
    for (const char* name : {"a.mov", "b.MOV", "notes.txt", "-dash.mov"}) touch(root / name);
    std::filesystem::create_directories(root / "folder" / "sub");
    for (const char* name : {"x.mov", ".hidden.mov", "sub/y.mov", "c.mp4"}) touch(root / "folder" / name);
    const std::string r = root.string();

    struct Case {
        const char* what;
        QStringList arguments;
        std::vector<std::string> jobs;
        QString errors;
    };
    const Case cases[] = {
        {"files, in the order given", {"b.MOV", "a.mov"}, {r + "/b.MOV", r + "/a.mov"}, ""},
        {"a folder: its top-level movies only", {"folder/"}, {r + "/folder/x.mov"}, ""},
        {"a folder and a file by absolute path", {QString::fromStdString(r + "/folder"), "a.mov"},
         {r + "/folder/x.mov", r + "/a.mov"}, ""},
        // The launching console hears of each path not taken, as tavrelin-cli
        // says it; the window lists nothing for it.
        {"a file that is not a movie", {"notes.txt", "a.mov"}, {r + "/a.mov"},
         "tavrelin: 'notes.txt' is not a .mov file\n"},
        {"missing paths", {"gone.mov", "gone/", "a.mov", "gone/clip.mov"}, {r + "/a.mov"},
         "tavrelin: cannot access 'gone.mov': No such file or directory\n"
         "tavrelin: cannot access 'gone/': No such file or directory\n"
         "tavrelin: cannot access 'gone/clip.mov': No such file or directory\n"},
        {"Qt options mixed in", {"-style", "fusion", "a.mov", "-qwindowtitle", "title.mov", "folder"},
         {r + "/a.mov", r + "/folder/x.mov"}, ""},
        {"after --, a name with a dash", {"--", "-dash.mov"}, {r + "/-dash.mov"}, ""},
        {"a file named twice", {"a.mov", "folder/../a.mov"}, {r + "/a.mov"}, ""},
        {"dot segments and doubled slashes", {".//folder/.", "./a.mov"}, {r + "/folder/x.mov", r + "/a.mov"}, ""},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        harness->delegate->clear();
        const int before = requests;
        QString errors;
        EXPECT_EQ(launch(each.arguments, root, QProcessEnvironment(), &errors), 0);
        EXPECT_EQ(requests, before + 1);
        EXPECT_EQ(jobPaths(*harness->delegate), each.jobs);
        EXPECT_EQ(errors.toStdString(), each.errors.toStdString());
    }
}

TEST_F(OneWindow, ALaterLaunchWithoutPathsRaisesTheWindowWithItsToken) {
    TempFolder temp;
    touch(temp.path() / "a.mov");
    harness->add({temp.path().string() + "/a.mov"});
    harness->window->hide();
    QProcessEnvironment launcher;
    launcher.insert("XDG_ACTIVATION_TOKEN", "token-1");
    EXPECT_EQ(launch({}, temp.path(), launcher), 0);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(tokens, QStringList{"token-1"});
    EXPECT_TRUE(harness->window->isVisible());
    EXPECT_EQ(harness->delegate->jobs()->size(), 1u);
    qunsetenv("XDG_ACTIVATION_TOKEN");  // handed to Qt through the environment
}

// A movie double-clicked in the file manager during a batch: the real
// program hands it over, and the running batch converts it too.
TEST_F(OneWindow, PathsHandedOverDuringABatchAreConvertedByIt) {
    TempFolder temp;
    touch(temp.path() / "a.mov");
    touch(temp.path() / "b.mov");
    std::filesystem::create_directories(temp.path() / "folder");
    touch(temp.path() / "folder" / "c10.mov");
    touch(temp.path() / "folder" / "c9.mov");
    const std::string r = temp.path().string();
    harness->add({r + "/a.mov"});
    harness->delegate->convertAll();
    ASSERT_TRUE(harness->delegate->converting());
    ASSERT_EQ(harness->media.sessions.size(), 1u);
    EXPECT_EQ(launch({"b.mov", "folder"}, temp.path()), 0);
    EXPECT_EQ(requests, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return jobPaths(*harness->delegate).size() == 4; }, WaitLimitMs));
    EXPECT_EQ(jobPaths(*harness->delegate),
              (std::vector<std::string>{r + "/a.mov", r + "/b.mov", r + "/folder/c9.mov", r + "/folder/c10.mov"}));
    EXPECT_EQ(harness->summaryText(), QString::fromUtf8(texts::SummaryConverting));
    for (std::size_t done = 0; done < 4; ++done) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return harness->media.sessions.size() == done + 1; }, WaitLimitMs));
        harness->media.sessions[done]->finish(ExportStatus::Completed);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !harness->delegate->converting(); }, WaitLimitMs));
    EXPECT_EQ(harness->summaryText(), "Finished: 4 converted, 0 not converted.");
}

TEST_F(OneWindow, OnlyLocalFileURIsAreTakenFromTheBus) {
    QDBusMessage call = QDBusMessage::createMethodCall(AppId, "/io/github/tavrelin/Tavrelin",
                                                       "org.freedesktop.Application", "Open");
    call << QStringList{"https://example.org/a.mov", "file://elsewhere/b.mov", "relative.mov",
                        "file:///tmp/c%20d.mov",      "file:///tmp/%00.mov",   "file://localhost/tmp/%C3%A9.mov",
                        "file:///tmp/e.mov?x",        "sftp:///tmp/f.mov"}
         << QVariantMap();
    QDBusPendingCallWatcher watcher(client().asyncCall(call));
    QSignalSpy answered(&watcher, &QDBusPendingCallWatcher::finished);
    ASSERT_TRUE(answered.wait(WaitLimitMs));
    EXPECT_FALSE(watcher.isError());
    // Answered first, taken in afterwards.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests == 1; }, WaitLimitMs));
    EXPECT_EQ(jobPaths(*harness->delegate), (std::vector<std::string>{"/tmp/c d.mov", "/tmp/\xC3\xA9.mov"}));
}

// DBusActivatable=true: the desktop calls the app id on the bus, and the bus
// starts the program from its service file when it is not running.
TEST(DBusActivation, TheBusStartsTheAppForAnOpen) {
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty()) GTEST_SKIP() << "dbus-daemon not installed";
    TempFolder temp;
    const auto services = temp.path() / "services";
    std::filesystem::create_directories(services);
    std::ofstream(services / (AppId.toStdString() + ".service"))
        << "[D-BUS Service]\nName=" << AppId.toStdString() << "\nExec=" << TAVRELIN_APP_PATH << "\n";
    // The standard session bus with the test's service folder first, so it
    // wins over an installed package's.
    std::ofstream(temp.path() / "session.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><servicedir>" << services.string() << "</servicedir>"
        << "<include>/usr/share/dbus-1/session.conf</include></busconfig>\n";
    // The daemon leads a process group of its own, which what it starts
    // joins: ending the group ends the app the bus started, however the test
    // leaves.
    struct Daemon {
        ~Daemon() {
            QDBusConnection::disconnectFromBus("activation");
            if (process.processId() > 0) ::kill(-static_cast<pid_t>(process.processId()), SIGTERM);
            process.waitForFinished(WaitLimitMs);
        }
        QProcess process;
    } daemon;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");  // handed on to what the bus starts
    daemon.process.setProcessEnvironment(environment);
    daemon.process.setChildProcessModifier([] { ::setpgid(0, 0); });
    daemon.process.start("dbus-daemon",
                         {"--nofork", "--print-address",
                          QString::fromStdString("--config-file=" + (temp.path() / "session.conf").string())});
    ASSERT_TRUE(daemon.process.waitForReadyRead(WaitLimitMs));
    const QString address = QString::fromUtf8(daemon.process.readLine()).trimmed();
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, "activation");

        QDBusMessage open = QDBusMessage::createMethodCall(AppId, "/io/github/tavrelin/Tavrelin",
                                                           "org.freedesktop.Application", "Open");
        open << QStringList{"file:///tmp/a.mov"} << QVariantMap();
        QDBusPendingCallWatcher opened(bus.asyncCall(open, 60000));
        QSignalSpy answered(&opened, &QDBusPendingCallWatcher::finished);
        EXPECT_TRUE(answered.wait(WaitLimitMs));
        EXPECT_FALSE(opened.isError()) << opened.error().message().toStdString();

        const QDBusReply<uint> pid = bus.interface()->servicePid(AppId);
        ASSERT_TRUE(pid.isValid());
        EXPECT_EQ(::getpgid(static_cast<pid_t>(pid.value())), static_cast<pid_t>(daemon.process.processId()))
            << "the app the bus started is in the group that is ended";
    }
}

TEST_F(PrivateBus, AnOwnerWithoutTheApplicationLeavesTheLaunchOnItsOwn) {
    // The name is taken by a connection that offers no application object.
    ASSERT_TRUE(service().registerService(AppId));
    SingleInstance later(client(), AppId);
    EXPECT_EQ(later.start({FileURL("/tmp/a.mov")}), SingleInstance::Outcome::Alone);
}

TEST_F(PrivateBus, TheOwnerAnswersBeforeItTakesThePathsIn) {
    SingleInstance first(service(), AppId);
    ASSERT_EQ(first.start({}), SingleInstance::Outcome::Primary);
    QDBusMessage open = QDBusMessage::createMethodCall(AppId, "/io/github/tavrelin/Tavrelin",
                                                       "org.freedesktop.Application", "Open");
    open << QStringList{"file:///tmp/a.mov"} << QVariantMap();
    QDBusPendingCall pending = client().asyncCall(open, WaitLimitMs);
    std::optional<bool> answeredFirst;
    std::vector<std::string> taken;
    first.setHandler([&](const std::vector<FileURL>& paths, const QString&) {
        // An intake as slow as can be: it holds this thread, the owner's,
        // until the caller has its answer, which must have gone already.
        QDBusPendingCall call = pending;
        call.waitForFinished();
        answeredFirst = !call.isError();
        for (const FileURL& path : paths) taken.push_back(path.path());
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answeredFirst.has_value(); }, WaitLimitMs));
    EXPECT_TRUE(*answeredFirst) << pending.error().name().toStdString();
    EXPECT_EQ(taken, std::vector<std::string>{"/tmp/a.mov"});
}

TEST_F(PrivateBus, AnOwnerThatDoesNotAnswerEndsTheLaunchAndStillGetsThePaths) {
    SingleInstance first(service(), AppId);
    ASSERT_EQ(first.start({}), SingleInstance::Outcome::Primary);
    std::vector<std::string> taken;
    first.setHandler([&](const std::vector<FileURL>& paths, const QString&) {
        for (const FileURL& path : paths) taken.push_back(path.path());
    });
    // The owner's object lives on this thread, which the later launch's call
    // holds: the owner cannot answer before that call gives up, however long
    // it waits. The short wait only keeps the test short.
    SingleInstance later(client(), AppId, 1000);
    EXPECT_EQ(later.start({FileURL("/tmp/a.mov")}), SingleInstance::Outcome::Unanswered);
    EXPECT_TRUE(later.handOverError().startsWith("org.freedesktop.DBus.Error.NoReply"))
        << later.handOverError().toStdString();
    EXPECT_EQ(client().interface()->serviceOwner(AppId).value(), service().baseService())
        << "the name stays with the window";
    // Free again, the one window takes in what was left with it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !taken.empty(); }, WaitLimitMs));
    EXPECT_EQ(taken, std::vector<std::string>{"/tmp/a.mov"});
}

TEST_F(PrivateBus, ALaunchWhileTheWindowIsStoppedOpensNoWindowOfItsOwn) {
    TempFolder temp;
    touch(temp.path() / "a.mov");
    Program first;
    startProgram(first.process, address, {}, temp.path());
    ASSERT_TRUE(first.process.waitForStarted(WaitLimitMs));
    QDBusConnectionInterface& bus = *client().interface();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bus.isServiceRegistered(AppId).value(); }, WaitLimitMs));
    ASSERT_EQ(static_cast<pid_t>(bus.servicePid(AppId).value()), first.pid());
    ASSERT_EQ(::kill(first.pid(), SIGSTOP), 0);

    // The later launch waits for its call's own time limit, then ends. Had
    // it opened a window instead, it would still run at the backstop.
    Program second;
    startProgram(second.process, address, {"a.mov"}, temp.path());
    ASSERT_TRUE(second.process.waitForStarted(WaitLimitMs));
    ASSERT_TRUE(second.process.waitForFinished(WaitLimitMs)) << "the later launch runs a window of its own";
    const QByteArray errors = second.process.readAllStandardError();
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process.exitCode(), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains("did not answer")) << errors.toStdString();
    EXPECT_EQ(static_cast<pid_t>(bus.servicePid(AppId).value()), first.pid()) << "the name stays with the window";

    // Resumed, the one window answers again.
    ASSERT_EQ(::kill(first.pid(), SIGCONT), 0);
    QDBusMessage activate = QDBusMessage::createMethodCall(AppId, "/io/github/tavrelin/Tavrelin",
                                                           "org.freedesktop.Application", "Activate");
    activate << QVariantMap();
    const QDBusMessage reply = client().call(activate, QDBus::Block, WaitLimitMs);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
}

// Logout ends the session's programs with a signal: the window then ends as
// closing it ends, giving up its name, with status 0 rather than killed.
TEST_F(PrivateBus, TheSessionsEndingSignalEndsTheWindowCleanly) {
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal);
        TempFolder temp;
        touch(temp.path() / "a.mov");
        Program window;
        startProgram(window.process, address, {"a.mov"}, temp.path());
        ASSERT_TRUE(window.process.waitForStarted(WaitLimitMs));
        QDBusConnectionInterface& bus = *client().interface();
        ASSERT_TRUE(QTest::qWaitFor([&] { return bus.isServiceRegistered(AppId).value(); }, WaitLimitMs));
        ASSERT_EQ(::kill(window.pid(), signal), 0);
        ASSERT_TRUE(window.process.waitForFinished(WaitLimitMs));
        EXPECT_EQ(window.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(window.process.exitCode(), 0);
        EXPECT_FALSE(bus.isServiceRegistered(AppId).value());
    }
}

TEST_F(PrivateBus, AnOpenIsLookedAtUpToItsLimit) {
    SingleInstance first(service(), AppId);
    ASSERT_EQ(first.start({}), SingleInstance::Outcome::Primary);
    std::vector<std::string> taken;
    int requests = 0;
    first.setHandler([&](const std::vector<FileURL>& paths, const QString&) {
        ++requests;
        for (const FileURL& path : paths) taken.push_back(path.path());
    });
    QStringList uris;
    for (int i = 0; i <= SingleInstance::MaxURIsPerOpen; ++i) uris.push_back(QString("file:///tmp/%1.mov").arg(i));
    QDBusMessage open = QDBusMessage::createMethodCall(AppId, "/io/github/tavrelin/Tavrelin",
                                                       "org.freedesktop.Application", "Open");
    open << uris << QVariantMap();
    QDBusPendingCallWatcher watcher(client().asyncCall(open, WaitLimitMs));
    QSignalSpy answered(&watcher, &QDBusPendingCallWatcher::finished);
    ASSERT_TRUE(answered.wait(WaitLimitMs));
    EXPECT_FALSE(watcher.isError()) << watcher.error().message().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests == 1; }, WaitLimitMs));
    ASSERT_EQ(taken.size(), static_cast<std::size_t>(SingleInstance::MaxURIsPerOpen));
    EXPECT_EQ(taken.front(), "/tmp/0.mov");
    EXPECT_EQ(taken.back(), "/tmp/" + std::to_string(SingleInstance::MaxURIsPerOpen - 1) + ".mov");
}

TEST_F(PrivateBus, AReleasedNameGoesToTheNextLaunch) {
    SingleInstance first(service(), AppId);
    ASSERT_EQ(first.start({}), SingleInstance::Outcome::Primary);
    first.release();
    SingleInstance next(client(), AppId);
    EXPECT_EQ(next.start({}), SingleInstance::Outcome::Primary);
}

TEST(SingleInstanceWithoutBus, EachLaunchRunsOnItsOwn) {
    SingleInstance alone(QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "nobus-instance"), AppId);
    EXPECT_EQ(alone.start({FileURL("/tmp/a.mov")}), SingleInstance::Outcome::Alone);
    QDBusConnection::disconnectFromBus("nobus-instance");
}

// Another window takes the focus, as when the user works elsewhere.
struct ElsewhereWindow {
    ElsewhereWindow() {
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        QApplication::setActiveWindow(&other);
    }
    QWidget other;
};

TEST_F(PrivateBus, AnUnseenBatchEndsInANotificationWhoseActionRevealsTheOutput) {
    NotificationServerStandIn server;
    FileManagerStandIn fileManager;
    ASSERT_TRUE(offerNotifications(service(), server));
    ASSERT_TRUE(offerFileManager(service(), fileManager));
    DesktopNotifier notifier(client(), AppId);
    FileManagerRevealer revealer(client(), std::make_shared<DesktopUrlOpener>());
    ThreadedMedia media;
    WindowHarness harness(nullptr, &media, {&notifier, nullptr, &revealer});
    ElsewhereWindow elsewhere;
    ASSERT_FALSE(harness.window->isActiveWindow());

    QSignalSpy posted(&notifier, &DesktopNotifier::settled);
    harness.add({"/movies/a.mov"});
    harness.delegate->convertAll();
    ASSERT_TRUE(posted.wait(WaitLimitMs));
    ASSERT_TRUE(posted[0][0].toBool());
    ASSERT_EQ(server.posted.size(), 1);
    const auto& shown = server.posted[0];
    EXPECT_EQ(shown.summary, "Finished: 1 converted, 0 not converted.");
    EXPECT_EQ(shown.summary, harness.summaryText());
    EXPECT_EQ(shown.appName, "Tavrelin");
    EXPECT_EQ(shown.appIcon, AppId);
    EXPECT_EQ(shown.hints.value("desktop-entry").toString(), AppId);
    EXPECT_EQ(shown.actions, (QStringList{"open-output", "Open output folder"}));

    QSignalSpy revealed(&revealer, &FileManagerRevealer::revealed);
    server.pressAction(service(), posted[0][1].toUInt(), "open-output");
    ASSERT_TRUE(revealed.wait(WaitLimitMs));
    ASSERT_EQ(fileManager.shown.size(), 1);
    EXPECT_EQ(fileManager.shown[0], QStringList{"file:///movies/MP4%20Converted"});
}

TEST_F(PrivateBus, TheActionIsOfferedOnlyWhereTheServerShowsActions) {
    NotificationServerStandIn server;
    ASSERT_TRUE(offerNotifications(service(), server));
    DesktopNotifier notifier(client(), AppId);
    QSignalSpy settled(&notifier, &DesktopNotifier::settled);
    struct Case {
        QStringList capabilities;
        bool withAction;
        QStringList actions;
    };
    const Case cases[] = {
        {{"actions", "body"}, true, {"open-output", "Open output folder"}},
        {{"body"}, true, {}},
        {{"actions"}, false, {}},
    };
    for (const Case& each : cases) {
        server.capabilities = each.capabilities;
        notifier.notify("Finished: 0 converted, 1 not converted.", each.withAction ? [] {} : std::function<void()>());
        ASSERT_TRUE(settled.wait(WaitLimitMs));
        EXPECT_EQ(server.posted.last().actions, each.actions);
    }
    EXPECT_EQ(server.posted.size(), 3);
}

TEST_F(PrivateBus, WithoutANotificationServerNothingHappens) {
    DesktopNotifier notifier(client(), AppId);
    QSignalSpy settled(&notifier, &DesktopNotifier::settled);
    notifier.notify("Finished: 1 converted, 0 not converted.", [] { FAIL() << "no action without a server"; });
    ASSERT_TRUE(settled.wait(WaitLimitMs));
    EXPECT_FALSE(settled[0][0].toBool());
    notifier.notify("Finished: 1 converted, 0 not converted.", nullptr);
    ASSERT_TRUE(settled.wait(WaitLimitMs));
    EXPECT_FALSE(settled[1][0].toBool());
}

TEST_F(PrivateBus, TheLauncherFollowsTheBatchToTheEndAndIsCleared) {
    LauncherListener dock;
    ASSERT_TRUE(dock.listen(service()));
    LauncherEntryProgress launcher(client(), QString::fromUtf8(app_identity::DesktopFileId));
    ThreadedMedia media;
    media.steps = 10;
    media.stepTime = std::chrono::milliseconds(40);
    WindowHarness harness(nullptr, &media, {nullptr, &launcher, nullptr});
    harness.add({"/movies/a.mov", "/movies/b.mov", "/movies/c.mov"});
    harness.delegate->convertAll();
    while (dock.updates.isEmpty() || dock.updates.last().value("progress-visible").toBool()) {
        QSignalSpy more(&dock, &LauncherListener::updated);
        ASSERT_TRUE(more.wait(WaitLimitMs)) << "the launcher heard " << dock.updates.size() << " updates";
    }
    EXPECT_FALSE(harness.delegate->converting());

    for (const QString& uri : dock.appUris) EXPECT_EQ(uri, "application://io.github.tavrelin.Tavrelin.desktop");
    const QVariantMap cleared = dock.updates.takeLast();
    EXPECT_FALSE(cleared.value("count-visible").toBool());
    ASSERT_GE(dock.updates.size(), 2);
    EXPECT_EQ(dock.updates.first().value("count").toLongLong(), 3);
    EXPECT_EQ(dock.updates.first().value("progress").toDouble(), 0.0);
    double progress = 0;
    qlonglong remaining = 3;
    for (const QVariantMap& update : dock.updates) {
        EXPECT_TRUE(update.value("progress-visible").toBool());
        EXPECT_TRUE(update.value("count-visible").toBool());
        EXPECT_GE(update.value("progress").toDouble(), progress);
        EXPECT_LE(update.value("count").toLongLong(), remaining);
        progress = update.value("progress").toDouble();
        remaining = update.value("count").toLongLong();
    }
    EXPECT_EQ(progress, 1.0);
    EXPECT_EQ(remaining, 0);
}

// One large movie and nine small ones: by bytes, the large one is 91 % of the
// batch, so the launcher reads 0 % while it converts and 91 % once it is done
// (counting jobs would say 10 %), then moves a percent per small one.
TEST_F(PrivateBus, TheLauncherCountsTheBatchInBytesOfItsSources) {
    LauncherListener dock;
    ASSERT_TRUE(dock.listen(service()));
    LauncherEntryProgress launcher(client(), QString::fromUtf8(app_identity::DesktopFileId));
    TempFolder temp;
    std::vector<std::string> paths{(temp.path() / "large.mov").string()};
    for (int i = 1; i <= 9; ++i) paths.push_back((temp.path() / ("small" + std::to_string(i) + ".mov")).string());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::ofstream(paths[i]).put('x');
        // Holes: the sizes cost no disk space.
        std::filesystem::resize_file(paths[i], i == 0 ? 910'000'000 : 10'000'000);
    }
    WindowHarness harness(nullptr, nullptr, {nullptr, &launcher, nullptr});
    harness.add(paths);
    harness.delegate->convertAll();

    // The latest update once one with `count` jobs left has come.
    auto updateWhenLeft = [&](qlonglong count) -> std::optional<QVariantMap> {
        while (dock.updates.isEmpty() || dock.updates.last().value("count").toLongLong() != count) {
            QSignalSpy more(&dock, &LauncherListener::updated);
            if (!more.wait(WaitLimitMs)) return std::nullopt;
        }
        return dock.updates.last();
    };
    const auto started = updateWhenLeft(10);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->value("progress").toDouble(), 0.0);
        for (int job = 0; job < 9; ++job) {
        SCOPED_TRACE(job);
        harness.media.sessions.at(std::size_t(job))->finish(ExportStatus::Completed);
        const auto after = updateWhenLeft(9 - job);
        ASSERT_TRUE(after) << "the launcher heard " << dock.updates.size() << " updates";
        EXPECT_NEAR(after->value("progress").toDouble(), 0.91 + 0.01 * job, 1e-9);
    }
    harness.media.sessions.at(9)->finish(ExportStatus::Completed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !harness.delegate->converting(); }, WaitLimitMs));
    while (dock.updates.last().value("progress-visible").toBool()) {
        QSignalSpy more(&dock, &LauncherListener::updated);
        ASSERT_TRUE(more.wait(WaitLimitMs));
    }
    const QVariantMap last = dock.updates.at(dock.updates.size() - 2);
    EXPECT_EQ(last.value("progress").toDouble(), 1.0);
}

}  // namespace
}  // namespace tavrelin::test
