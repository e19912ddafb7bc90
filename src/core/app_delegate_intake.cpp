// AppDelegate::addURLs: how movies join the job list.
#include "core/app_delegate.h"
#include "core/job_index.h"
#include "core/source_candidates.h"
#include "core/texts.h"

namespace tavrelin {
namespace {

// Two locations whose standardized texts are equal name one file, whatever
// exists, when neither needed standardizing; only "." and ".." segments
// (through a link, "..") can make two texts that standardize alike name two
// files.
bool samePath(const FileURL& a, const FileURL& b) { return !a.needsStandardizing() && !b.needsStandardizing(); }

// A listed job's identity is the one its source had when it was taken in;
// before it decides that a candidate is that job's file, it is asked for
// again, so a file renamed or replaced since then is not mistaken for it.
std::optional<FileIdentity> identityNow(VideoJob& job, JobIndex& index, FileServices& files) {
    auto identity = files.identitiesOfItems({job.source().get()}).front();
    job.setSourceIdentity(identity);
    if (identity) index.learnIdentity(*identity, job);
    return identity;
}

// Whether a candidate names a file the index holds a job for. The file's
// identity decides where both names exist, the standardized text where
// either does not.
bool isListed(const FileURL& candidate, const std::optional<FileIdentity>& identity, JobIndex& index,
              FileServices& files) {
    VideoJob* named = index.jobNamed(candidate);
    if (named) {
        if (samePath(candidate, *named->source()) || !identity) return true;
        const auto earlier = identityNow(*named, index, files);
        if (!earlier || *earlier == *identity) return true;
    }
    if (identity) {
        VideoJob* sameFile = index.jobWithIdentity(*identity);
        if (sameFile && identityNow(*sameFile, index, files) == identity) {
            if (!named) index.nameAlso(candidate, *sameFile);
            return true;
        }
    }
    return false;
}

// The movie candidates that the list's texts alone do not settle. Their
// identities are then asked for in one call: the file system is asked once
// per candidate, never per listed job.
std::vector<const FileURL*> moviesInQuestion(const std::vector<FileURL>& candidates, const JobIndex& index) {
    std::vector<const FileURL*> movies;
    for (const auto& candidate : candidates) {
        if (!isMovieName(candidate)) continue;
        const VideoJob* listed = index.jobNamed(candidate);
        if (listed && samePath(candidate, *listed->source())) continue;
        movies.push_back(&candidate);
    }
    return movies;
}

std::shared_ptr<VideoJob> readyJob(const FileURL& source, const std::optional<FileIdentity>& identity) {
    auto job = std::make_shared<VideoJob>();
    job->setSource(std::make_shared<const FileURL>(source));
    job->setSourceIdentity(identity);
    job->setState(JobState::Ready);
    return job;
}

}  // namespace

void AppDelegate::addURLs(const std::vector<FileURL>& candidates) {
    // During a batch the new jobs join it at the end of the list; the queue
    // takes them in turn.
    auto list = jobs();
    if (!list) return;

    // The files seen so far: every listed job's, then each one taken in.
    JobIndex seen(*list, candidates.size());
    const auto movies = moviesInQuestion(candidates, seen);
    const auto identities = services_.files.identitiesOfItems(movies);
    list->reserve(list->size() + movies.size());
    for (std::size_t i = 0; i < movies.size(); ++i) {
        if (isListed(*movies[i], identities[i], seen, services_.files)) continue;
        list->push_back(readyJob(*movies[i], identities[i]));
        seen.remember(list->back());
    }

    // The batch's summary and its button stay until it ends; its end counts
    // the jobs that joined.
    if (converting()) {
        reloadTable();
        return;
    }
    showListSummary(true);
    reloadTable();
}

}  // namespace tavrelin
