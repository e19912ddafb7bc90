#pragma once

#include <string>
#include <vector>

namespace tavrelin::mediatests {

struct CommandResult {
    int exitCode = -1;   // -1 when the program could not be started or was killed by a signal
    std::string out;
    std::string err;
};

// Runs a program found on PATH with exactly these arguments (no shell, so a
// path is never interpreted) and collects what it prints. The child sees our
// environment with TZ=UTC and LC_ALL=C added, so dates and numbers print the
// same everywhere. It runs under a CPU-time limit of 300 s and is killed
// after 10 minutes however busy the machine (test::runChild).
CommandResult runCommand(const std::vector<std::string>& argv);

}  // namespace tavrelin::mediatests
