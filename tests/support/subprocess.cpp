/*
 * Runs a test's child program under resource limits and collects what it prints. runChild builds
 * the argument and environment arrays before fork. In the child it makes a process group of its
 * own, feeds stdin from /dev/null, sends stdout and stderr into two pipes, sets rlimits, switches
 * group and user if asked, and execs. The parent polls both pipes in 5 ms steps while sampling the
 * child's resident size and the wall-clock deadline, killing the whole group on either, until the
 * child is reaped and both pipes reach end of file. ChildResult::describe turns the outcome into
 * one line.
 */
#include "support/subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

// The process's own environment, which mergedEnvironment copies into the child's.
extern char** environ;

namespace tavrelin::test {
namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports AddressSanitizer through __has_feature and GCC through __SANITIZE_ADDRESS__.
// runChild reads this to leave the address-space limit out.
constexpr bool AddressSanitized = true;
#else
constexpr bool AddressSanitized = false;
#endif
#elif defined(__SANITIZE_ADDRESS__)
constexpr bool AddressSanitized = true;
#else
constexpr bool AddressSanitized = false;
#endif

// statm holds the total size and then the resident size, both in pages. For example, 1000 resident
// pages with 4096-byte pages gives 4096000. An unreadable file, as for a process already reaped,
// gives 0.
std::size_t residentBytesOf(pid_t pid) {
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    std::size_t sizePages = 0;
    std::size_t residentPages = 0;
    if (!(statm >> sizePages >> residentPages)) return 0;
    return residentPages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Keeps each inherited entry whose name (the text before '=') no entry of `extra` has, then
// appends all of `extra` in order. So "PATH=/x" in `extra` replaces the inherited PATH rather than
// sitting beside it.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const auto& e : extra)
            if (e.substr(0, e.find('=')) == name) replaced = true;
        if (!replaced) env.push_back(text);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// With ASAN_OPTIONS=detect_leaks=0 already set, this gives
// "ASAN_OPTIONS=detect_leaks=0:exitcode=86". Unset or empty, it gives "ASAN_OPTIONS=exitcode=86".
std::string appendOption(const char* variable, const std::string& option) {
    const char* current = std::getenv(variable);
    std::string value = current && *current ? std::string(current) + ":" + option : option;
    return std::string(variable) + "=" + value;
}

}  // namespace

bool builtWithAddressSanitizer() { return AddressSanitized; }

// Falls back to /usr/bin:/bin when PATH is unset. Because the loop runs while start <= size, an
// empty piece (as in "a::b" or a trailing ':') is tried too, as "/" + name.
std::string findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

std::vector<std::string> sanitizerExitCodeEnv() {
    return {appendOption("ASAN_OPTIONS", "exitcode=86"), appendOption("UBSAN_OPTIONS", "exitcode=86")};
}

// One cause is chosen in a fixed order: not started, timed out, memory, CPU, signal, then exit
// code. The >> 20 turns bytes into MiB, e.g. 1610612736 becomes 1536. Stderr is cut to 4000
// characters.
std::string ChildResult::describe() const {
    std::string text;
    if (!started) return "could not start";
    if (timedOut) text = "timed out";
    else if (overMemory) text = "killed for memory (resident " + std::to_string(peakResidentBytes >> 20) + " MiB)";
    else if (overCpu) text = "used up its CPU time";
    else if (signal) text = "killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
    else text = "exit " + std::to_string(exitCode);
    if (!err.empty()) text += "; stderr: " + err.substr(0, 4000);
    return text;
}

ChildResult runChild(const std::vector<std::string>& argv, const ChildLimits& limits,
                     const std::vector<std::string>& extraEnv) {
    ChildResult result;
    // Everything the child needs is prepared before fork: after it only
    // async-signal-safe calls are allowed (the parent may have threads).
    std::vector<char*> args;
    // execve takes non-const char pointers. The strings stay owned by `argv` and `envStrings`
    // until runChild returns.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto envStrings = mergedEnvironment(extraEnv);
    std::vector<char*> env;
    for (const auto& e : envStrings) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);

