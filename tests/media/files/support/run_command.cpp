#include "media/files/support/run_command.h"

#include <chrono>

#include "support/subprocess.h"

namespace tavrelin::mediatests {

CommandResult runCommand(const std::vector<std::string>& argv) {
    CommandResult result;
    if (argv.empty()) return result;
    std::vector<std::string> args = argv;
    if (argv[0].find('/') == std::string::npos) args[0] = test::findOnPath(argv[0]);
    if (args[0].empty()) {
        result.err = "cannot start " + argv[0] + ": not found on PATH";
        return result;
    }
    // The readers decode whole movies: CPU time bounds them, the wall clock
    // is only a backstop for one that hangs without using any. Decoders
    // reserve more address space than a fixed limit would allow, so memory
    // is left unbounded.
    test::ChildLimits limits;
    limits.cpuSeconds = 300;
    limits.timeout = std::chrono::minutes(10);
    limits.addressSpaceBytes = 0;
    limits.residentBytes = 0;
    const auto run = test::runChild(args, limits, {"TZ=UTC", "LC_ALL=C"});
    if (!run.started) {
        result.err = "cannot start " + argv[0];
        return result;
    }
    result.out = run.out;
    result.err = run.err;
    if (run.timedOut || run.overCpu || run.signal != 0) {
        result.err += "\n" + argv[0] + ": " + run.describe();
        return result;
    }
    result.exitCode = run.exitCode;
    return result;
}

}  // namespace tavrelin::mediatests
