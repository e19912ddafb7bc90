#include "app/cli_console.h"

#include <unistd.h>

#include <cstdio>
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

    const auto candidates = candidatesFor(checked.urls, options.recursive, defaultFileManager(),
                                          [&signals] { return signals.received() != 0; });
    if (!candidates || signals.received()) return 128 + signals.received();
    delegate->addURLs(*candidates);
    if (signals.received()) return 128 + signals.received();
    if (delegate->jobs()->empty()) {
        printer.summary({view->summary(), 0, 0});
        return 2;
    }
    const int status = options.dryRun ? runDryRun(*delegate, signals, printer)
                                      : runBatch(*delegate, mainQueue, *view, signals, printer, progress);
    // A path that could not be taken keeps the run from being a clean one.
    return status == 0 && !checked.refusals.empty() ? 1 : status;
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
