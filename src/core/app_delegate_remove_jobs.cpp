/*
 * Handles three user edits to the job list: removing rows, retrying refused jobs, and turning
 * PCM-as-FLAC on or off. Each edit keeps searchFrom_ pointing at the same next candidate, so a
 * running batch picks up the change. The summary is recounted only outside a batch, and the table
 * is reloaded only when something changed.
 */
#include <algorithm>

#include "core/app_delegate.h"
#include "core/texts.h"

namespace tavrelin {

void AppDelegate::removeJobs(std::vector<std::size_t> rows) {
    auto list = jobs();
    if (!list) return;
    // Sorting and removing duplicates lets one forward pass match the indexes, so {3,1,3} becomes
    // {1,3}.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::size_t kept = 0;
    std::size_t removedBeforeSearch = 0;
    auto row = rows.begin();
    for (std::size_t i = 0; i < list->size(); ++i) {
        const bool asked = row != rows.end() && *row == i;
        if (asked) ++row;
        // The running job stays: its export is in flight.
        if (asked && (*list)[i]->state() != JobState::Converting) {
            // With searchFrom_ at 5, removing rows 1 and 7 counts 1 here, so searchFrom_ becomes
            // 4.
            if (i < searchFrom_) ++removedBeforeSearch;
            continue;
        }
        // kept never passes i, so jobs move down in place and keep their order.
        if (kept != i) (*list)[kept] = std::move((*list)[i]);
        ++kept;
    }
    // If nothing was removed (the rows were past the end or named the converting job), the
    // function returns without resetting or refreshing anything.
    if (kept == list->size()) return;
    list->resize(kept);
    // The batch's search goes on from the same job, now at a lower index.
    searchFrom_ -= removedBeforeSearch;
    // The read-ahead starts again from there (what is cached stays cached).
    prefetchedTo_ = 0;
    prefetchedAhead_.clear();
    bytesAhead_ = 0;

    if (!converting()) showListSummary();
    reloadTable();
}

void AppDelegate::retryJobs(const std::vector<std::size_t>& rows) {
    auto list = jobs();
    if (!list) return;
    bool changed = false;
    for (std::size_t row : rows) {
        if (row >= list->size()) continue;
        VideoJob& job = *(*list)[row];
        if (job.state() != JobState::NotConverted) continue;
        job.setState(JobState::Ready);
        job.setDetail(std::shared_ptr<const std::string>());
        job.setRefusedOnlyForPcm(false);
        job.setRefusal(std::nullopt);
        // The batch's search has passed it: it goes back there.
        if (row < searchFrom_) searchFrom_ = row;
        changed = true;
    }
    if (!changed) return;
    if (!converting()) showListSummary();
    reloadTable();
}

void AppDelegate::changePcmAsFlac(bool on) {
    setPcmAsFlac(on);
    auto list = jobs();
    // The setting is stored even during a batch, but the jobs are changed only outside one.
    if (!list || converting()) return;
    bool changed = false;
    for (const auto& job : *list) {
        if (!job->refusedOnlyForPcm()) continue;
        if (on && job->state() == JobState::NotConverted) {
            job->setState(JobState::Ready);
            job->setDetail(std::shared_ptr<const std::string>());
            job->setRefusal(std::nullopt);
            changed = true;
        } else if (!on && job->state() == JobState::Ready) {
            job->setState(JobState::NotConverted);
            // If the job kept no refusal text of its own, the standard one is rebuilt with the
            // current way-out sentence.
            job->setDetail(job->pcmRefusalDetail().empty()
                               ? std::string(texts::DetailNeedsReencoding) + " " + pcmAsFlacWayOut_
                               : job->pcmRefusalDetail());
            job->setRefusal(Refusal::PcmNeedsOption);
            changed = true;
        }
    }
    if (!changed) return;
    showListSummary();
    reloadTable();
}

}  // namespace tavrelin
