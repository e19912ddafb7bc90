#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tavrelin::test {

// Limits a child process runs under. The address-space limit is left out in
// sanitizer builds, whose shadow memory reserves far more than any real limit;
// the resident-size watch works in every build.
struct ChildLimits {
    // The child's own CPU time (RLIMIT_CPU), the bound that a busy machine
    // cannot shorten; 0 for none.
    unsigned cpuSeconds = 60;
    // Only a backstop for a child that hangs without using CPU: many times
    // what any run should take on a loaded machine, never the real bound.
    std::chrono::milliseconds timeout{std::chrono::minutes(10)};
    std::size_t addressSpaceBytes = std::size_t{3} << 30;
    std::size_t residentBytes = std::size_t{1536} << 20;
    std::optional<uid_t> runAsUser;  // switch to this user (and its group) before exec
    std::optional<gid_t> runAsGroup;
};

struct ChildResult {
    bool started = false;
    bool timedOut = false;
    bool overMemory = false;      // killed by the resident-size watch
    bool overCpu = false;         // ended by its CPU-time limit
    int exitCode = -1;            // when it exited normally
    int signal = 0;               // when a signal ended it
    std::size_t peakResidentBytes = 0;
    std::string out;
    std::string err;

    bool exitedWith(int code) const {
        return started && !timedOut && !overMemory && !overCpu && signal == 0 && exitCode == code;
    }
    std::string describe() const;
};

// Runs `argv` (argv[0] a path) with stdin closed, stdout and stderr captured,
// in a process group of its own that is killed when it ends.
// `extraEnv` entries ("NAME=value") are added to or replace the environment.
ChildResult runChild(const std::vector<std::string>& argv, const ChildLimits& limits = {},
                     const std::vector<std::string>& extraEnv = {});

// The path of the first executable named `name` in the folders of PATH, or
// "" when there is none.
std::string findOnPath(const std::string& name);

// True in a build made with AddressSanitizer.
bool builtWithAddressSanitizer();

// Environment entries that make a sanitizer report end the child with a code
// of its own (86) rather than 1, which the CLI uses for "not converted".
std::vector<std::string> sanitizerExitCodeEnv();

}  // namespace tavrelin::test
