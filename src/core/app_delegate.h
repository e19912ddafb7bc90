#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/atomic_field.h"
#include "core/video_job.h"
#include "core/view_effects.h"
#include "platform/file_services.h"
#include "platform/file_url.h"
#include "platform/main_queue.h"
#include "platform/media/media_services.h"

namespace tavrelin {

// The one controller: owns the job list and the batch state, carries every
// action, and changes the window only through ViewEffects. Everything here
// runs on the main thread; only an export runs elsewhere, and its completion
// comes back through the main queue.
//
// Its members live in one file per concern, all named app_delegate_*.cpp:
// app_delegate.cpp (make, clear, the view effects, the list's summary), app_delegate_intake.cpp
// (addURLs), app_delegate_remove_jobs.cpp (removeJobs, retryJobs, changePcmAsFlac), app_delegate_queue.cpp
// (convertAll, convertNext, stopConverting, stopConvertingAndWait,
// finishBatch), app_delegate_remux.cpp (startJob, checkJob, preflight, the
// output locations, failEarly, finishExport) and
// app_delegate_metadata_and_dates.cpp (allMetadataForAsset, copyFileDatesFrom).
class AppDelegate : public std::enable_shared_from_this<AppDelegate> {
public:
    struct Services {
        FileServices& files;
        MediaServices& media;
        MainQueue& mainQueue;
    };

    explicit AppDelegate(Services services);
    static std::shared_ptr<AppDelegate> make(Services services);

    // Fields.
    std::shared_ptr<JobList> jobs() const { return jobs_.load(); }
    void setJobs(std::shared_ptr<JobList> jobs) { jobs_.store(std::move(jobs)); }
    std::shared_ptr<ViewEffects> view() const { return view_.load(); }
    void setView(std::shared_ptr<ViewEffects> view) { view_.store(std::move(view)); }
    std::shared_ptr<const FileURL> lastOutputFolder() const { return lastOutputFolder_.load(); }
    void setLastOutputFolder(std::shared_ptr<const FileURL> folder) { lastOutputFolder_.store(std::move(folder)); }
    bool converting() const { return converting_; }
    void setConverting(bool converting) { converting_ = converting; }
    // Whether exports store integer PCM audio losslessly as FLAC; when off, a
    // movie refused only for such audio is told `wayOut`, the sentence that
    // names the front end's own control for it.
    bool pcmAsFlac() const { return pcmAsFlac_; }
    void setPcmAsFlac(bool on) { pcmAsFlac_ = on; }
    // The user turned storing PCM as FLAC on or off. Outside a batch, every
    // job refused only for its integer PCM audio becomes "READY" when it is
    // turned on, and such a job still waiting goes back to that refusal when
    // it is turned off; the summary and "Convert all" follow.
    void changePcmAsFlac(bool on);
    void setPcmAsFlacWayOut(std::string wayOut) { pcmAsFlacWayOut_ = std::move(wayOut); }
    // The reference movie for every job that has none of its own (the
    // console's --reference), and the sentence a recording interrupted
    // before its index was written is told when it has no reference.
    void setReference(std::optional<FileURL> reference) { reference_ = std::move(reference); }
    void setRebuildWayOut(std::string wayOut) { rebuildWayOut_ = std::move(wayOut); }

