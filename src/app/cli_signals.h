#pragma once

namespace tavrelin {

// Turns SIGINT, SIGTERM, SIGHUP and SIGPIPE into an event the main loop
// polls for. The handler only records the first signal and writes one byte
// to a pipe (both async-signal-safe); the clean-up runs in the main loop, so
// a second Ctrl-C cannot cut it short. One instance per process.
class SignalWatch {
public:
    SignalWatch();
    ~SignalWatch();
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // Readable once a signal has come.
    int fd() const;
    // The first signal that came, or 0.
    int received() const;
};

}  // namespace tavrelin