    int outPipe[2];
    int errPipe[2];
    // O_CLOEXEC closes the pipe ends at exec, except the two that dup2 puts on 1 and 2. A failure
    // here returns with started still false.
    if (::pipe2(outPipe, O_CLOEXEC) != 0) return result;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return result;
    }
    // In sanitizer builds the address-space limit is skipped, whatever `limits` asks.
    const bool limitAddressSpace = !AddressSanitized && limits.addressSpaceBytes != 0;
    const rlimit addressLimit{limits.addressSpaceBytes, limits.addressSpaceBytes};
    // SIGXCPU at the soft limit; the hard limit a little later ends a child
    // that ignores it.
    const rlimit cpuLimit{limits.cpuSeconds, limits.cpuSeconds + 5};

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        // A group of its own lets kill(-pid) reach any process the child starts.
        const int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, 0);
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        if (limitAddressSpace) ::setrlimit(RLIMIT_AS, &addressLimit);
        if (limits.cpuSeconds != 0) ::setrlimit(RLIMIT_CPU, &cpuLimit);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        // The group is set before the user, since a process that has given up its user may no
        // longer change its group. 125 tells a failed switch apart from 127, a failed exec.
        if (limits.runAsGroup && ::setgid(*limits.runAsGroup) != 0) ::_exit(125);
        if (limits.runAsUser && ::setuid(*limits.runAsUser) != 0) ::_exit(125);
        ::execve(args[0], args.data(), env.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // The parent closes its write ends first; otherwise read would never see end of file.
    if (pid < 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        return result;
    }
    result.started = true;

    const auto deadline = std::chrono::steady_clock::now() + limits.timeout;
    bool outOpen = true;
    bool errOpen = true;
    bool exited = false;
    int status = 0;
    char buffer[65536];
    // Stops only when the child is reaped and both pipes have closed, so output written just
    // before exit is not lost. The 5 ms poll timeout also paces the memory and deadline checks.
    while (!exited || outOpen || errOpen) {
        // A descriptor of -1 makes poll skip that entry once its pipe has closed.
        pollfd fds[2] = {{outOpen ? outPipe[0] : -1, POLLIN, 0}, {errOpen ? errPipe[0] : -1, POLLIN, 0}};
        ::poll(fds, 2, 5);
        for (int i = 0; i < 2; ++i) {
            // POLLHUP and POLLERR are read too, so the read that returns 0 or fails marks the pipe
            // closed.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                (i == 0 ? outOpen : errOpen) = false;
            }
        }
        // The checks run only before the child is reaped, while its /proc entry and pid still
        // belong to it.
        if (!exited) {
            const std::size_t resident = residentBytesOf(pid);
            if (resident > result.peakResidentBytes) result.peakResidentBytes = resident;
            // The overMemory flag makes the kill go out once, while the peak keeps being recorded.
            if (limits.residentBytes && resident > limits.residentBytes && !result.overMemory) {
                result.overMemory = true;
                ::kill(-pid, SIGKILL);
            }
            if (std::chrono::steady_clock::now() > deadline && !result.timedOut) {
                result.timedOut = true;
                ::kill(-pid, SIGKILL);
            }
            // WNOHANG returns at once, so reading goes on while the child runs.
            if (::waitpid(pid, &status, WNOHANG) == pid) exited = true;
        } else if (std::chrono::steady_clock::now() > deadline + std::chrono::seconds(5)) {
            break;  // a grandchild holds the pipes open; stop reading
        }
    }
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    ::kill(-pid, SIGKILL);  // nothing of the child's group outlives it
    // status holds what waitpid reported; the loop can only leave through the break once the child
    // has been reaped.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    // SIGXCPU counts as a CPU overrun only when a CPU limit was set.
    if (limits.cpuSeconds != 0 && result.signal == SIGXCPU) result.overCpu = true;
    return result;
}

}  // namespace tavrelin::test
