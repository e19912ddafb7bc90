#include "app/cli_options.h"

#include <cerrno>
#include <cstdio>

#include "app/cli_texts.h"

#ifndef TAVRELIN_VERSION
#define TAVRELIN_VERSION "unknown"
#endif

namespace tavrelin {
namespace {

ParsedCommandLine exitWith(int status) {
    ParsedCommandLine parsed;
    parsed.exitStatus = status;
    return parsed;
}

ParsedCommandLine usageError(const std::string& option) {
    std::fprintf(stderr, cli_texts::UnknownOptionFormat, option.c_str());
    std::fputs(cli_texts::Usage, stderr);
    return exitWith(2);
}

// Applies one short option letter; false when it is not ours.
bool applyShort(char letter, CliOptions& options) {
    switch (letter) {
        case 'r': options.recursive = true; return true;
        case 'n': options.dryRun = true; return true;
        case 'q': options.progress = ProgressMode::Never; return true;
        default: return false;
    }
}

}  // namespace

ParsedCommandLine parseCommandLine(int argc, char** argv) {
    CliOptions options;
    bool pathsOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (pathsOnly || argument.size() < 2 || argument.front() != '-') {
            options.paths.push_back(argument);
        } else if (argument == "--") {
            pathsOnly = true;
        } else if (argument == "--help" || argument == "-h") {
            // The help is longer than stdio's buffer: a failed write is
            // seen here, while errno still tells why.
            errno = 0;
            ParsedCommandLine parsed = exitWith(0);
            if (std::fputs(cli_texts::Usage, stdout) == EOF) parsed.writeError = errno ? errno : EIO;
            return parsed;
        } else if (argument == "--version") {
            std::printf("%s %s\n", cli_texts::ProgramName, TAVRELIN_VERSION);
            return exitWith(0);
        } else if (argument == "--recursive") {
            options.recursive = true;
        } else if (argument == "--dry-run") {
            options.dryRun = true;
        } else if (argument == "--json") {
            options.json = true;
        } else if (argument == "--pcm-as-flac") {
            options.pcmAsFlac = true;
        } else if (argument == "--progress") {
            options.progress = ProgressMode::Always;
        } else if (argument == "--quiet") {
            options.progress = ProgressMode::Never;
        } else if (argument[1] != '-') {
            // Short options may be bundled: -rn.
            for (std::size_t k = 1; k < argument.size(); ++k)
                if (!applyShort(argument[k], options)) return usageError(argument);
        } else {
            return usageError(argument);
        }
    }
    if (options.paths.empty()) {
        std::fputs(cli_texts::Usage, stderr);
        return exitWith(2);
    }
    ParsedCommandLine parsed;
    parsed.options = std::move(options);
    return parsed;
}

}  // namespace tavrelin
