#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/video_job.h"
#include "platform/file_services.h"
#include "platform/file_url.h"

namespace tavrelin {

// Intake's index of the job list for one call: which job a location names by
// its standardized text, and which job a file identity belongs to. Built once
// per call from the list, so that a call stays near linear in list plus
// candidates; jobs taken in during the call are remembered as they come.
//
// It keeps the sources it indexes alive (the text keys are views into them),
// so it may outlive the list it was built from; the jobs themselves are found
// through plain pointers and must outlive the index.
class JobIndex {
public:
    // `newJobs` is how many jobs the call may add at most (room is reserved).
    JobIndex(const JobList& list, std::size_t newJobs);

    // The first job whose source has the standardized text of `location`.
    VideoJob* jobNamed(const FileURL& location) const;

    // The job last known to have `identity`: one this call has learnt first,
    // else the earliest listed job that had it when it was taken in.
    VideoJob* jobWithIdentity(const FileIdentity& identity) const;

    // From now on `location`'s standardized text names `job`, unless it
    // names a job already.
    void nameAlso(const FileURL& location, VideoJob& job);

    // The identity `job` has now, found on asking again; an earlier answer
    // for that identity stays.
    void learnIdentity(const FileIdentity& identity, VideoJob& job);

    // A job just taken in: its source's text names it unless it names a job
    // already, and its identity is its own from now on.
    void remember(const std::shared_ptr<VideoJob>& job);

private:
    // A key for the standardized text of `source`, valid while the index
    // holds `source`: a view of its own text where that is standard already.
    std::string_view keep(std::shared_ptr<const FileURL> source);

    std::unordered_map<std::string_view, VideoJob*> byText_;
    // The listed identities are one sorted array, far cheaper to build than a
    // hashed node per listed job; what the call learns is asked first.
    std::vector<std::pair<FileIdentity, VideoJob*>> listedIdentities_;
    std::unordered_map<FileIdentity, VideoJob*> learnt_;
    // What the keys of byText_ view.
    std::vector<std::shared_ptr<const FileURL>> sources_;
    std::deque<std::string> standardized_;
};

}  // namespace tavrelin
