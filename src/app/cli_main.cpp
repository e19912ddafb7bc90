// tavrelin-cli: the batch of the desktop app, driven from a console.
#include <unistd.h>

#include <memory>

#include "app/cli_batch.h"
#include "app/cli_dry_run.h"
#include "app/cli_named_temporary.h"
#include "app/cli_options.h"
#include "app/cli_walk.h"
#include "core/texts.h"

using namespace tavrelin;

int main(int argc, char** argv) {
    const ParsedCommandLine parsed = parseCommandLine(argc, argv);
    if (!parsed.options) return parsed.exitStatus;
    const CliOptions& options = *parsed.options;

    // Watched from the start, so a signal during intake is not lost.
    SignalWatch signals;
    CliMainQueue mainQueue;
    auto view = std::make_shared<CliViewEffects>();
    auto delegate = AppDelegate::make({defaultFileManager(), consoleMediaServices(), mainQueue});
    delegate->setJobs(std::make_shared<JobList>());
    delegate->setView(view);

    const bool showProgress = options.progress == ProgressMode::Always ||
                              (options.progress == ProgressMode::Automatic && ::isatty(STDERR_FILENO));
    ProgressLine progressLine(STDERR_FILENO);
    ProgressLine* progress = showProgress && !options.dryRun ? &progressLine : nullptr;
    const JobPrinter printer(options.json, progress);

    delegate->addURLs(candidatesFor(options.paths, options.recursive, defaultFileManager()));
    if (delegate->jobs()->empty()) {
        printer.summary({view->summary(), 0, 0});
        return 2;
    }
    if (signals.received()) return 128 + signals.received();
    if (options.dryRun) return runDryRun(*delegate, signals, printer);
    return runBatch(*delegate, mainQueue, *view, signals, printer, progress);
}
