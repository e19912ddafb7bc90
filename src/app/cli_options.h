#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavrelin {

enum class ProgressMode { Automatic, Always, Never };

struct CliOptions {
    std::vector<std::string> paths;
    bool recursive = false;
    bool dryRun = false;
    bool json = false;
    bool pcmAsFlac = false;
    bool skipExisting = false;
    // -o/--output-dir as given (relative to the current folder or absolute).
    std::optional<std::string> outputDir;
    std::optional<std::string> reference;  // --reference FILE
    ProgressMode progress = ProgressMode::Automatic;
};

// What the command line asks for: a batch to run, or an exit with this status
// after the help, the version or a usage error has been printed.
struct ParsedCommandLine {
    std::optional<CliOptions> options;
    int exitStatus = 0;
    // The errno value of a failed write of what was printed, 0 when none failed.
    int writeError = 0;
};

ParsedCommandLine parseCommandLine(int argc, char** argv);

}  // namespace tavrelin
