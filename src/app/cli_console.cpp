#include "app/cli_console.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/cli_batch.h"
#include "app/cli_dry_run.h"
#include "app/cli_options.h"
#include "app/cli_texts.h"
#include "app/cli_walk.h"
#include "app/command_line_path_check.h"
#include "app/command_line_paths.h"
#include "core/texts.h"

namespace tavrelin {
namespace {

// A folder found by a walk, named under the PATH it was found from.
std::string asGiven(const FileURL& folder, const CheckedPaths& checked) {
    const std::string& path = folder.path();
    for (std::size_t i = 0; i < checked.urls.size(); ++i) {
        std::string root = checked.urls[i].path();
        while (root.size() > 1 && root.ends_with('/')) root.pop_back();
        const std::string& given = checked.arguments[i];
        if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/')
            return (given.ends_with('/') ? given.substr(0, given.size() - 1) : given) + path.substr(root.size());
    }
    return path;
}

int run(const CliOptions& options, MediaServices& media, const JobPrinter& printer, ProgressLine* progress) {
    const ArgumentLocations locations = absoluteURLsForArguments(options.paths);
    if (locations.failure) {
        std::fprintf(stderr, "%s: %s\n", cli_texts::ProgramName, locations.failure->c_str());
        return 2;
    }
    const CheckedPaths checked = checkPaths(options.paths, locations.urls, defaultFileManager());
    for (const auto& refusal : checked.refusals)
        std::fprintf(stderr, "%s: %s\n", cli_texts::ProgramName, refusal.c_str());
    if (checked.urls.empty()) return 2;

    // Watched from the start, so a signal during intake is not lost. Intake
    // makes nothing, so a signal there ends the program at once; each step
    // looks for one, the walk of -r between entries.
    SignalWatch signals;
    CliMainQueue mainQueue;
    auto view = std::make_shared<CliViewEffects>();
    auto delegate = AppDelegate::make({defaultFileManager(), media, mainQueue});
    delegate->setJobs(std::make_shared<JobList>());
    delegate->setView(view);
    delegate->setPcmAsFlac(options.pcmAsFlac);
    delegate->setPcmAsFlacWayOut(cli_texts::PcmAsFlacWayOut);
    delegate->setSkipExisting(options.skipExisting);
    if (options.outputDir) {
        const ArgumentLocations folder = absoluteURLsForArguments({*options.outputDir});
        if (folder.failure) {
            std::fprintf(stderr, "%s: %s\n", cli_texts::ProgramName, folder.failure->c_str());
            return 2;
        }
        // Built on the path without a trailing '/', as the sources' folders are.
        delegate->setOutputFolder(FileURL(folder.urls.front().path()));
    }
    delegate->setRebuildWayOut(cli_texts::RebuildWayOut);
    if (options.reference) {
        std::error_code error;
        const auto absolute = std::filesystem::absolute(*options.reference, error);
        delegate->setReference(FileURL::fileURLWithPath(error ? *options.reference : absolute.string(), false));
    }

    std::vector<UnlistableFolder> unlistable;
    const auto candidates = candidatesFor(checked.urls, options.recursive, defaultFileManager(),
                                          [&signals] { return signals.received() != 0; }, &unlistable);
    if (!candidates || signals.received()) return 128 + signals.received();
    // Said as find says it, under the PATH as it was given.
    for (const auto& each : unlistable)
        std::fprintf(stderr, "%s: cannot open directory '%s': %s\n", cli_texts::ProgramName,
                     asGiven(each.folder, checked).c_str(), each.reason.c_str());
    delegate->addURLs(*candidates);
    if (signals.received()) return 128 + signals.received();
    if (delegate->jobs()->empty()) {
        // With -r subfolders were looked in, so the summary's second sentence does not hold.
        printer.summary({options.recursive ? texts::SummaryNoFilesInTree : view->summary(), 0, 0});
        return 2;
    }
    const int status = options.dryRun ? runDryRun(*delegate, signals, printer)
                                      : runBatch(*delegate, mainQueue, *view, signals, printer, progress);
    // A path that could not be taken, or a folder that could not be
    // listed, keeps the run from being a clean one.
    return status == 0 && (!checked.refusals.empty() || !unlistable.empty()) ? 1 : status;
}

}  // namespace

int runConsole(int argc, char** argv, MediaServices& media) {
    const ParsedCommandLine parsed = parseCommandLine(argc, argv);
    if (!parsed.options) return statusAfterOutput(parsed.exitStatus, parsed.writeError);
    const CliOptions& options = *parsed.options;

    const bool showProgress = options.progress == ProgressMode::Always ||
                              (options.progress == ProgressMode::Automatic && ::isatty(STDERR_FILENO));
    ProgressLine progressLine(STDERR_FILENO);
    ProgressLine* progress = showProgress && !options.dryRun ? &progressLine : nullptr;
    const JobPrinter printer(options.json, progress);

    const int status = run(options, media, printer, progress);
    return statusAfterOutput(status, printer.writeError());
}

}  // namespace tavrelin
