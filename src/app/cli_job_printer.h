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

private:
    void print(const std::string& line) const;

    bool json_;
    ProgressLine* progress_;
};

}  // namespace tavrelin
