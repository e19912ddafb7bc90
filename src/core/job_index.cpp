/*
 * Indexes a job list for one intake call in two ways: a hash map from a location's standardized
 * text to its job, and a file-identity lookup that first asks a map of identities learnt during
 * the call, then binary-searches a sorted array of the listed ones. The constructor fills both
 * from the list, and nameAlso, learnIdentity and remember add to them as candidates are settled.
 * Each text key views either a kept source's own text or a string in a deque, whose elements stay
 * in place as it grows.
 */
#include "core/job_index.h"

#include <algorithm>

namespace tavrelin {
namespace {

// The text to compare a location by, without a copy when it is standard already.
class StandardText {
public:
    // Holds only a reference to `location`, so it must not outlive that URL, and neither may a
    // view it returned.
    explicit StandardText(const FileURL& location)
        : location_(location),
          standardized_(location.needsStandardizing() ? location.standardizedURL().absoluteString() : std::string()) {}
    std::string_view view() const {
        return location_.needsStandardizing() ? std::string_view(standardized_)
                                              : std::string_view(location_.absoluteString());
    }

private:
    const FileURL& location_;
    std::string standardized_;
};

}  // namespace

JobIndex::JobIndex(const JobList& list, std::size_t newJobs) {
    byText_.reserve(list.size() + newJobs);
    sources_.reserve(list.size() + newJobs);
    listedIdentities_.reserve(list.size());
    learnt_.reserve(newJobs);
    for (const auto& job : list)
        if (auto source = job->source()) {
            // try_emplace keeps the first job for a text, so jobNamed finds the earliest listed
            // one.
            byText_.try_emplace(keep(std::move(source)), job.get());
            if (const auto& identity = job->sourceIdentity()) listedIdentities_.emplace_back(*identity, job.get());
        }
    // Stable, so that of two jobs with one identity the earlier is found.
    std::stable_sort(listedIdentities_.begin(), listedIdentities_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

VideoJob* JobIndex::jobNamed(const FileURL& location) const {
    const StandardText text(location);
    const auto found = byText_.find(text.view());
    return found == byText_.end() ? nullptr : found->second;
}

VideoJob* JobIndex::jobWithIdentity(const FileIdentity& identity) const {
    // A learnt answer wins over the listing, since it comes from asking the file system during
    // this call.
    if (const auto found = learnt_.find(identity); found != learnt_.end()) return found->second;
    const auto found = std::lower_bound(listedIdentities_.begin(), listedIdentities_.end(), identity,
                                        [](const auto& entry, const FileIdentity& id) { return entry.first < id; });
    return found != listedIdentities_.end() && found->first == identity ? found->second : nullptr;
}

void JobIndex::nameAlso(const FileURL& location, VideoJob& job) {
    const StandardText text(location);
    if (byText_.contains(text.view())) return;
    // The view dies with `text` at return, so it is copied into the deque before it becomes a key.
    byText_.emplace(standardized_.emplace_back(text.view()), &job);
}

void JobIndex::learnIdentity(const FileIdentity& identity, VideoJob& job) { learnt_.try_emplace(identity, &job); }

void JobIndex::remember(const std::shared_ptr<VideoJob>& job) {
    if (auto source = job->source()) byText_.try_emplace(keep(std::move(source)), job.get());
    // Unlike learnIdentity, the newest job taken in overrides an earlier answer for its identity.
    if (const auto& identity = job->sourceIdentity()) learnt_.insert_or_assign(*identity, job.get());
}

// The source is held in sources_ so that a view of its own text has something to point into.
std::string_view JobIndex::keep(std::shared_ptr<const FileURL> source) {
    const FileURL& url = *sources_.emplace_back(std::move(source));
    if (!url.needsStandardizing()) return url.absoluteString();
    return standardized_.emplace_back(url.standardizedURL().absoluteString());
}

}  // namespace tavrelin
