/*
 * Starts the CLI as a child process with fork and execve and collects its two output streams while
 * it runs. The constructor builds argv and an environment, opens a pipe for stdout and a pipe or
 * pseudo-terminal for stderr, and forks. pump polls both read ends and appends whatever arrives to
 * out_ and err_; readLine, waitForError and finish all read through it. pause, resume and signal
 * send signals to the child, and pause (when the child had already exited) and finish reap it and
 * set reaped_, so the destructor kills and waits only for a child not yet reaped.
 */
#include "e2e/cli_child.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

extern char** environ;

namespace tavrelin::test {

// Only text that a newline ends becomes a line: "a\nb" gives {"a"}, and "" gives none.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

namespace {

// A guard against a hung child only: every wait below ends on an event long
// before this.
constexpr int GuardMilliseconds = 180'000;
// Used as both the soft and the hard CPU limit in the child.
constexpr rlim_t CpuSeconds = 120;

}  // namespace

CliChild::CliChild(const std::vector<std::string>& arguments, ErrorStream errorStream,
                   const std::vector<std::string>& extraEnv, const std::string& program) {
    // args[0] is also the path execve runs, and execve does not search PATH, so this must be a
    // path, not a bare name.
    std::vector<std::string> argv{program.empty() ? std::string(TAVRELIN_CLI_PATH) : program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> args;
    // The pointers point into argv's strings, which stay alive and unchanged until execve.
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    // An added entry takes the place of an inherited one of the same name.
    std::vector<std::string> envStrings;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view inherited(*entry);
        // The name keeps its '=': "HOME=/x" gives "HOME=", so an added "HOMEDIR=…" does not
        // replace HOME.
        const auto name = inherited.substr(0, inherited.find('=') + 1);
        bool replaced = false;
        for (const auto& added : extraEnv) replaced = replaced || added.rfind(name, 0) == 0;
        if (!replaced) envStrings.emplace_back(inherited);
    }
    envStrings.insert(envStrings.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> env;
    for (auto& e : envStrings) env.push_back(e.data());
    env.push_back(nullptr);

    int outPipe[2];
    // On any failure before the fork the constructor returns with pid_ still -1, so started() is
    // false.
    if (::pipe2(outPipe, O_CLOEXEC) != 0) return;
    int errRead = -1, errWrite = -1;
    if (errorStream == ErrorStream::Terminal) {
        winsize size{};
        size.ws_col = 120;
        size.ws_row = 40;
        if (::openpty(&errRead, &errWrite, nullptr, nullptr, &size) != 0) return;
        ::fcntl(errRead, F_SETFD, FD_CLOEXEC);
        ::fcntl(errWrite, F_SETFD, FD_CLOEXEC);
    } else {
        int errPipe[2];
        if (::pipe2(errPipe, O_CLOEXEC) != 0) return;
        errRead = errPipe[0];
        errWrite = errPipe[1];
    }
    // Built before the fork, so the child only has to pass it to setrlimit.
    const rlimit cpu{CpuSeconds, CpuSeconds};

    pid_ = ::fork();
    if (pid_ == 0) {
        ::setpgid(0, 0);
        // In the child: its own process group, stdin from /dev/null, and stdout and stderr on the
        // write ends; the O_CLOEXEC originals close at execve, and 127 is the exit status when
        // execve fails.
        const int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, 0);
        ::dup2(outPipe[1], 1);
        ::dup2(errWrite, 2);
        ::setrlimit(RLIMIT_CPU, &cpu);
        // A test runner may have left signals ignored; the child starts clean.
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGPIPE, SIG_DFL);
        ::execve(args[0], args.data(), env.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errWrite);
    // The parent has closed its copies of the write ends, so a read reports the end (0, or EIO on
    // a terminal) once the child side closes.
    outFd_ = outPipe[0];
    errFd_ = errRead;
}

// A child that was never reaped is killed and waited for, so it does not outlive this object.
CliChild::~CliChild() {
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
    }
    if (outFd_ >= 0) ::close(outFd_);
    if (errFd_ >= 0) ::close(errFd_);
}

// poll skips negative descriptors, so an ended stream stays in the array harmlessly.
bool CliChild::pump() {
    pollfd fds[] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    if (outFd_ < 0 && errFd_ < 0) return false;
    const int ready = ::poll(fds, 2, GuardMilliseconds);
    if (ready <= 0) {
        // Hung: end it, so the test fails instead of waiting forever.
        if (ready == 0) ::kill(pid_, SIGKILL);
        // A timeout returns false after the kill; an interrupted poll returns true so that the
        // caller polls again.
        return ready < 0 && errno == EINTR;
    }
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
        // POLLHUP without data still leads to a read of 0, which closes that stream.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        int& fd = i == 0 ? outFd_ : errFd_;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            (i == 0 ? out_ : err_).append(buffer, std::size_t(n));
        } else if (n == 0 || errno != EINTR) {
            // A pseudo-terminal reports its closed slave as EIO.
            ::close(fd);
            fd = -1;
        }
    }
    return true;
}

// Complete lines already buffered are returned before any new read; a last line without a newline
// stays in out_ and ends up in Ending.out.
std::optional<std::string> CliChild::readLine() {
    while (true) {
        if (const auto end = out_.find('\n'); end != std::string::npos) {
            std::string line = out_.substr(0, end);
            out_.erase(0, end + 1);
            return line;
        }
        if (outFd_ < 0 || !pump()) return std::nullopt;
    }
}

bool CliChild::waitForError(const std::string& text) {
    // The whole buffer is searched each time, so text split across two reads is still found.
    while (err_.find(text) == std::string::npos)
        if (errFd_ < 0 || !pump()) return false;
    return true;
}

// If waitpid reports an exit rather than a stop, that status is kept and reaped_ set, so no later
// waitpid runs for that pid.
bool CliChild::pause() {
    if (reaped_ || ::kill(pid_, SIGSTOP) != 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WUNTRACED) != pid_) return false;
    if (WIFSTOPPED(status)) return true;
    reaped_ = true;
    status_ = status;
    return false;
}

void CliChild::resume() { ::kill(pid_, SIGCONT); }

void CliChild::signal(int number) { ::kill(pid_, number); }

CliChild::Ending CliChild::finish() {
    // Reads until both streams have closed, or until the guard timeout has killed the child.
    while (pump()) {
    }
    if (!reaped_) {
        ::waitpid(pid_, &status_, 0);
        reaped_ = true;
    }
    Ending ending;
    // exitCode stays -1 when a signal ended the child.
    if (WIFEXITED(status_)) ending.exitCode = WEXITSTATUS(status_);
    if (WIFSIGNALED(status_)) ending.signal = WTERMSIG(status_);
    ending.out = std::move(out_);
    ending.err = err_;
    // Clearing the moved-from string leaves out_ empty; err_ is copied, so error() still returns
    // all of standard error.
    out_.clear();
    return ending;
}

}  // namespace tavrelin::test
