/*
 * Drives a command-line batch: BatchRun calls convertAll, then loops waiting on the main queue and
 * the signal fd, running posted work, printing each job's outcome in list order as it ends and
 * redrawing the progress line. The first signal received triggers a single stop request and
 * records the running export and job index, so that job can be reported as interrupted. After the
 * loop, unprinted jobs are reported as cancelled, then the summary is printed and the exit status
 * returned. The delegate, queue, view, signals and printer are held by reference and must outlive
 * the run.
 */
#include "app/cli_batch.h"

#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <set>

#include "app/cli_texts.h"
#include "core/texts.h"

namespace tavrelin {
namespace {

using Clock = ProgressLine::Clock;

// Complete, NotConverted and Skipped are final; any other state means the job is still waiting or
// running.
bool hasEnded(const VideoJob& job) {
    return job.state() == JobState::Complete || job.state() == JobState::NotConverted ||
           job.state() == JobState::Skipped;
}

class BatchRun {
public:
    BatchRun(AppDelegate& delegate, CliMainQueue& mainQueue, const CliViewEffects& view, const SignalWatch& signals,
             const JobPrinter& printer, ProgressLine* progress)
        : delegate_(delegate),
          mainQueue_(mainQueue),
          view_(view),
          signals_(signals),
          printer_(printer),
          progress_(progress),
          files_(delegate.services().files),
          jobs_(delegate.jobs()) {}

    int run() {
        // Taken before convertAll, so the first job's seconds include its start on the main
        // thread.
        jobStarted_ = Clock::now();
        delegate_.convertAll();
        // Prints any jobs that convertAll already ended before the first wait.
        printEnded();
        drawProgress();
        while (delegate_.converting()) {
            waitForEvents();
            // Only the first signal acts, because signal_ stays set after interrupt.
            if (signals_.received() && !signal_) interrupt();
            mainQueue_.runPending();
            printEnded();
            drawProgress();
        }
        // Jobs the stop kept from starting.
        for (; printed_ < jobs_->size(); ++printed_) {
            const auto& job = *(*jobs_)[printed_];
            JobOutcome outcome{texts::StateNotConverted, job.source()->path(), std::nullopt, cli_texts::DetailInterrupted};
            outcome.reason = Refusal::Cancelled;
            printer_.job(outcome);
        }
        // An interrupted run counts every job it did not convert as not converted.
        std::string summary = view_.summary();
        if (signal_) {
            char text[160];
            // For example, 10 jobs with 3 converted and 1 skipped give 6 not converted, whether
            // refused or interrupted.
            const long notConverted = long(jobs_->size()) - converted_ - skipped_;
            if (skipped_ > 0)
                std::snprintf(text, sizeof text, texts::SummaryFinishedSkippedFormat, converted_, skipped_,
                              notConverted);
            else
                std::snprintf(text, sizeof text, texts::SummaryFinishedFormat, converted_, notConverted);
            summary = text;
        }
        printer_.summary({summary, converted_, long(jobs_->size()) - converted_ - skipped_, skipped_});
        // For example, signal 2 gives 130.
        if (signal_) return 128 + signal_;
        // Returns 1 if any job was neither converted nor skipped.
        return converted_ + skipped_ == long(jobs_->size()) ? 0 : 1;
    }

private:
    void waitForEvents() const {
        // Once the stop is under way the signal pipe is left out: it stays
        // readable, and later signals change nothing.
        pollfd fds[] = {{mainQueue_.readyFd(), POLLIN, 0}, {signal_ ? -1 : signals_.fd(), POLLIN, 0}};
        // With a progress line, poll wakes every Interval to redraw; without one, it blocks until
        // an event arrives.
        const int timeout = progress_ ? int(ProgressLine::Interval.count()) : -1;
        // Retries when poll is interrupted, but returns at once on a new signal so that run can
        // call interrupt.
        while (::poll(fds, 2, timeout) < 0 && errno == EINTR)
            if (signals_.received() && !signal_) return;
    }

    // Asks the controller to stop after the running job, whose export is
    // cancelled. Later signals change nothing: the clean-up runs to its end.
    void interrupt() {
        signal_ = signals_.received();
        // Captured before stopping, so printEnded can later check whether this export ended as
        // Cancelled.
        interruptedExport_ = delegate_.currentExport();
        // Every job before the first unprinted one has ended and been printed.
        interruptedJob_ = printed_;
        delegate_.stopConverting();
    }

