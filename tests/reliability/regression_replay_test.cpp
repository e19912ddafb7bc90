// Every input that once crashed, hung or misled the engine (from the sweep,
// the fault tests or the fuzzers) runs through the whole batch again, with
// the same promises as the sweep.
#include <gtest/gtest.h>

#include <map>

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

// Each kept input's own verdict, beside the general promises: the check that
// once missed it now names it. A new input needs its row.
TEST(RegressionReplay, EachKeptInputEndsWithItsOwnVerdict) {
    if (ffmpegPath().empty() || ffprobePath().empty()) GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    const std::string unreadable = "The file is not a readable QuickTime movie (";
    const std::map<std::string, std::string> verdicts = {
        {"mdat_size_grown_into_next_moof.mov", unreadable + "a movie fragment is damaged)."},
        {"stsc_last_run_past_chunk_count.mov", unreadable + "in track 2, the 'stsc' box refers to chunks that do not exist)."},
        {"stsc_run_out_of_order_unnoticed.mov",
         unreadable + "in track 2, the 'stsc' box refers to chunks that do not exist)."},
        {"stss_count_past_its_box.mov", unreadable + "the 'stss' box of track 1 declares more entries than it holds)."},
        {"two_stco_in_one_track.mov",
         unreadable + "the sample table of track 1 holds more than one 'stco' or 'co64' box)."},
    };
    const auto cases = casesIn(TAVRELIN_RELIABILITY_REGRESSIONS);
    ASSERT_FALSE(cases.empty());
    TempDir work("tavrelin-regression-verdicts", true);
    const auto outcomes = runHostileCases(cases, work.path());
    ASSERT_EQ(outcomes.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto verdict = verdicts.find(cases[i].name);
        ASSERT_NE(verdict, verdicts.end()) << "no verdict written down for this input";
        EXPECT_EQ(outcomes[i].state, "NOT CONVERTED");
        EXPECT_EQ(outcomes[i].detail, verdict->second);
    }
}

}  // namespace
}  // namespace tavrelin::reliability
