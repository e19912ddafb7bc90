// Main-thread time of one job start: from convertAll() until the export of a
// real movie is under way, with the real core and the real engine. The main
// thread is what keeps the window responsive, so everything the engine does
// there (opening the asset, reading its metadata, laying out the output) is
// charged here; the copy itself runs on the export's thread and is not.
//
// Usage: tavrelin_bench_export_start [--runs N] [--warmup N] MOVIE.mov
// Prints one JSON object: per-run figures in milliseconds and their medians.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/app_delegate.h"
#include "core/texts.h"
#include "app/cli_main_queue.h"
#include "null_view_effects.h"
#include "timing_media_services.h"

using namespace tavrelin;
using namespace tavrelin::bench;

namespace {

struct RunFigures {
    double mainThread = 0;  // convertAll() until the export has started
    double assetOpen = 0;
    double metadataRead = 0;
    double sessionMake = 0;
    double fileTypes = 0;
    double sessionSetup = 0;
    double exportCall = 0;
    double convertAllReturn = 0;  // convertAll() until it returned to the event loop
    double wholeJob = 0;          // convertAll() until the batch has finished
};

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The converter never overwrites: each run starts from a fresh output folder.
void removeOutputFolder(const std::filesystem::path& movie) {
    std::error_code ignored;
    std::filesystem::remove_all(movie.parent_path() / texts::OutputFolderName, ignored);
    ::sync();
}

// One conversion of `movie`; false (with the job's detail printed) when it
// did not complete.
bool runOnce(const std::filesystem::path& movie, RunFigures& figures) {
    removeOutputFolder(movie);
    MainThreadTimes times;
    TimingMediaServices media(defaultMediaServices(), times);
    CliMainQueue mainQueue;
    auto delegate = AppDelegate::make({defaultFileManager(), media, mainQueue});
    delegate->setJobs(std::make_shared<JobList>());
    delegate->setView(std::make_shared<NullViewEffects>());
    delegate->addURLs({FileURL(movie.string())});

    const auto start = Clock::now();
    delegate->convertAll();
    const auto returned = Clock::now();
    while (delegate->converting()) {
        pollfd ready{mainQueue.readyFd(), POLLIN, 0};
        ::poll(&ready, 1, -1);
        mainQueue.runPending();
    }
    const auto finished = Clock::now();

    const auto job = delegate->jobs()->front();
    if (!times.started || job->state() != JobState::Complete) {
        const auto detail = job->detail();
        std::fprintf(stderr, "tavrelin_bench_export_start: %s: %s: %s\n", movie.c_str(), stateWord(job->state()),
                     detail ? detail->c_str() : "");
        return false;
    }
    figures.mainThread = milliseconds(times.exportStarted - start);
    figures.convertAllReturn = milliseconds(returned - start);
    figures.assetOpen = milliseconds(times.assetOpen);
    figures.metadataRead = milliseconds(times.metadataRead);
    figures.sessionMake = milliseconds(times.sessionMake);
    figures.fileTypes = milliseconds(times.fileTypes);
    figures.sessionSetup = milliseconds(times.sessionSetup);
    figures.exportCall = milliseconds(times.exportCall);
    figures.wholeJob = milliseconds(finished - start);
    return true;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void printField(const char* name, const std::vector<RunFigures>& runs, double RunFigures::*field, bool last) {
    std::vector<double> values;
    for (const auto& run : runs) values.push_back(run.*field);
    std::printf("  \"%s\": {\"median\": %.3f, \"runs\": [", name, median(values));
    for (std::size_t i = 0; i < values.size(); ++i) std::printf("%s%.3f", i ? ", " : "", values[i]);
    std::printf("]}%s\n", last ? "" : ",");
}

int usage() {
    std::fputs("Usage: tavrelin_bench_export_start [--runs N] [--warmup N] MOVIE.mov\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    int warmup = 1;
    std::filesystem::path movie;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if ((argument == "--runs" || argument == "--warmup") && i + 1 < argc) {
            (argument == "--runs" ? runs : warmup) = std::atoi(argv[++i]);
        } else if (!argument.empty() && argument.front() != '-' && movie.empty()) {
            movie = std::filesystem::absolute(argument).lexically_normal();
        } else {
            return usage();
        }
    }
    if (movie.empty() || runs < 1 || warmup < 0) return usage();

    std::vector<RunFigures> measured;
    for (int i = 0; i < warmup + runs; ++i) {
        RunFigures figures;
        if (!runOnce(movie, figures)) return 1;
        if (i >= warmup) measured.push_back(figures);
    }
    removeOutputFolder(movie);

    std::printf("{\n");
    printField("main_thread_ms", measured, &RunFigures::mainThread, false);
    printField("asset_open_ms", measured, &RunFigures::assetOpen, false);
    printField("metadata_read_ms", measured, &RunFigures::metadataRead, false);
    printField("session_make_ms", measured, &RunFigures::sessionMake, false);
    printField("file_types_ms", measured, &RunFigures::fileTypes, false);
    printField("session_setup_ms", measured, &RunFigures::sessionSetup, false);
    printField("export_call_ms", measured, &RunFigures::exportCall, false);
    printField("convert_all_return_ms", measured, &RunFigures::convertAllReturn, false);
    printField("whole_job_ms", measured, &RunFigures::wholeJob, true);
    std::printf("}\n");
    return 0;
}
