#pragma once

#include "app/cli_job_lines.h"
#include "app/cli_progress_line.h"

namespace tavrelin {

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