    // Actions.
    // Takes the candidates in as "READY" jobs at the end of the list. During
    // a batch they join it, and the summary and "Convert all" are left to
    // the batch.
    void addURLs(const std::vector<FileURL>& candidates);
    void clear();
    // Takes the jobs at these indexes out of the list, except the one that is
    // converting; indexes past the end are ignored. Also during a batch: the
    // batch then goes on with the jobs left. Outside a batch the summary
    // counts the list again, as intake does.
    void removeJobs(std::vector<std::size_t> rows);
    // Makes the "NOT CONVERTED" jobs at these indexes "READY" again, without
    // their detail (the user may have freed space or fixed a folder's
    // permissions since); other jobs and indexes past the end are ignored.
    // During a batch they join it.
    void retryJobs(const std::vector<std::size_t>& rows);
    // Gives `job` a reference movie to rebuild it with (a
    // recording interrupted before its index was written): it becomes
    // "READY" with the reference named in its detail. Only outside a batch,
    // and not for a job that is complete.
    void setJobReference(const std::shared_ptr<VideoJob>& job, const FileURL& reference);
    void convertAll();
    void convertNext();
    // Ends the batch once the running export has ended: it is cancelled, its
    // job goes back to "READY" with the detail "Stopped.", and jobs not
    // started yet stay "READY". Jobs whose outputs are written and wait to be
    // named ("finishing…") are named without waiting for more and end
    // "COMPLETE" (or, when that fails, "NOT CONVERTED"). Nothing happens
    // outside a batch.
    void stopConverting();
    // Stops as stopConverting does and waits for the exports to end, then ends
    // the batch at once, without the main queue: for quitting, when that
    // queue runs no more. The export's later completion is then ignored.
    void stopConvertingAndWait();

    // Where every result goes when set: straight into that folder (made
    // when missing), under the same names. Unset, each result goes into
    // "MP4 Converted" beside its source.
    const std::optional<FileURL>& outputFolder() const { return outputFolder_; }
    void setOutputFolder(std::optional<FileURL> folder) { outputFolder_ = std::move(folder); }
    // With it on, a job whose output name is taken is skipped (ends
    // "SKIPPED") instead of refused.
    bool skipExisting() const { return skipExisting_; }
    void setSkipExisting(bool on) { skipExisting_ = on; }

    // Where a job's result goes: the output folder, or "MP4 Converted"
    // beside the source.
    FileURL outputFolderFor(const FileURL& source) const;
    FileURL outputFileFor(const FileURL& source) const;
    // What a job would end with, found by everything its conversion does
    // except making the output folder and writing: the checks of the output
    // folder and name, the session set up as a conversion sets it up, and
    // its export's dry run. Creates nothing.
    struct JobCheck {
        std::optional<std::string> failure;  // the detail the job would end with; empty when it would convert
        std::optional<Refusal> refusal;       // and why, with `failure`
        bool skipped = false;                 // it would be skipped: its output name is taken (skipExisting)
        bool pcmStoredAsFlac = false;         // its export would store integer PCM audio as FLAC
        std::optional<VideoJob::Recovery> recovery;  // it would recover an interrupted recording
        std::optional<VideoJob::Rebuild> rebuild;    // it would rebuild a recording without an index
    };
    JobCheck checkJob(const VideoJob& job) const;
    // The detail of a job whose export ended with `error` (or said nothing),
    // and the refusal it stands for.
    static std::string detailForExportError(const std::optional<Error>& error);
    static Refusal refusalForExportError(const std::optional<Error>& error);
    // The same, with the way out for a recording interrupted before its
    // index was written when the job has no reference.
    std::string detailForFailedJob(const VideoJob& job, const std::optional<Error>& error) const;

    // Carrying metadata and file dates over to an output.
    std::vector<MetadataItem> allMetadataForAsset(const MediaAsset& asset) const;
    void copyFileDatesFrom(const FileURL& source, const FileURL& destination) const;

    // The export in flight, if any (for progress display and for quitting).
    std::shared_ptr<ExportSession> currentExport() const { return currentExport_.load(); }
    // Its job; main thread only. Jobs before it may still be finishing.
    std::shared_ptr<VideoJob> currentJob() const { return running_.job; }

