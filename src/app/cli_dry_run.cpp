/*
 * Runs every job in the delegate's list through `checkJob` without writing anything, prints one
 * line per job as it is checked, then prints a summary. Outputs claimed by earlier jobs are
 * tracked, so a name collision is caught as a real run would catch it. Returns 0 when every job
 * would convert or be skipped, 1 when any would not, and 128 plus the signal number when a signal
 * stops the loop.
 */
#include "app/cli_dry_run.h"

#include <cstdio>
#include <set>

#include "app/cli_texts.h"
#include "core/texts.h"

namespace tavrelin {

int runDryRun(const AppDelegate& delegate, const SignalWatch& signals, const JobPrinter& printer) {
    const auto jobs = delegate.jobs();
    // A real run writes each output before the next job checks its name, so
    // two sources that map onto one output name collide there; so they do here.
    std::set<std::string> plannedOutputs;
    long wouldConvert = 0;
    long skipped = 0;
    for (const auto& job : *jobs) {
        if (signals.received()) return 128 + signals.received();
        const std::string output = delegate.outputFileFor(*job->source()).path();
        const auto check = delegate.checkJob(*job);
        auto reason = check.failure;
        auto refusal = check.refusal;
        // A job that passed its own check can still collide with an output claimed earlier in this
        // run: if two sources both map to one output file, the first claims it and the second is
        // reported as not converted with Refusal::Exists.
        if (!reason && plannedOutputs.count(output)) {
            reason = texts::DetailOutputExists;
            refusal = Refusal::Exists;
        }
        JobOutcome outcome{cli_texts::StateWouldConvert, job->source()->path(), std::nullopt, ""};
        // A skipped job is counted apart from failures and takes its detail from the check's
        // failure text, so a skipped check must carry one.
        if (check.skipped) {
            ++skipped;
            outcome.state = texts::StateSkipped;
            outcome.detail = *reason;
            outcome.reason = refusal;
        } else if (reason) {
            outcome.state = texts::StateNotConverted;
            outcome.detail = *reason;
            outcome.reason = refusal;
        } else {
            ++wouldConvert;
            // Only jobs that would convert claim their output, so a job that fails does not block
            // a later job with the same output name.
            plannedOutputs.insert(output);
            outcome.pcmStoredAsFlac = check.pcmStoredAsFlac;
            outcome.recovered = check.recovery.has_value();
            if (check.recovery) outcome.lostSeconds = check.recovery->lostSeconds;
            // When a job has both a recovery and a rebuild, the rebuild's lost seconds replace the
            // recovery's.
            if (check.rebuild) {
                outcome.rebuiltWith = check.rebuild->reference;
                outcome.lostSeconds = check.rebuild->lostSeconds;
            }
            outcome.detail = std::string(check.pcmStoredAsFlac ? cli_texts::DetailWouldConvertAsFlacPrefix
                                                               : cli_texts::DetailWouldConvertPrefix) +
                             output;
        }
        printer.job(outcome);
    }
    const long total = long(jobs->size());
    // For example, 10 jobs with 6 that would convert and 2 skipped leave 2 that would not, so the
    // status is 1.
    const long wouldNot = total - wouldConvert - skipped;
    char summary[160];
    // The skipped count appears in the text only when some job was skipped.
    if (skipped > 0)
        std::snprintf(summary, sizeof summary, cli_texts::SummaryDryRunSkippedFormat, wouldConvert, skipped, wouldNot);
    else
        std::snprintf(summary, sizeof summary, cli_texts::SummaryDryRunFormat, wouldConvert, wouldNot);
    printer.summary({summary, wouldConvert, wouldNot, skipped});
    return wouldNot == 0 ? 0 : 1;
}

}  // namespace tavrelin
