/*
 * Reads the arguments from left to right into CliOptions, or yields an exit status once help, the
 * version or a usage error has been printed. Help and version return at once, and any later
 * arguments are ignored. Usage errors give status 2. A repeated option keeps its last value, so -q
 * followed by --progress means Always.
 */
#include "app/cli_options.h"

#include <cerrno>
#include <cstdio>

#include "app/cli_texts.h"

#ifndef TAVRELIN_VERSION
// Used when the build does not define a version.
#define TAVRELIN_VERSION "unknown"
#endif

namespace tavrelin {
namespace {

ParsedCommandLine exitWith(int status) {
    ParsedCommandLine parsed;
    parsed.exitStatus = status;
    return parsed;
}

// What is wrong in one line, then where to read more, as coreutils say it.
ParsedCommandLine usageError(const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", cli_texts::ProgramName, what.c_str());
    std::fprintf(stderr, cli_texts::TryHelpFormat, cli_texts::ProgramName);
    return exitWith(2);
}

// Applies one short option letter that takes no value; false when it is not
// one of ours.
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
        // A lone "-" and every argument not starting with '-' are paths; after "--" every argument
        // is a path, so "-- -r" makes "-r" a path.
        if (pathsOnly || argument.size() < 2 || argument.front() != '-') {
            options.paths.push_back(argument);
        } else if (argument == "--") {
            pathsOnly = true;
        } else if (argument == "--help" || argument == "-h") {
            // The help is longer than stdio's buffer: a failed write is
            // seen here, while errno still tells why.
            errno = 0;
            ParsedCommandLine parsed = exitWith(0);
            // The errno of a failed write travels with the result, so statusAfterOutput can report
            // it.
            if (std::fputs(cli_texts::Usage, stdout) == EOF) parsed.writeError = errno ? errno : EIO;
            return parsed;
        } else if (argument == "--version") {
            // A failed write here is not recorded, but statusAfterOutput still sees it through
            // ferror on stdout.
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
        } else if (argument == "--skip-existing") {
            options.skipExisting = true;
        } else if (argument == "--reference") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, cli_texts::MissingArgumentFormat, cli_texts::ProgramName, argument.c_str());
                // A missing value for --reference prints the full usage to stderr, not the
                // one-line hint.
                std::fputs(cli_texts::Usage, stderr);
                return exitWith(2);
            }
            // The next argument is taken as the value even if it starts with '-'.
            options.reference = argv[++i];
        } else if (argument.rfind("--reference=", 0) == 0) {
            options.reference = argument.substr(std::string("--reference=").size());
        } else if (argument == "--progress") {
            options.progress = ProgressMode::Always;
        } else if (argument == "--quiet") {
            options.progress = ProgressMode::Never;
        } else if (argument == "--output-dir") {
            if (i + 1 >= argc) return usageError("option '--output-dir' requires an argument");
            options.outputDir = argv[++i];
        } else if (argument.starts_with("--output-dir=")) {
            options.outputDir = argument.substr(std::string("--output-dir=").size());
        } else if (argument.starts_with("--")) {
            return usageError("unrecognized option '" + argument + "'");
        } else {
            // Short options may be bundled: -rn; -o takes the rest of its
            // argument or the next one (-oDIR, -o DIR, -rno DIR).
            for (std::size_t k = 1; k < argument.size(); ++k) {
                // 'o' is tested before applyShort because it takes a value; the break stops the
                // loop, since the rest of the argument has been used.
                if (argument[k] == 'o') {
                    if (k + 1 < argument.size()) options.outputDir = argument.substr(k + 1);
                    else if (i + 1 < argc) options.outputDir = argv[++i];
                    else return usageError("option requires an argument -- 'o'");
                    break;
                }
                if (!applyShort(argument[k], options))
                    return usageError(std::string("invalid option -- '") + argument[k] + "'");
            }
        }
    }
    // An empty folder given as -o "", --output-dir= or --output-dir "" is refused only after every
    // argument has been read.
    if (options.outputDir && options.outputDir->empty())
        return usageError("the output folder given with --output-dir is empty");
    // Checked last, so an unknown option is reported before a missing PATH.
    if (options.paths.empty()) return usageError("no PATH given");
    ParsedCommandLine parsed;
    parsed.options = std::move(options);
    return parsed;
}

}  // namespace tavrelin
