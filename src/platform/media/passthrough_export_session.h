#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/media/export_session.h"
#include "platform/media/movie_asset.h"
#include "platform/media/io/output_file.h"
#include "platform/media/io/publish_queue.h"
#include "platform/media/io/source_file.h"
#include "platform/media/io/scratch_file.h"
#include "platform/media/write/mp4_writer.h"

namespace tavrelin::media {

// The error an export that failed this way reports.
Error errorFor(const Failure& failure);

// Pass-through export of a MovieAsset to MP4 (integer PCM audio stored as
// FLAC when asked for). The source is read again when
// the export starts (it may have changed since it was opened) and only ever
// opened read-only; the output is written into an unnamed temporary in the
// output folder and published under its name only when complete.
class PassthroughExportSession final : public ExportSession,
                                       public std::enable_shared_from_this<PassthroughExportSession> {
public:
    explicit PassthroughExportSession(std::shared_ptr<const MovieAsset> asset);

    std::vector<std::string> supportedFileTypes() const override;
    void setOutputURL(const FileURL& url) override { outputURL_ = url; }
    void setOutputFileType(const std::string& fileType) override { fileType_ = fileType; }
    void setShouldOptimizeForNetworkUse(bool) override {}  // the output always has moov first
    void setMetadata(std::vector<MetadataItem> items) override;
    void setPcmAsFlac(bool enabled) override { pcmAsFlac_ = enabled; }
    std::optional<Error> unsupportedReason() const override;
    void setReferenceMovie(const std::string& path) override { referencePath_ = path; }
    bool needsPcmAsFlac() const override;

    ExportForecast dryRun() const override;
    // A second call while one export runs or after it has ended is ignored.
    void exportAsynchronously(std::function<void()> completion) override;

    ExportStatus status() const override { return status_.load(); }
    std::optional<Error> error() const override;
    ExportOutcome outcome() const override;
    double progress() const override { return progress_.load(); }
    bool isFinishing() const override { return finishing_.load() || status() == ExportStatus::Completed; }
    void setWrittenHandler(std::function<void()> handler) override { writtenHandler_ = std::move(handler); }
    void hurry() override;
    void cancel() override { cancelled_.store(true); }
    void waitUntilFinished() override;

    // The temporary kind of the output (the named one only: for tests and
    // file systems without unnamed temporaries).
    void setTemporaryKind(OutputFile::Temporary kind) { temporary_ = kind; }

private:
    // What an export has settled once nothing is left but writing.
    struct Plan {
        SourceFile source;
        // After `source`, so that it goes first: the FLAC digests still
        // running in it read the source.
        PlannedMp4 layout;
        std::uint64_t blockSize = 0;
        ExportOutcome outcome;
        // Where the PCM stored as FLAC was encoded to (an export's tracks of
        // that kind only).
        std::optional<ScratchFile> scratch;
    };
    // The one preflight: everything an export does before it writes, for the
    // export and its dry run alike. With `writing`, PCM stored as FLAC is
    // encoded into a scratch file in the output folder; without, into
    // nothing, only its sizes counted. `encodingProgress` hears the fraction
    // of that audio encoded.
    // `findingProgress` hears the fraction of a recording without an index
    // searched for its samples.
    Result<Plan> plan(const std::atomic<bool>* cancelled, bool writing,
                      std::function<void(double)> encodingProgress = {},
                      std::function<void(double)> findingProgress = {}) const;
    // What a conversion with PCM stored as FLAC checks before it encodes any
    // audio (planConversion up to ConversionStage::FlacPlanned): the whole
    // source read, its streams, its metadata and where its PCM chunks lie.
    // Encoding itself is left out: it takes as long as converting, and what
    // it finds is the source changing underneath.
    Result<void> checkAsFlacUntilEncoding() const;
    // True when the output went to the process's publish queue, which then
    // ends the export; `done` holds the completion for it. `heard`: someone
    // is told when the output is written (and may start another export).
    Result<bool> run(const std::shared_ptr<std::function<void()>>& done, bool heard);
    // Runs the completion once, then marks the export finished.
    void complete(std::function<void()>& completion);
    void finish(const Result<void>& outcome);

    std::shared_ptr<const MovieAsset> asset_;
    FileURL outputURL_;
    std::string fileType_;
    std::optional<std::vector<MetadataItem>> metadata_;
    OutputFile::Temporary temporary_ = OutputFile::Temporary::Automatic;
    std::function<void()> writtenHandler_;
    bool pcmAsFlac_ = false;
    // Whether the source passes checkAsFlacUntilEncoding, once asked.
    mutable std::optional<Result<void>> asFlacChecked_;
    std::string referencePath_;

    std::atomic<ExportStatus> status_{ExportStatus::Unknown};
    std::atomic<double> progress_{0.0};
    std::atomic<bool> finishing_{false};
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> started_{false};

    mutable std::mutex mutex_;
    std::condition_variable finishedChanged_;
    bool running_ = false;
    std::optional<Error> error_;
    ExportOutcome outcome_;
};

}  // namespace tavrelin::media
