/*
 * Defines JobPrinter, which formats each outcome with the line builders and writes it flushed to
 * stdout, and statusAfterOutput, which folds lost output into the exit status.
 */
#include "app/cli_job_printer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/cli_texts.h"

namespace tavrelin {

void JobPrinter::job(const JobOutcome& outcome) const { print(json_ ? jsonLine(outcome) : tabLine(outcome)); }

void JobPrinter::summary(const BatchCounts& counts) const {
    print(json_ ? jsonSummaryLine(counts) : counts.summary + "\n");
}

void JobPrinter::print(const std::string& line) const {
    if (progress_) progress_->clear();
    errno = 0;
    const bool written = std::fwrite(line.data(), 1, line.size(), stdout) == line.size() && std::fflush(stdout) == 0;
    // Only the first failed write is kept, as EIO when the failure set no errno.
    if (!written && writeError_ == 0) writeError_ = errno ? errno : EIO;
}

int statusAfterOutput(int status, int writeError) {
    errno = 0;
    if (std::fflush(stdout) != 0 && writeError == 0) writeError = errno;
    // ferror also reports failed writes made outside JobPrinter.
    if (!std::ferror(stdout) && writeError == 0) return status;
    std::fprintf(stderr, cli_texts::OutputFailedFormat, std::strerror(writeError ? writeError : EIO));
    return status == 0 ? 1 : status;
}

}  // namespace tavrelin
