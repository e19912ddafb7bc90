// One addURLs call with 100,000 candidates on a list that already holds
// 100,000 jobs: the cost of a large drop onto a long list, on the main thread.
//
// Usage: tavrelin_bench_intake [--jobs FILE --candidates FILE] [benchmark flags]
// FILE holds one absolute path per line. Without files, paths of the same
// shape are made here. addURLs/mixed_real_files runs the made mix on empty
// files made in a scratch folder, so that every path names a real file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <stdlib.h>

#include "core/app_delegate.h"
#include "null_view_effects.h"

using namespace tavrelin;

namespace {

class NullMainQueue final : public MainQueue {
public:
    void post(std::function<void()>) override {}
};

std::vector<FileURL> readPaths(const std::string& file) {
    std::vector<FileURL> paths;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) paths.emplace_back(line);
    return paths;
}

// Made-up paths when no files are given: camera-style names in dated folders.
std::vector<FileURL> madePaths(const char* root, int count, int firstIndex) {
    std::vector<FileURL> paths;
    paths.reserve(count);
    char text[160];
    for (int i = firstIndex; i < firstIndex + count; ++i) {
        std::snprintf(text, sizeof text, "%s/Videos/Trip 2026/day_%03d/IMG_%06d.%s", root, i / 500, i,
                      i % 3 ? "MOV" : "mov");
        paths.emplace_back(text);
    }
    return paths;
}

struct Inputs {
    std::vector<FileURL> jobPaths;
    std::vector<FileURL> candidates;  // the mix the driver wrote, or made here
    std::vector<FileURL> allNew;      // none on the list yet
    std::vector<FileURL> allListed;   // every one already on the list
    std::string scratch;              // holds the real files, removed at the end
    std::vector<FileURL> realJobPaths;
    std::vector<FileURL> realCandidates;
};

// An empty file at every path, in a scratch folder made for this run.
void makeFiles(const std::vector<FileURL>& paths) {
    for (const auto& path : paths) {
        std::filesystem::create_directories(path.URLByDeletingLastPathComponent().path());
        std::ofstream(path.path());
    }
}

Inputs& inputs() {
    static Inputs shared;
    return shared;
}

// Times one addURLs call per iteration on a fresh copy of the 100k-job list;
// the copy and the list's destruction stay outside the timing.
void runAddURLs(benchmark::State& state, const std::vector<FileURL>& candidates,
                const std::vector<FileURL>& jobPaths = inputs().jobPaths) {
    NullMainQueue mainQueue;
    auto delegate = AppDelegate::make({defaultFileManager(), defaultMediaServices(), mainQueue});
    delegate->setView(std::make_shared<bench::NullViewEffects>());
    delegate->setJobs(std::make_shared<JobList>());
    delegate->addURLs(jobPaths);
    const JobList base = *delegate->jobs();

    std::size_t listAfter = 0;
    for (auto _ : state) {
        delegate->setJobs(std::make_shared<JobList>(base));
        const auto start = std::chrono::steady_clock::now();
        delegate->addURLs(candidates);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        listAfter = delegate->jobs()->size();
        delegate->setJobs(nullptr);
    }
    state.counters["list_before"] = static_cast<double>(base.size());
    state.counters["candidates"] = static_cast<double>(candidates.size());
    state.counters["list_after"] = static_cast<double>(listAfter);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::string jobsFile;
    std::string candidatesFile;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--jobs" && i + 1 < argc) {
            jobsFile = argv[++i];
        } else if (argument == "--candidates" && i + 1 < argc) {
            candidatesFile = argv[++i];
        } else {
            std::fprintf(stderr, "tavrelin_bench_intake: unknown argument %s\n", argument.c_str());
            return 2;
        }
    }

    auto& in = inputs();
    in.jobPaths = jobsFile.empty() ? madePaths("/home/user", 100000, 0) : readPaths(jobsFile);
    in.candidates = candidatesFile.empty() ? madePaths("/home/user", 100000, 50000) : readPaths(candidatesFile);
    for (const auto& path : in.jobPaths) in.allNew.emplace_back("/mnt/other" + path.absoluteString());
    in.allListed = in.jobPaths;
    if (in.jobPaths.empty() || in.candidates.empty()) {
        std::fprintf(stderr, "tavrelin_bench_intake: no paths read\n");
        return 2;
    }

    const auto options = [](benchmark::internal::Benchmark* b) {
        b->UseManualTime()->Unit(benchmark::kMillisecond);
    };
    options(benchmark::RegisterBenchmark("addURLs/mixed", [](benchmark::State& s) {
        runAddURLs(s, inputs().candidates);
    }));
    options(benchmark::RegisterBenchmark("addURLs/all_new", [](benchmark::State& s) {
        runAddURLs(s, inputs().allNew);
    }));
    options(benchmark::RegisterBenchmark("addURLs/all_listed", [](benchmark::State& s) {
        runAddURLs(s, inputs().allListed);
    }));

    options(benchmark::RegisterBenchmark("addURLs/mixed_real_files", [](benchmark::State& s) {
        auto& in = inputs();
        if (in.scratch.empty()) {
            std::string scratch = (std::filesystem::temp_directory_path() / "tavrelin-intake-XXXXXX").string();
            if (!::mkdtemp(scratch.data())) {
                s.SkipWithError("no scratch folder");
                return;
            }
            in.scratch = scratch;
            in.realJobPaths = madePaths(scratch.c_str(), 100000, 0);
            in.realCandidates = madePaths(scratch.c_str(), 100000, 50000);
            makeFiles(in.realJobPaths);
            makeFiles(in.realCandidates);
        }
        runAddURLs(s, in.realCandidates, in.realJobPaths);
    }));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!in.scratch.empty()) std::filesystem::remove_all(in.scratch);
    return 0;
}
