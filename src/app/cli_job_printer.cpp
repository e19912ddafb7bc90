#include "app/cli_job_printer.h"

#include <cstdio>

namespace tavrelin {

void JobPrinter::job(const JobOutcome& outcome) const { print(json_ ? jsonLine(outcome) : tabLine(outcome)); }

void JobPrinter::summary(const BatchCounts& counts) const {
    print(json_ ? jsonSummaryLine(counts) : counts.summary + "\n");
}

void JobPrinter::print(const std::string& line) const {
    if (progress_) progress_->clear();
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace tavrelin
