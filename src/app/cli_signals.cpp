#include "app/cli_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iterator>

namespace tavrelin {
namespace {

constexpr int WatchedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

struct sigaction previous[sizeof WatchedSignals / sizeof WatchedSignals[0]];
// Written by the handler, which may run on any thread (the export's too), and
// read by the main thread: an atomic, lock-free so the handler may use it.
std::atomic<int> firstSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
int pipeRead = -1;
int pipeWrite = -1;

extern "C" void recordSignal(int number) {
    const int savedErrno = errno;
    int none = 0;
    firstSignal.compare_exchange_strong(none, number);
    [[maybe_unused]] const auto written = ::write(pipeWrite, "s", 1);
    errno = savedErrno;
}

}  // namespace

SignalWatch::SignalWatch() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        pipeRead = fds[0];
        pipeWrite = fds[1];
    }
    struct sigaction action{};
    action.sa_handler = recordSignal;
    sigemptyset(&action.sa_mask);
    // System calls of the export thread resume after the handler rather than
    // failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (std::size_t k = 0; k < std::size(WatchedSignals); ++k) {
        ::sigaction(WatchedSignals[k], &action, &previous[k]);
        // A signal ignored by whoever started us (nohup, a background job)
        // stays ignored.
        if (previous[k].sa_handler == SIG_IGN) ::sigaction(WatchedSignals[k], &previous[k], nullptr);
    }
}

SignalWatch::~SignalWatch() {
    for (std::size_t k = 0; k < std::size(WatchedSignals); ++k) ::sigaction(WatchedSignals[k], &previous[k], nullptr);
}

int SignalWatch::fd() const { return pipeRead; }

int SignalWatch::received() const { return firstSignal.load(); }

}  // namespace tavrelin
