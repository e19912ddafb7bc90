#include <cstdio>

#include "core/app_delegate.h"
#include "core/texts.h"

namespace tavrelin {

void AppDelegate::convertAll() {
    if (converting()) return;
    setConverting(true);
    stopRequested_ = false;
    searchFrom_ = 0;
    madeThisBatch_.clear();
    prefetchedTo_ = 0;
    prefetchedAhead_.clear();
    bytesAhead_ = 0;
    enableConvertAll(false);
    showSummary(texts::SummaryConverting);
    if (auto v = view()) v->batchStarted();
    convertNext();
}

void AppDelegate::convertNext() {
    if (insideConvertNext_) {
        // Asked again from inside the current step (an early failure): the loop
        // below runs the next step as soon as the current one has returned,
        // which is exactly when the nested call would have run it.
        convertNextRequested_ = true;
        return;
    }
    insideConvertNext_ = true;
    do {
        convertNextRequested_ = false;
        std::shared_ptr<VideoJob> next;
        if (auto list = jobs(); list && !stopRequested_)
            for (; searchFrom_ < list->size(); ++searchFrom_)
                if ((*list)[searchFrom_]->state() == JobState::Ready) {
                    next = (*list)[searchFrom_];
                    break;
                }
        if (next)
            startJob(next);
        else if (finishing_.empty())
            finishBatch();
        else
            // The batch ends when the last outputs are named; nothing more
            // will join their flush.
            hurryFinishing();
    } while (convertNextRequested_);
    insideConvertNext_ = false;
}

void AppDelegate::stopConverting() {
    if (!converting()) return;
    stopRequested_ = true;
    // The cancelled export still completes through the main queue, and its
    // completion, finding the stop requested, ends the batch.
    if (auto session = currentExport()) session->cancel();
    hurryFinishing();
}

void AppDelegate::stopConvertingAndWait() {
    if (!converting()) return;
    stopConverting();
    if (const auto session = running_.session) {
        // It may have written its output just now, unheard.
        session->hurry();
        session->waitUntilFinished();
        finishExport(session);
    }
    while (!finishing_.empty()) {
        const auto session = finishing_.front().session;
        session->hurry();
        session->waitUntilFinished();
        finishExport(session);
    }
}

void AppDelegate::finishBatch() {
    setConverting(false);
    long converted = 0;
    long notConverted = 0;
    long left = 0;
    long recovered = 0;
    long skipped = 0;
    if (auto list = jobs())
        for (const auto& job : *list) {
            if (job->state() == JobState::Complete) {
                ++converted;
                if (job->recovery()) ++recovered;
            } else if (job->state() == JobState::Skipped) {
                ++skipped;
            } else if (job->state() == JobState::Ready) {
                ++left;
            } else {
                ++notConverted;
            }
        }
    char text[200];
    if (stopRequested_ && skipped > 0)
        std::snprintf(text, sizeof text, texts::SummaryStoppedSkippedFormat, converted, skipped, notConverted, left);
    else if (stopRequested_)
        std::snprintf(text, sizeof text, texts::SummaryStoppedFormat, converted, notConverted, left);
    else if (skipped > 0 && recovered > 0)
        std::snprintf(text, sizeof text, texts::SummaryFinishedRecoveredSkippedFormat, converted, recovered, skipped,
                      notConverted + left);
    else if (skipped > 0)
        std::snprintf(text, sizeof text, texts::SummaryFinishedSkippedFormat, converted, skipped, notConverted + left);
    else if (recovered > 0)
        std::snprintf(text, sizeof text, texts::SummaryFinishedRecoveredFormat, converted, recovered,
                      notConverted + left);
    else
        std::snprintf(text, sizeof text, texts::SummaryFinishedFormat, converted, notConverted + left);
    showSummary(text);
    // A stop leaves jobs to do, and the next "Convert all" goes on with them.
    if (left > 0) enableConvertAll(true);
    reloadTable();
    if (auto v = view()) v->batchFinished();
}

}  // namespace tavrelin
