#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "core/app_delegate.h"
#include "core/texts.h"

namespace tavrelin {
namespace {

// How much of a recording could not be read, in the same words wherever it
// is said: to a tenth of a second (at least 0.1) below 10 s, in whole
// seconds above, "a few seconds" when nothing tells.
std::string lostWords(std::optional<double> lostSeconds) {
    char lost[64];
    const long tenths = lostSeconds ? std::max(1L, std::lround(*lostSeconds * 10)) : 0;
    if (!lostSeconds)
        std::snprintf(lost, sizeof lost, "%s", texts::LostAFewSeconds);
    else if (tenths < 100)
        std::snprintf(lost, sizeof lost, texts::LostAboutTenthsFormat, tenths / 10, tenths % 10);
    else
        std::snprintf(lost, sizeof lost, texts::LostAboutSecondsFormat, std::lround(*lostSeconds));
    return lost;
}

// What a job that recovered an interrupted recording says: the left-out
// fragment's length, when it was known.
std::string recoveredDetail(std::optional<double> lostSeconds) {
    char detail[320];
    std::snprintf(detail, sizeof detail, texts::DetailRecoveredFormat, lostWords(lostSeconds).c_str());
    return detail;
}

// What a job that rebuilt a recording without an index says: how long it
// runs and what it holds, what was lost, what was left out.
std::string rebuiltDetail(const ExportOutcome& outcome) {
    char text[512];
    std::snprintf(text, sizeof text, texts::DetailRebuiltFormat, outcome.reference.c_str(),
                  std::max(1L, std::lround(outcome.rebuiltSeconds)),
                  outcome.rebuiltSound ? texts::RebuiltVideoAndSound : texts::RebuiltVideo);
    std::string detail = text;
    const double lost = outcome.lostSeconds.value_or(0);
    if (lost > 0) {
        std::snprintf(text, sizeof text, texts::RebuiltLostFormat, lostWords(lost).c_str());
        detail += std::string("; ") + text;
    } else {
        detail += std::string("; ") + texts::RebuiltNothingLost;
    }
    for (const auto& track : outcome.leftOut) {
        std::snprintf(text, sizeof text, texts::RebuiltLeftOutFormat, track.c_str());
        detail += std::string("; ") + text;
    }
    return detail + ".";
}

}  // namespace

std::optional<FileURL> AppDelegate::referenceFor(const VideoJob& job) const {
    return job.reference() ? job.reference() : reference_;
}

std::string AppDelegate::detailForFailedJob(const VideoJob& job, const std::optional<Error>& error) const {
    std::string detail = detailForExportError(error);
    if (refusalForExportError(error) == Refusal::NoIndex && !referenceFor(job) && !rebuildWayOut_.empty())
        detail += " " + rebuildWayOut_;
    return detail;
}

void AppDelegate::setJobReference(const std::shared_ptr<VideoJob>& listed, const FileURL& reference) {
    auto list = jobs();
    // A job taken out of the list while its reference was chosen stays out.
    if (!list || !listed || converting() || std::find(list->begin(), list->end(), listed) == list->end()) return;
    VideoJob& job = *listed;
    if (job.state() == JobState::Complete || job.state() == JobState::Converting) return;
    job.setReference(reference);
    job.setState(JobState::Ready);
    char detail[512];
    std::snprintf(detail, sizeof detail, texts::DetailReferenceFormat, reference.lastPathComponent().c_str());
    job.setDetail(detail);
    enableConvertAll(true);
    reloadTable();
}

void AppDelegate::startJob(const std::shared_ptr<VideoJob>& job) {
    job->setState(JobState::Converting);
    reloadTable();

    const FileURL source = *job->source();
    auto outputFolder = std::make_shared<const FileURL>(outputFolderFor(source));
    auto outputFile = std::make_shared<const FileURL>(outputFileFor(source));

    // A stopped job may come back with its "Stopped.": a job running has none.
    job->setDetail(std::shared_ptr<const std::string>());
    job->setRefusedOnlyForPcm(false);
    job->setRefusal(std::nullopt);
    // The output folder is not made here: the engine makes it right before
    // it names the first output in it, so that neither a job that writes
    // nothing nor a process killed mid-job leaves an empty folder behind.
    // The check finds what making it would meet, with the same words.
    Preflight checked = preflight(*job, source, *outputFile);
    if (checked.failure) {
        job->setRefusedOnlyForPcm(checked.refusedOnlyForPcm);
        if (checked.refusedOnlyForPcm) job->setPcmRefusalDetail(*checked.failure);
        if (skips(checked.refusal, *outputFile)) {
            skip(*job);
            convertNext();
            return;
        }
        failEarly(job, *checked.failure, checked.refusal);
        return;
    }
    const auto session = checked.session;

    currentExport_.store(session);
    running_ = {session, job, outputFile, outputFolder};
    std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
    MainQueue& mainQueue = services_.mainQueue;
    // The completion runs on the export's thread (or the publish queue's);
    // it only hands the outcome to the main queue, and so does the handler
    // for a written output. The controller is held weakly: once it is gone,
    // nothing runs.
    session->setWrittenHandler([weakSession = std::weak_ptr<ExportSession>(session), weakSelf, &mainQueue] {
        mainQueue.post([weakSession, weakSelf] {
            if (auto self = weakSelf.lock()) self->exportWritten(weakSession.lock());
        });
    });
    session->exportAsynchronously([session, weakSelf, &mainQueue] {
        mainQueue.post([session, weakSelf] {
            if (auto self = weakSelf.lock()) self->finishExport(session);
        });
    });
    prefetchAhead();
}

void AppDelegate::prefetchAhead() {
    // Sources ahead of the running job are asked for up to a number of
    // bytes rather than of jobs: a disk read cold then always has a queue
    // of reads to serve, however small the movies, as a copy reading file
    // after file at its own pace would. A large movie needs no head start.
    constexpr std::uint64_t BytesAhead = 64ull << 20;
    constexpr std::size_t MostJobsAhead = 256;
    constexpr std::uint64_t LargestPrefetched = 32ull << 20;
    const auto list = jobs();
    if (!list) return;
    while (!prefetchedAhead_.empty() && prefetchedAhead_.front().first <= searchFrom_) {
        bytesAhead_ -= prefetchedAhead_.front().second;
        prefetchedAhead_.pop_front();
    }
    for (std::size_t i = std::max(prefetchedTo_, searchFrom_ + 1);
         i < list->size() && bytesAhead_ < BytesAhead && prefetchedAhead_.size() < MostJobsAhead; ++i) {
        prefetchedTo_ = i + 1;
        const auto& job = (*list)[i];
        const auto source = job->source();
        if (job->state() != JobState::Ready || !source) continue;
        const std::uint64_t bytes = services_.files.prefetch(*source, LargestPrefetched);
        prefetchedAhead_.emplace_back(i, bytes);
        bytesAhead_ += bytes;
    }
}

FileURL AppDelegate::outputFolderFor(const FileURL& source) const {
    if (outputFolder_) return *outputFolder_;
    return source.URLByDeletingLastPathComponent().URLByAppendingPathComponent(texts::OutputFolderName, true);
}

// Built as one name: a source called ".mov" has an empty name before its
// extension, and its output is ".mp4", not one named after the folder.
FileURL AppDelegate::outputFileFor(const FileURL& source) const {
    return outputFolderFor(source).URLByAppendingPathComponent(source.lastPathComponentWithoutExtension() + "." +
                                                               texts::OutputExtension);
}

AppDelegate::Preflight AppDelegate::preflight(const VideoJob& job, const FileURL& source,
                                              const FileURL& outputFile) const {
    Preflight result;
    // Finds what making the output folder would meet, or whether the folder
    // that is there may be written in.
    if (auto error = services_.files.checkDirectoryCreatable(outputFolderFor(source))) {
        result.failure = error->localizedDescription;
        result.refusal = Refusal::IO;
        return result;
    }
    if (services_.files.fileExistsAtPath(outputFile.path())) {
        result.failure = texts::DetailOutputExists;
        result.refusal = Refusal::Exists;
        return result;
    }
    result.asset = services_.media.URLAssetWithURL(source);
    result.session = services_.media.makeExportSession(result.asset, ExportPresetPassthrough);
    if (!result.session) {
        result.failure = texts::DetailNeedsReencoding;
        result.refusal = Refusal::Unsupported;
        return result;
    }
    result.session->setPcmAsFlac(pcmAsFlac_);
    if (const auto reference = referenceFor(job)) result.session->setReferenceMovie(reference->path());
    if (!offersMPEG4(*result.session)) {
        // The engine names what is in the way; a session that does not
        // keeps the first sentence alone.
        const auto reason = result.session->unsupportedReason();
        result.failure = reason ? reason->localizedDescription : texts::DetailNeedsReencoding;
        result.refusal = reason ? refusalOf(reason->domain, reason->code) : Refusal::Unsupported;
        if (!pcmAsFlac_ && result.session->needsPcmAsFlac()) {
            result.refusal = Refusal::PcmNeedsOption;
            result.refusedOnlyForPcm = true;
            if (!pcmAsFlacWayOut_.empty()) *result.failure += " " + pcmAsFlacWayOut_;
        }
        return result;
    }
    result.session->setOutputURL(outputFile);
    result.session->setOutputFileType(FileTypeMPEG4);
    result.session->setShouldOptimizeForNetworkUse(true);
    result.session->setMetadata(allMetadataForAsset(*result.asset));
    return result;
}

bool AppDelegate::offersMPEG4(const ExportSession& session) {
    const auto types = session.supportedFileTypes();
    return std::find(types.begin(), types.end(), FileTypeMPEG4) != types.end();
}

AppDelegate::JobCheck AppDelegate::checkJob(const VideoJob& job) const {
    JobCheck check;
    const auto source = job.source();
    if (!source) {
        check.failure = texts::DetailExportUnsupported;
        check.refusal = Refusal::Unsupported;
        return check;
    }
    const Preflight checked = preflight(job, *source, outputFileFor(*source));
    if (checked.failure) {
        check.failure = checked.failure;
        check.refusal = checked.refusal;
        check.skipped = skips(checked.refusal, outputFileFor(*source));
        return check;
    }
    const ExportForecast forecast = checked.session->dryRun();
    if (forecast.error) {
        check.failure = detailForFailedJob(job, forecast.error);
        check.refusal = refusalForExportError(forecast.error);
    } else check.pcmStoredAsFlac = forecast.outcome.pcmStoredAsFlac;
    if (!forecast.error && forecast.outcome.recoveredFromInterruption)
        check.recovery = VideoJob::Recovery{forecast.outcome.lostSeconds};
    if (!forecast.error && forecast.outcome.rebuilt)
        check.rebuild = VideoJob::Rebuild{forecast.outcome.reference, forecast.outcome.lostSeconds};
    return check;
}

std::string AppDelegate::detailForExportError(const std::optional<Error>& error) {
    if (!error) return texts::DetailExportUnsupported;
    if (refusalForExportError(error) == Refusal::Exists) return texts::DetailOutputExists;
    return error->localizedDescription;
}

Refusal AppDelegate::refusalForExportError(const std::optional<Error>& error) {
    return error ? refusalOf(error->domain, error->code) : Refusal::Unsupported;
}

bool AppDelegate::skips(Refusal refusal, const FileURL& outputFile) const {
    return skipExisting_ && refusal == Refusal::Exists && !madeThisBatch_.count(outputFile.path());
}

void AppDelegate::skip(VideoJob& job) const {
    job.setState(JobState::Skipped);
    job.setDetail(texts::DetailOutputExists);
    job.setRefusal(Refusal::Exists);
}

void AppDelegate::failEarly(const std::shared_ptr<VideoJob>& job, const std::string& reason, Refusal refusal) {
    job->setState(JobState::NotConverted);
    job->setDetail(reason);
    job->setRefusal(refusal);
    convertNext();
}

void AppDelegate::exportWritten(const std::shared_ptr<ExportSession>& session) {
    if (!session || running_.session != session) return;
    RunningExport written = std::exchange(running_, {});
    currentExport_.store(nullptr);
    written.job->setFinishing(true);
    written.job->setDetail(texts::DetailFinishing);
    finishing_.push_back(std::move(written));
    reloadTable();
    convertNext();
}

void AppDelegate::hurryFinishing() const {
    for (const auto& waiting : finishing_) waiting.session->hurry();
}

void AppDelegate::finishExport(const std::shared_ptr<ExportSession>& session) {
    if (!session) return;
    RunningExport ended;
    if (running_.session == session) {
        ended = std::exchange(running_, {});
        currentExport_.store(nullptr);
    } else if (const auto found = std::find_if(finishing_.begin(), finishing_.end(),
                                               [&](const RunningExport& e) { return e.session == session; });
               found != finishing_.end()) {
        ended = std::move(*found);
        finishing_.erase(found);
    } else {
        return;
    }
    VideoJob& job = *ended.job;
    job.setFinishing(false);
    if (session->status() == ExportStatus::Completed) {
        copyFileDatesFrom(*job.source(), *ended.outputFile);
        madeThisBatch_.insert(ended.outputFile->path());
        const ExportOutcome outcome = session->outcome();
        job.setPcmStoredAsFlac(outcome.pcmStoredAsFlac);
        job.setState(JobState::Complete);
        job.setDetail(!outcome.pcmStoredAsFlac ? texts::DetailComplete
                      : outcome.hasVideo       ? texts::DetailCompletePcmAsFlac
                                               : texts::DetailCompletePcmAsFlacAudioOnly);
        if (outcome.recoveredFromInterruption) {
            job.setRecovery(VideoJob::Recovery{outcome.lostSeconds});
            job.setDetail(recoveredDetail(outcome.lostSeconds));
        }
        if (outcome.rebuilt) {
            job.setRebuild(VideoJob::Rebuild{outcome.reference, outcome.lostSeconds});
            job.setDetail(rebuiltDetail(outcome));
        }
        setLastOutputFolder(ended.outputFolder);
        enableOpenOutput(true);
    } else {
        // The engine writes into an unnamed temporary and publishes only a
        // finished file, so an export that did not complete has left nothing
        // at the output path (nor made the output folder). Whatever is there
        // now belongs to someone else and stays untouched.
        if (stopRequested_ && session->status() == ExportStatus::Cancelled) {
            job.setState(JobState::Ready);
            job.setDetail(texts::DetailStopped);
        } else if (skips(refusalForExportError(session->error()), *ended.outputFile)) {
            skip(job);
        } else {
            job.setState(JobState::NotConverted);
            job.setDetail(detailForFailedJob(job, session->error()));
            job.setRefusal(refusalForExportError(session->error()));
        }
    }
    // A finishing export that ends while another runs leaves the next step
    // to that one.
    if (running_.session) reloadTable();
    else convertNext();
}

}  // namespace tavrelin