    void printEnded() {
        // Prints strictly in list order: a job that has ended waits until every job before it has
        // ended.
        while (printed_ < jobs_->size() && hasEnded(*(*jobs_)[printed_])) {
            const auto& job = *(*jobs_)[printed_];
            const auto now = Clock::now();
            JobOutcome outcome{stateWord(job.state()), job.source()->path(), std::nullopt, ""};
            if (const auto detail = job.detail()) outcome.detail = *detail;
            if (job.state() == JobState::Skipped) ++skipped_;
            if (job.state() == JobState::Complete) {
                ++converted_;
                const FileURL output = delegate_.outputFileFor(*job.source());
                outcome.output = output.path();
                // The size is 0 when the output's size can't be read.
                outcome.bytes = files_.sizeOfItem(output).value_or(0);
                outcome.pcmStoredAsFlac = job.pcmStoredAsFlac();
                if (const auto& recovery = job.recovery()) {
                    outcome.recovered = true;
                    outcome.lostSeconds = recovery->lostSeconds;
                }
                // When a job has both a recovery and a rebuild, the rebuild's lostSeconds wins.
                if (const auto& rebuild = job.rebuild()) {
                    outcome.rebuiltWith = rebuild->reference;
                    outcome.lostSeconds = rebuild->lostSeconds;
                }
            } else if (interruptedExport_ && printed_ == interruptedJob_ &&
                       interruptedExport_->status() == ExportStatus::Cancelled) {
                outcome.detail = cli_texts::DetailInterrupted;
                outcome.reason = Refusal::Cancelled;
            } else {
                outcome.reason = job.refusal();
            }
            outcome.seconds = std::chrono::duration<double>(now - jobStarted_).count();
            printer_.job(outcome);
            // The batch is sequential: the next job starts as this one ends.
            jobStarted_ = now;
            ++printed_;
        }
    }

    void drawProgress() {
        // Nothing is drawn without a progress line, once converting has stopped, or when every job
        // is printed.
        if (!progress_ || !delegate_.converting() || printed_ >= jobs_->size()) return;
        // The running job, which may come after jobs whose outputs wait to
        // be named; with none running, the first of those, "finishing…".
        std::size_t shown = printed_;
        ProgressLine::Sample sample{1.0, true};
        const auto session = delegate_.currentExport();
        const auto running = delegate_.currentJob();
        if (session && running) {
            while (shown < jobs_->size() && (*jobs_)[shown] != running) ++shown;
            if (shown == jobs_->size()) return;
            sample = {session->progress(), session->isFinishing()};
        } else if (!(*jobs_)[shown]->finishing()) {
            return;
        }
        const auto& job = *(*jobs_)[shown];
        // The job's fields, including a file-size lookup, are refreshed only when the shown job
        // changes.
        if (runningJob_.number != shown + 1) {
            runningJob_.number = shown + 1;
            runningJob_.total = jobs_->size();
            runningJob_.name = job.source()->lastPathComponent();
            runningJob_.sourceBytes = files_.sizeOfItem(*job.source()).value_or(0);
        }
        progress_->update(runningJob_, sample, Clock::now());
    }

    AppDelegate& delegate_;
    CliMainQueue& mainQueue_;
    const CliViewEffects& view_;
    const SignalWatch& signals_;
    const JobPrinter& printer_;
    ProgressLine* progress_;
    FileServices& files_;
    const std::shared_ptr<JobList> jobs_;

    std::size_t printed_ = 0;
    long converted_ = 0;
    long skipped_ = 0;
    Clock::time_point jobStarted_;
    ProgressLine::Job runningJob_;
    int signal_ = 0;
    // Kept so that its status can still be read after stopConverting.
    std::shared_ptr<ExportSession> interruptedExport_;
    std::size_t interruptedJob_ = 0;
};

}  // namespace

int runBatch(AppDelegate& delegate, CliMainQueue& mainQueue, const CliViewEffects& view, const SignalWatch& signals,
             const JobPrinter& printer, ProgressLine* progress) {
    // A fresh BatchRun per call, so the counters start at zero.
    return BatchRun(delegate, mainQueue, view, signals, printer, progress).run();
}

}  // namespace tavrelin