    Services services() const { return services_; }

private:
    void startJob(const std::shared_ptr<VideoJob>& job);
    // The running export has written its output, which now waits to be
    // made durable and named: its job is "finishing…" and the next job
    // starts. An export that is not the running one is ignored.
    void exportWritten(const std::shared_ptr<ExportSession>& session);
    // Ends the job of the running export or of a finishing one; an export
    // that is neither (its end was taken care of already) is ignored.
    void finishExport(const std::shared_ptr<ExportSession>& session);
    // Asks the finishing exports not to wait for more outputs.
    void hurryFinishing() const;
    // The export session of a job, set up for its output, or the reason it
    // fails before its export starts.
    struct Preflight {
        std::shared_ptr<MediaAsset> asset;
        std::shared_ptr<ExportSession> session;
        std::optional<std::string> failure;
        bool refusedOnlyForPcm = false;  // the failure is integer PCM audio that FLAC would store
        Refusal refusal = Refusal::IO;  // with `failure`
    };
    Preflight preflight(const VideoJob& job, const FileURL& source, const FileURL& outputFile) const;
    std::optional<FileURL> referenceFor(const VideoJob& job) const;
    static bool offersMPEG4(const ExportSession& session);
    void failEarly(const std::shared_ptr<VideoJob>& job, const std::string& reason, Refusal refusal);
    // Whether a job refused for `refusal` at `outputFile` is skipped instead:
    // asked for, and the name was taken before this batch (one another job
    // of the batch wrote is a collision, which is refused).
    bool skips(Refusal refusal, const FileURL& outputFile) const;
    void skip(VideoJob& job) const;
    // Has the sources of the next few small jobs read into the cache while
    // the current one converts: a job's own reads then wait for no disk.
    void prefetchAhead();
    void finishBatch();

    // View effects, skipped while no window is bound.
    void showSummary(const std::string& text) const;
    void enableConvertAll(bool enabled) const;
    void enableOpenOutput(bool enabled) const;
    void reloadTable() const;
    // Outside a batch: the summary and "Convert all" as the list stands. The
    // ready text counts the "READY" jobs; with none, the finished text counts
    // the ended ones; an empty list gets the start text, or after intake the
    // text saying no movie was found.
    void showListSummary(bool afterIntake = false) const;

    Services services_;
    AtomicField<JobList> jobs_;
    AtomicField<ViewEffects> view_;
    AtomicField<const FileURL> lastOutputFolder_;
    AtomicField<ExportSession> currentExport_;
    // The export in flight with its job and where its output goes. Main
    // thread only.
    struct RunningExport {
        std::shared_ptr<ExportSession> session;
        std::shared_ptr<VideoJob> job;
        std::shared_ptr<const FileURL> outputFile;
        std::shared_ptr<const FileURL> outputFolder;
    };
    RunningExport running_;
    // Exports whose outputs are written and wait to be named, in list
    // order; the batch ends only when none is left. The publish queue bounds
    // how many there are. Main thread only.
    std::vector<RunningExport> finishing_;
    bool converting_ = false;
    bool stopRequested_ = false;
    bool pcmAsFlac_ = false;
    std::string pcmAsFlacWayOut_;
    std::optional<FileURL> outputFolder_;
    bool skipExisting_ = false;
    // The outputs this batch has written. Main thread only.
    std::set<std::string> madeThisBatch_;
    std::optional<FileURL> reference_;
    std::string rebuildWayOut_;

    // convertNext may be asked for again from inside itself (a job that fails
    // before its export starts). Such a request is queued here and run by the
    // outermost call's loop, so a run of early failures never deepens the stack.
    bool insideConvertNext_ = false;
    bool convertNextRequested_ = false;

    // Where the search for the next "READY" job resumes. During a batch no
    // job becomes "READY" again (a stopped one does as the batch ends), new
    // jobs join at the end and a removal moves this index down with the
    // jobs, so every job before it is known not to be "READY"; it keeps a
    // batch linear in the length of the list.
    std::size_t searchFrom_ = 0;
    // Jobs before this index have had their sources prefetched this batch;
    // those still ahead of the running job, with the bytes asked for.
    std::size_t prefetchedTo_ = 0;
    std::deque<std::pair<std::size_t, std::uint64_t>> prefetchedAhead_;
    std::uint64_t bytesAhead_ = 0;
};

}  // namespace tavrelin
