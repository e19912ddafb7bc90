#include <cstdio>
#include <deque>
#include <string_view>
#include <unordered_set>

#include "core/app_delegate.h"
#include "core/texts.h"

namespace tavrelin {

void AppDelegate::addURLs(const std::vector<FileURL>& candidates) {
    if (converting()) return;
    auto list = jobs();
    if (!list) return;

    // One hashed set per call keeps the duplicate test linear in list + candidates.
    // It holds views: into the sources themselves (the jobs keep them alive for
    // the whole call) when they are standard already, else into `standardized`.
    std::unordered_set<std::string_view> seen;
    std::deque<std::string> standardized;
    seen.reserve(list->size() + candidates.size());
    const auto standardView = [&standardized](const FileURL& url) -> std::string_view {
        if (!url.needsStandardizing()) return url.absoluteString();
        return standardized.emplace_back(url.standardizedURL().absoluteString());
    };
    std::vector<std::shared_ptr<const FileURL>> sources;
    sources.reserve(list->size());
    for (const auto& job : *list)
        if (auto source = job->source()) {
            seen.insert(standardView(*source));
            sources.push_back(std::move(source));
        }

    list->reserve(list->size() + candidates.size());
    for (const auto& candidate : candidates) {
        if (!hasPathExtensionIgnoringCase(candidate, texts::SourceExtension)) continue;
        auto source = std::make_shared<const FileURL>(candidate);
        const std::string_view key = standardView(*source);
        if (!seen.insert(key).second) continue;
        auto job = std::make_shared<VideoJob>();
        job->setSource(source);
        job->setState(texts::StateReady);
        list->push_back(std::move(job));
        sources.push_back(std::move(source));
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
