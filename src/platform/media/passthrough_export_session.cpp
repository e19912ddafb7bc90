#include "platform/media/passthrough_export_session.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "platform/media/codecs/codec_policy.h"
#include "platform/media/io/guarded.h"
#include "platform/media/source/metadata_codec.h"
#include "platform/media/write/mp4_writer.h"
#include "platform/media/io/source_file.h"

namespace tavrelin::media {
std::string sentenceFor(const Failure& failure) {
    if (failure.kind == FailureKind::Unreadable)
        return "The file is not a readable QuickTime movie (" + failure.reason + ").";
    return failure.reason;
}

namespace {

// The one place where the engine's failure kinds become the codes the front
// ends see.
MediaErrorCode codeFor(FailureKind kind) {
    switch (kind) {
    case FailureKind::Unreadable: return MediaErrorUnreadable;
    case FailureKind::Incompatible: return MediaErrorIncompatible;
    case FailureKind::OutputExists: return MediaErrorOutputExists;
    case FailureKind::IO: return MediaErrorIO;
    case FailureKind::Cancelled: return MediaErrorCancelled;
    }
    return MediaErrorIO;
}

// The grid that sample data is laid out on, matching the source's offsets
// modulo it. Large sample data uses 64 KiB: the kernel copies pieces that
// start on that grid much faster than pieces cut across its page-cache
// folios, and 64 KiB is a multiple of every common block size, so file
// systems that share extents still can. Small files keep the block size, so
// their padding stays small.
std::uint64_t alignmentUnit(const Movie& movie, std::uint64_t blockSize) {
    constexpr std::uint64_t LargeUnit = 64 * 1024;
    constexpr std::uint64_t LargeMediaData = 16ull << 20;
    std::uint64_t mediaBytes = 0;
    for (const auto& range : movie.mediaData) mediaBytes += range.end - range.begin;
    return mediaBytes >= LargeMediaData ? std::max(blockSize, LargeUnit) : blockSize;
}

}  // namespace

Error errorFor(const Failure& failure) { return Error{MediaErrorDomain, codeFor(failure.kind), sentenceFor(failure)}; }

PassthroughExportSession::PassthroughExportSession(std::shared_ptr<const MovieAsset> asset)
    : asset_(std::move(asset)) {}

std::vector<std::string> PassthroughExportSession::supportedFileTypes() const {
    // A file we could not read still offers MP4: its export then fails with
    // the reason, which says more than "needs re-encoding" would.
    if (pcmAsFlac_ ? asset_->incompatibilityWithFlac() : asset_->incompatibility()) return {};
    return {FileTypeMPEG4};
}

bool PassthroughExportSession::needsPcmAsFlac() const {
    return asset_->incompatibility() && !asset_->incompatibilityWithFlac();
}

void PassthroughExportSession::setMetadata(std::vector<MetadataItem> items) { metadata_ = std::move(items); }

std::optional<Error> PassthroughExportSession::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

ExportOutcome PassthroughExportSession::outcome() const {
    std::lock_guard lock(mutex_);
    return outcome_;
}

ExportForecast PassthroughExportSession::dryRun() const {
    auto planned = guarded([this] { return plan(nullptr, /*writing=*/false); });
    if (!planned) return {errorFor(planned.failure()), {}};
    return {std::nullopt, planned->outcome};
}

void PassthroughExportSession::exportAsynchronously(std::function<void()> completion) {
    if (started_.exchange(true)) return;
    {
        std::lock_guard lock(mutex_);
        running_ = true;
    }
    status_.store(ExportStatus::Waiting);
    // The thread holds the session while it runs; the completion (which
    // usually holds the session too) is released right after it returns, so
    // no cycle outlives the export. It sits in a holder of its own so that it
    // still runs, once, when no thread can be started.
    auto done = std::make_shared<std::function<void()>>(std::move(completion));
    try {
        std::thread([self = shared_from_this(), done] {
            self->status_.store(ExportStatus::Exporting);
            self->finish(guarded([&] { return self->run(); }));
            self->complete(*done);
        }).detach();
    } catch (const std::system_error&) {
        finish(Failure{FailureKind::IO, "The conversion could not be started."});
        complete(*done);
    }
}

void PassthroughExportSession::complete(std::function<void()>& completion) {
    if (completion) completion();
    completion = nullptr;
    {
        std::lock_guard lock(mutex_);
        running_ = false;
    }
    finishedChanged_.notify_all();
}

void PassthroughExportSession::waitUntilFinished() {
    std::unique_lock lock(mutex_);
    finishedChanged_.wait(lock, [this] { return !running_; });
}

void PassthroughExportSession::finish(const Result<void>& outcome) {
    std::lock_guard lock(mutex_);
    if (outcome) {
        progress_.store(1.0);
        status_.store(ExportStatus::Completed);
        return;
    }
    const Failure& failure = outcome.failure();
    error_ = errorFor(failure);
    status_.store(failure.kind == FailureKind::Cancelled ? ExportStatus::Cancelled : ExportStatus::Failed);
}

Result<PassthroughExportSession::Plan> PassthroughExportSession::plan(
    const std::atomic<bool>* cancel, bool writing, std::function<void(double)> encodingProgress) const {
    if (fileType_ != FileTypeMPEG4) return incompatible("Only MP4 output is supported.");
    if (outputURL_.empty() || outputURL_.path() == "/")
        return Failure{FailureKind::IO, "No output file was given."};
    // A relative path would be resolved against whatever the working folder
    // happens to be.
    if (outputURL_.path().front() != '/') return Failure{FailureKind::IO, "The output location is not an absolute path."};

    auto sourceFile = SourceFile::open(asset_->path());
    if (!sourceFile) return sourceFile.failure();
    FileByteSource source(sourceFile->fd());
    auto movie = readMovie(source, ReadScope::Everything, cancel);
    if (!movie) return movie.failure();
    const PcmHandling pcm = pcmAsFlac_ ? PcmHandling::StoreAsFlac : PcmHandling::Refuse;
    if (auto why = incompatibilityOf(**movie, pcm)) return incompatible(*why);

    // Read even when items were handed over: damaged metadata boxes make the
    // movie unreadable for other players, so it is refused here, before
    // anything is written.
    auto sourceItems = readMetadata(**movie);
    if (!sourceItems) return sourceItems.failure();
    const std::vector<MetadataItem> items = metadata_ ? *metadata_ : std::move(*sourceItems);

    const std::uint64_t blockSize =
        alignmentUnit(**movie, OutputFile::blockSizeIn(outputURL_.URLByDeletingLastPathComponent().path()));
    // Encoded audio waits in a file without a name beside the output until
    // the header can be laid out; a dry run only counts its bytes.
    std::optional<ScratchFile> scratch;
    CountingSink nowhere;
    FlacEncoding encoding;
    encoding.sourceFd = sourceFile->fd();
    encoding.sink = &nowhere;
    encoding.digest = writing;
    if (writing && std::ranges::any_of((*movie)->tracks, [](const Track& track) { return isStoredAsFlac(track); })) {
        auto created = ScratchFile::create(outputURL_.URLByDeletingLastPathComponent().path());
        if (!created) return created.failure();
        scratch.emplace(std::move(*created));
        encoding.sink = &*scratch;
    }
    encoding.progress = std::move(encodingProgress);
    auto layout = planMp4(**movie, items, blockSize, cancel, &encoding);
    if (!layout) return layout.failure();
    if (scratch)
        if (auto flushed = scratch->flush(); !flushed) return flushed.failure();
    ExportOutcome outcome;
    outcome.pcmStoredAsFlac = !layout->flac.empty();
    outcome.hasVideo = std::ranges::any_of((*movie)->tracks, [](const Track& t) { return t.handlerType == FourCC("vide"); });
    // A recording cut off in its last fragment converts without it; the job
    // (and its dry run) says so.
    if (const auto& interruption = (*movie)->interruption) {
        outcome.recoveredFromInterruption = true;
        outcome.lostSeconds = interruption->lostSeconds;
    }
    return Plan{std::move(*sourceFile), std::move(*layout), blockSize, outcome, std::move(scratch)};
}

Result<void> PassthroughExportSession::run() {
    if (cancelled_.load()) return cancelled();
    // Encoding (when there is audio to encode) takes the first half of the progress.
    auto planned = plan(&cancelled_, /*writing=*/true, [this](double fraction) { progress_.store(0.5 * fraction); });
    if (!planned) return planned.failure();
    if (cancelled_.load()) return cancelled();

    auto output = OutputFile::create(outputURL_.URLByDeletingLastPathComponent().path(),
                                     outputURL_.lastPathComponent(), temporary_);
    if (!output) return output.failure();
    WriteControl control;
    control.cancelled = &cancelled_;
    const double start = planned->scratch ? 0.5 : 0.0;
    control.progress = [this, start](double fraction) {
        progress_.store(std::min(start + (1.0 - start) * fraction, 0.999));
    };
    control.blockSize = planned->blockSize;
    control.kernelCopy = kernelCopy_;
    if (auto written = writeMp4(planned->layout, planned->source.fd(), output->fd(), control,
                                planned->scratch ? planned->scratch->fd() : -1);
        !written)
        return written;
    planned->scratch.reset();
    if (cancelled_.load()) return cancelled();
    finishing_.store(true);
    if (auto published = output->publish(); !published) return published;
    std::lock_guard lock(mutex_);
    outcome_ = planned->outcome;
    return {};
}

}  // namespace tavrelin::media
