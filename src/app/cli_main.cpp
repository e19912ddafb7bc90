// tavrelin-cli: the batch of the desktop app, driven from a console.
#include <cstdio>
#include <string>
#include <vector>

#include "app/cli_main_queue.h"
#include "app/cli_view_effects.h"
#include "app/command_line_paths.h"
#include "core/app_delegate.h"
#include "core/texts.h"

using namespace tavrelin;

namespace {

constexpr const char* Usage =
    "Usage: tavrelin-cli PATH...\n"
    "Converts QuickTime movies (.mov) to MP4 without re-encoding.\n"
    "\n"
    "Each PATH is a movie file, or a folder whose top-level .mov entries are taken\n"
    "(hidden entries and subfolders left out). Every result goes into the folder\n"
    "\"MP4 Converted\" beside its source; nothing is ever overwritten.\n"
    "\n"
    "Output: one line per job, in order, STATE<TAB>SOURCE-PATH<TAB>DETAIL,\n"
    "then the summary line.\n"
    "Exit status: 0 when every job is COMPLETE, 1 when any is NOT CONVERTED,\n"
    "2 on a usage error or when no movie was taken in.\n";

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments;
    bool pathsOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!pathsOnly && argument == "--") {
            pathsOnly = true;
        } else if (!pathsOnly && (argument == "--help" || argument == "-h")) {
            std::fputs(Usage, stdout);
            return 0;
        } else if (!pathsOnly && argument.size() > 1 && argument.front() == '-') {
            std::fprintf(stderr, "tavrelin-cli: unknown option %s\n\n%s", argument.c_str(), Usage);
            return 2;
        } else {
            arguments.push_back(argument);
        }
    }
    if (arguments.empty()) {
        std::fputs(Usage, stderr);
        return 2;
    }

    CliMainQueue mainQueue;
    auto view = std::make_shared<CliViewEffects>();
    auto delegate = AppDelegate::make({defaultFileManager(), defaultMediaServices(), mainQueue});
    delegate->setJobs(std::make_shared<JobList>());
    delegate->setView(view);

    delegate->addURLs(candidatesForArguments(arguments, defaultFileManager()));
    const auto jobs = delegate->jobs();
    if (jobs->empty()) {
        std::printf("%s\n", view->summary().c_str());
        return 2;
    }

    delegate->convertAll();
    while (delegate->converting()) mainQueue.runOne();

    bool allComplete = true;
    for (const auto& job : *jobs) {
        const auto detail = job->detail();
        allComplete = allComplete && job->hasState(texts::StateComplete);
        std::printf("%s\t%s\t%s\n", job->state()->c_str(), job->source()->path().c_str(),
                    detail ? detail->c_str() : "");
    }
    std::printf("%s\n", view->summary().c_str());
    std::fflush(stdout);
    return allComplete ? 0 : 1;
}
