#include <algorithm>
#include <cstdio>
#include <deque>
#include <string_view>
#include <unordered_map>

#include "core/app_delegate.h"
#include "core/texts.h"

namespace tavrelin {

void AppDelegate::addURLs(const std::vector<FileURL>& candidates) {
    if (converting()) return;
    auto list = jobs();
    if (!list) return;

    // Whether two names are one file: the file's identity decides where both
    // exist, the standardized text where either does not. Indexes built once
    // per call from the list keep the call near linear in list + candidates.
    // The text keys are views: into the sources and the candidates themselves
    // (both live for the whole call) when they are standard already, else
    // into `standardized`. The listed identities are one sorted array, far
    // cheaper to build than a hashed node per job; what the call learns goes
    // into `learnt`, which is asked first.
    std::unordered_map<std::string_view, VideoJob*> byText;
    std::vector<std::pair<FileIdentity, VideoJob*>> listedIdentities;
    std::unordered_map<FileIdentity, VideoJob*> learnt;
    std::deque<std::string> standardized;
    byText.reserve(list->size() + candidates.size());
    const auto standardView = [&standardized](const FileURL& url) -> std::string_view {
        if (!url.needsStandardizing()) return url.absoluteString();
        return standardized.emplace_back(url.standardizedURL().absoluteString());
    };
    std::vector<std::shared_ptr<const FileURL>> sources;
    sources.reserve(list->size() + candidates.size());
    listedIdentities.reserve(list->size());
    for (const auto& job : *list)
        if (auto source = job->source()) {
            byText.try_emplace(standardView(*source), job.get());
            if (const auto& identity = job->sourceIdentity()) listedIdentities.emplace_back(*identity, job.get());
            sources.push_back(std::move(source));
        }
    // Stable, so that of two jobs with one identity the earlier is found.
    std::stable_sort(listedIdentities.begin(), listedIdentities.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto jobWithIdentity = [&](const FileIdentity& identity) -> VideoJob* {
        if (const auto found = learnt.find(identity); found != learnt.end()) return found->second;
        const auto found = std::lower_bound(listedIdentities.begin(), listedIdentities.end(), identity,
                                            [](const auto& entry, const FileIdentity& id) { return entry.first < id; });
        return found != listedIdentities.end() && found->first == identity ? found->second : nullptr;
    };
    // The same standard path as a listed job names the same file, whatever
    // exists; only "." and ".." segments (through a link, "..") can make two
    // texts that standardize alike name two files.
    const auto samePath = [](const FileURL& a, const FileURL& b) {
        return !a.needsStandardizing() && !b.needsStandardizing();
    };

    // First the movies still in question, each with its place in `byText`
    // (a place it has just made is filled below with the job that its text
    // names); then, in one call, their identities: the file system is asked
    // once per candidate, never per listed job.
    struct Pending {
        const FileURL* candidate;
        VideoJob** named;  // the job of its standardized text
        bool first;        // no earlier job had that text
    };
    std::vector<Pending> pending;
    std::vector<const FileURL*> pendingURLs;
    for (const auto& candidate : candidates) {
        if (!hasPathExtensionIgnoringCase(candidate, texts::SourceExtension)) continue;
        const auto [place, first] = byText.try_emplace(standardView(candidate), nullptr);
        if (!first && place->second && samePath(candidate, *place->second->source())) continue;
        pending.push_back({&candidate, &place->second, first});
        pendingURLs.push_back(&candidate);
    }
    const auto identities = services_.files.identitiesOfItems(pendingURLs);
    learnt.reserve(pending.size());

    // A listed job's identity is the one its source had when it was taken in;
    // before it decides that a candidate is that job's file, it is asked for
    // again, so a file renamed or replaced since then is not mistaken for it.
    const auto identityNow = [this, &learnt](VideoJob& job) {
        auto identity = services_.files.identitiesOfItems({job.source().get()}).front();
        job.setSourceIdentity(identity);
        if (identity) learnt.try_emplace(*identity, &job);
        return identity;
    };

    list->reserve(list->size() + pending.size());
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const FileURL& candidate = *pending[i].candidate;
        VideoJob*& named = *pending[i].named;
        const auto& identity = identities[i];
        if (!pending[i].first && named) {
            if (samePath(candidate, *named->source()) || !identity) continue;
            const auto earlier = identityNow(*named);
            if (!earlier || *earlier == *identity) continue;
        }
        if (identity) {
            VideoJob* sameFile = jobWithIdentity(*identity);
            if (sameFile && identityNow(*sameFile) == identity) {
                if (pending[i].first) named = sameFile;
                continue;
            }
        }

        auto source = std::make_shared<const FileURL>(candidate);
        auto job = std::make_shared<VideoJob>();
        job->setSource(source);
        job->setSourceIdentity(identity);
        job->setState(texts::StateReady);
        if (pending[i].first) named = job.get();
        if (identity) learnt.insert_or_assign(*identity, job.get());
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
