#pragma once

#include <string>
#include <vector>

#include "support/movie_tools.h"
#include "support/subprocess.h"

namespace tavrelin::reliability {

// One hostile input: its bytes become a .mov file of its own.
struct HostileCase {
    std::string name;
    Bytes bytes;
    // ffprobe derives some packet durations of a fragmented movie from
    // neighbouring timestamps rather than from its runs, so for such a source
    // the packets are compared without their durations.
    bool fragmented = false;
};

struct CaseOutcome {
    std::string name;
    std::string state;    // "COMPLETE", "NOT CONVERTED", or "" when the run itself failed
    std::string detail;
    std::vector<std::string> problems;  // empty when every promise held
    double seconds = 0;
    std::size_t peakResidentBytes = 0;
};

struct SweepTotals {
    std::size_t cases = 0;
    std::size_t complete = 0;
    std::size_t notConverted = 0;
    std::size_t withProblems = 0;
    double slowestSeconds = 0;
    std::string slowestCase;
    std::size_t peakResidentBytes = 0;
};

// Runs each case through tavrelin-cli in a child process of its own (bounded
// time and memory), several at once, first as a dry run and then for real,
// and checks what every job must leave: the dry run's verdict the real one's
// (its sentence too for a job not converted), no output folder after it;
// a clean exit with one job line; "NOT CONVERTED" with a readable reason and
// nothing in the output folder, or "COMPLETE" with one output that ffprobe
// reads cleanly and whose streams hash like the source's; the source unchanged.
std::vector<CaseOutcome> runHostileCases(const std::vector<HostileCase>& cases, const std::string& workFolder);

SweepTotals summarize(const std::vector<CaseOutcome>& outcomes);
// One line per case with problems, for a failure message.
std::string describeProblems(const std::vector<CaseOutcome>& outcomes, std::size_t maxLines = 400);

// The CLI built alongside these tests.
std::string cliPath();

}  // namespace tavrelin::reliability
