#pragma once
// What tavrelin-cli prints on standard output: one line per job as it ends,
// then the summary; tab-separated text (STATE<TAB>SOURCE<TAB>DETAIL) or, with
// --json, one JSON object per line.

#include <cstdint>
#include <optional>
#include <string>

#include "app/cli_progress_line.h"
#include "platform/media/refusal.h"

namespace tavrelin {

// How one job ended, as the console reports it.
struct JobOutcome {
    std::string state;
    std::string source;
    std::optional<std::string> output;  // only when a file was written
    std::string detail;
    std::uint64_t bytes = 0;            // size of the written file
    bool pcmStoredAsFlac = false;       // its PCM audio was (or would be) stored as FLAC
    bool recovered = false;             // an interrupted recording, its cut last fragment left out
    std::optional<double> lostSeconds = std::nullopt;  // that fragment's declared length, when known
    // A recording without an index, rebuilt with the help of this reference
    // movie (lostSeconds: about how much could not be read).
    std::optional<std::string> rebuiltWith = std::nullopt;
    double seconds = 0;
    std::optional<Refusal> reason = std::nullopt;  // why it did not convert (--json's "reason")
};

struct BatchCounts {
    std::string summary;
    long converted = 0;
    long notConverted = 0;
    long skipped = 0;
};

// Writes each job's line to standard output the moment it is handed over,
// flushed, so a pipe or a log sees it at once; the progress line (if any) is
// cleared first so the two never mix on one terminal row.
class JobPrinter {
public:
    JobPrinter(bool json, ProgressLine* progress) : json_(json), progress_(progress) {}
    void job(const JobOutcome& outcome) const;
    void summary(const BatchCounts& counts) const;
    // The errno value of the first line that could not be written, or 0.
    int writeError() const { return writeError_; }

private:
    void print(const std::string& line) const;

    bool json_;
    ProgressLine* progress_;
    mutable int writeError_ = 0;
};

// Flushes standard output and, when anything written there was lost (a full
// disk, a closed descriptor), says so on standard error and turns a status
// of 0 into 1: lost lines are never a clean run. `writeError` is the errno
// value of the first failed write seen, or 0.
int statusAfterOutput(int status, int writeError);

}  // namespace tavrelin
