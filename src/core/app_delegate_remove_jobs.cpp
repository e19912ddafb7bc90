#include <algorithm>
#include <cstdio>

#include "core/app_delegate.h"
#include "core/texts.h"

namespace tavrelin {

void AppDelegate::removeJobs(std::vector<std::size_t> rows) {
    auto list = jobs();
    if (!list) return;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::size_t kept = 0;
    std::size_t removedBeforeSearch = 0;
    auto row = rows.begin();
    for (std::size_t i = 0; i < list->size(); ++i) {
        const bool asked = row != rows.end() && *row == i;
        if (asked) ++row;
        // The running job stays: its export is in flight.
        if (asked && !(*list)[i]->hasState(texts::StateConverting)) {
            if (i < searchFrom_) ++removedBeforeSearch;
            continue;
        }
        if (kept != i) (*list)[kept] = std::move((*list)[i]);
        ++kept;
    }
    if (kept == list->size()) return;
    list->resize(kept);
    // The batch's search goes on from the same job, now at a lower index.
    searchFrom_ -= removedBeforeSearch;

    if (!converting()) {
        const long count = static_cast<long>(kept);
        if (count > 0) {
            char text[160];
            std::snprintf(text, sizeof text, texts::SummaryReadyFormat, count, count == 1 ? "" : "s");
            showSummary(text);
        } else {
            showSummary(texts::SummaryStart);
        }
        enableConvertAll(count > 0);
    }
    reloadTable();
}

}  // namespace tavrelin
