// Every input that once crashed, hung or misled the engine (from the sweep,
// the fault tests or the fuzzers) runs through the whole batch again, with
// the same promises as the sweep.
#include <gtest/gtest.h>

#include "support/case_runner.h"

namespace tavrelin::reliability {
namespace {

std::vector<HostileCase> casesIn(const std::string& folder) {
    std::vector<HostileCase> cases;
    for (const auto& name : folderEntries(folder)) {
        if (name == "README.md" || name.front() == '.') continue;
        if (auto bytes = readFile(folder + "/" + name)) cases.push_back({name, std::move(*bytes)});
    }
    return cases;
}

TEST(RegressionReplay, EveryKeptInputEndsAsOneCleanJob) {
    if (ffmpegPath().empty() || ffprobePath().empty()) GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    auto cases = casesIn(TAVRELIN_RELIABILITY_REGRESSIONS);
    auto fuzzCases = casesIn(TAVRELIN_FUZZ_REGRESSIONS);
    cases.insert(cases.end(), fuzzCases.begin(), fuzzCases.end());
    if (cases.empty()) GTEST_SKIP() << "no regression inputs kept yet";
    TempDir work("tavrelin-regressions", true);
    const auto outcomes = runHostileCases(cases, work.path());
    const auto totals = summarize(outcomes);
    RecordProperty("inputs", static_cast<int>(totals.cases));
    EXPECT_EQ(totals.withProblems, 0u) << describeProblems(outcomes);
}

}  // namespace
}  // namespace tavrelin::reliability
