#include <cstdio>
#include <unordered_set>

#include "core/app_delegate.h"
#include "core/texts.h"

namespace tavrelin {

void AppDelegate::addURLs(const std::vector<FileURL>& candidates) {
    if (converting()) return;
    auto list = jobs();
    if (!list) return;

    // One hashed set per call keeps the duplicate test linear in list + candidates.
    std::unordered_set<FileURL> seen;
    seen.reserve(list->size() + candidates.size());
    for (const auto& job : *list)
        if (auto source = job->source()) seen.insert(source->standardizedURL());

    for (const auto& candidate : candidates) {
        if (lowercaseString(candidate.pathExtension()) != texts::SourceExtension) continue;
        FileURL standardized = candidate.standardizedURL();
        if (seen.contains(standardized)) continue;
        auto job = std::make_shared<VideoJob>();
        job->setSource(std::make_shared<const FileURL>(candidate));
        job->setState(texts::StateReady);
        list->push_back(job);
        seen.insert(std::move(standardized));
    }

    const long count = static_cast<long>(list->size());
    if (count > 0) {
        char text[160];
        std::snprintf(text, sizeof text, texts::SummaryReadyFormat, count, count == 1 ? "" : "s");
        showSummary(text);
    } else {
        showSummary(texts::SummaryNoFiles);
    }
    enableConvertAll(count > 0);
    reloadTable();
}

}  // namespace tavrelin
