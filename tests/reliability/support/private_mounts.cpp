/*
 * Runs test bodies in forked children that have their own mount namespace, where "/" is made
 * recursively private first. Mounts the body makes then stay within the child and vanish when it
 * exits. The body's text result comes back to the parent through a pipe, and the parent adds notes
 * for a timeout, a signal or a non-zero exit. The mount helpers wrap mount(2) and turn a failure
 * into text.
 */
#include "support/private_mounts.h"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavrelin::reliability {
namespace {

// errno is read here, so this must be called straight after the failing call.
std::string failure(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

bool canUsePrivateMounts() {
    if (::geteuid() != 0) return false;
    // The probe runs in a forked child so that this process's own namespace stays unchanged. Its
    // answer is cached, and non-root callers return false before any fork.
    static const bool works = [] {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const bool ok = ::unshare(CLONE_NEWNS) == 0 &&
                            ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
            ::_exit(ok ? 0 : 1);
        }
        int status = 0;
        return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }();
    return works;
}

// The soft CPU limit of 300 s raises SIGXCPU and the hard limit of 305 s kills. The child sends
// body's text through the pipe and leaves by _exit, skipping exit handlers and static destructors
// copied from the parent. The parent reads until end of file, or kills the child once `timeout`
// passes.
std::string runWithPrivateMounts(const std::function<std::string()>& body, std::chrono::seconds timeout) {
    int report[2];
    if (::pipe(report) != 0) return failure("pipe");
    const pid_t pid = ::fork();
    if (pid < 0) return failure("fork");
    if (pid == 0) {
        ::close(report[0]);
        // The body's own CPU time is its bound; `timeout` is only a backstop
        // for a hang, far beyond what a loaded machine needs.
        const rlimit cpu{300, 305};
        ::setrlimit(RLIMIT_CPU, &cpu);
        std::string problems;
        if (::unshare(CLONE_NEWNS) != 0) problems = failure("unshare");
        else if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) problems = failure("make mounts private");
        else problems = body();
        // write may take only part of the text, so the loop goes on from where it stopped and
        // gives up on an error.
        for (std::size_t done = 0; done < problems.size();) {
            const ssize_t n = ::write(report[1], problems.data() + done, problems.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    std::string problems;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[4096];
    for (;;) {
        pollfd fd{report[0], POLLIN, 0};
        ::poll(&fd, 1, 50);
        // revents is also set when the write end closes, and read then returns 0, which ends the
        // loop. EINTR leads to another poll.
        if (fd.revents) {
            const ssize_t n = ::read(report[0], buffer, sizeof buffer);
            if (n > 0) {
                problems.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (n == 0 || errno != EINTR) break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            problems += "\ntimed out";
            break;
        }
    }
    ::close(report[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A SIGKILL is left out of this note because the timeout path sends it and has already noted
    // it.
    if (WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL)
        problems += "\nthe child died of signal " + std::to_string(WTERMSIG(status));
    else if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        problems += "\nthe child exited with " + std::to_string(WEXITSTATUS(status));
    return problems;
}

std::string mountTmpfs(const std::string& at, const std::string& sizeOption) {
    // sizeOption is passed as mount data, for example "size=1m". The source name is only a label.
    if (::mount("tavrelin-test", at.c_str(), "tmpfs", 0, sizeOption.c_str()) != 0) return failure("mount tmpfs");
    return {};
}

std::string remountReadOnly(const std::string& at) {
    // A remount changes only the flags of the mount already at `at`.
    if (::mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return failure("remount read-only");
    return {};
}

// A bind mount ignores MS_RDONLY when it is made. The folder is first bound onto itself, so a
// mount exists there, and that mount is then remounted read-only.
std::string bindReadOnly(const std::string& folder) {
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) return failure("bind");
    if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        return failure("remount bind read-only");
    return {};
}

}  // namespace tavrelin::reliability
