#include "platform/media/passthrough_export_session.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>
#include <thread>

#include "platform/media/io/guarded.h"
#include "platform/media/write/conversion.h"
#include "platform/media/write/mp4_writer.h"
#include "platform/media/io/source_file.h"

namespace tavrelin::media {

Error errorFor(const Failure& failure) { return Error{MediaErrorDomain, long(failure.code()), sentenceFor(failure)}; }

PassthroughExportSession::PassthroughExportSession(std::shared_ptr<const MovieAsset> asset)
    : asset_(std::move(asset)) {}

std::vector<std::string> PassthroughExportSession::supportedFileTypes() const {
    // A file we could not read still offers MP4: its export then fails with
    // the reason, which says more than "needs re-encoding" would.
    if (pcmAsFlac_ ? asset_->incompatibilityWithFlac() : asset_->incompatibility()) return {};
    return {FileTypeMPEG4};
}

std::optional<Error> PassthroughExportSession::unsupportedReason() const {
    const auto& own = pcmAsFlac_ ? asset_->incompatibilityWithFlac() : asset_->incompatibility();
    if (!own) return std::nullopt;
    if (pcmAsFlac_ || own->code() != Refusal::PcmNeedsOption) return errorFor(*own);
    // Integer PCM stands first in the way. The option is named only where it
    // would let the movie convert; else what would stop it then is told.
    if (const auto& withFlac = asset_->incompatibilityWithFlac()) return errorFor(*withFlac);
    if (!asFlacChecked_) asFlacChecked_ = guarded([this] { return checkAsFlacUntilEncoding(); });
    if (!*asFlacChecked_) return errorFor(asFlacChecked_->failure());
    return errorFor(*own);
}

bool PassthroughExportSession::needsPcmAsFlac() const {
    const auto reason = unsupportedReason();
    return reason && reason->code == long(Refusal::PcmNeedsOption);
}

Result<void> PassthroughExportSession::checkAsFlacUntilEncoding() const {
    auto sourceFile = SourceFile::open(asset_->path());
    if (!sourceFile) return sourceFile.failure();
    FileByteSource source(sourceFile->fd());
    ConversionRequest request;
    request.source = &source;
    request.sourceFd = sourceFile->fd();
    request.pcm = PcmHandling::StoreAsFlac;
    request.until = ConversionStage::FlacPlanned;
    auto checked = planConversion(std::move(request));
    if (!checked) return checked.failure();
    return {};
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
    // The handler for a written output goes with the thread as well, and
    // with it any reference to the session it holds.
    auto done = std::make_shared<std::function<void()>>(std::move(completion));
    auto written = std::make_shared<std::function<void()>>(std::move(writtenHandler_));
    writtenHandler_ = nullptr;
    try {
        std::thread([self = shared_from_this(), done, written] {
            self->status_.store(ExportStatus::Exporting);
            const auto ran = guarded([&] { return self->run(done, bool(*written)); });
            if (ran && *ran) {
                // The queue ends the export once the output is named; the
                // handler only tells whoever waits to start the next one.
                if (*written) {
                    try {
                        (*written)();
                    } catch (const std::exception&) {
                        // Unheard, the export still ends when its output is named.
                    }
                }
                return;
            }
            self->finish(ran ? Result<void>{} : Result<void>{ran.failure()});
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

namespace {

std::string fileNameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

Result<PassthroughExportSession::Plan> PassthroughExportSession::plan(
    const std::atomic<bool>* cancel, bool writing, std::function<void(double)> encodingProgress,
    std::function<void(double)> findingProgress) const {
    if (fileType_ != FileTypeMPEG4) return incompatible("Only MP4 output is supported.");
    if (outputURL_.empty() || outputURL_.path() == "/")
        return Failure{FailureKind::IO, "No output file was given."};
    // A relative path would be resolved against whatever the working folder
    // happens to be.
    if (outputURL_.path().front() != '/') return Failure{FailureKind::IO, "The output location is not an absolute path."};

    auto sourceFile = SourceFile::open(asset_->path());
    if (!sourceFile) return sourceFile.failure();
    FileByteSource source(sourceFile->fd());
    const std::string folder = outputURL_.URLByDeletingLastPathComponent().path();

    // Encoded audio waits in a file without a name beside the output until
    // the header can be laid out; a dry run only counts its bytes.
    std::optional<ScratchFile> scratch;
    ConversionRequest request;
    request.source = &source;
    request.sourceFd = sourceFile->fd();
    request.pcm = pcmAsFlac_ ? PcmHandling::StoreAsFlac : PcmHandling::Refuse;
    request.items = metadata_;
    request.outputBlockSize = OutputFile::blockSizeIn(folder);
    request.cancelled = cancel;
    request.digest = writing;
    request.encodingProgress = std::move(encodingProgress);
    request.referencePath = referencePath_;
    request.findingProgress = std::move(findingProgress);
    if (writing)
        request.flacSink = [&]() -> Result<AppendSink*> {
            auto created = ScratchFile::create(folder);
            if (!created) return created.failure();
            scratch.emplace(std::move(*created));
            return &*scratch;
        };
    auto conversion = planConversion(std::move(request));
    if (!conversion) return conversion.failure();
    if (scratch)
        if (auto flushed = scratch->flush(); !flushed) return flushed.failure();
    const Movie& movie = *conversion->movie;
    ExportOutcome outcome;
    outcome.pcmStoredAsFlac = !conversion->plan.flac.empty();
    outcome.hasVideo = std::ranges::any_of(movie.tracks, [](const Track& t) { return t.handlerType == FourCC("vide"); });
    // A recording cut off in its last fragment converts without it; the job
    // (and its dry run) says so.
    if (const auto& interruption = movie.interruption) {
        outcome.recoveredFromInterruption = true;
        outcome.lostSeconds = interruption->lostSeconds;
    }
    if (const auto& rebuilt = conversion->rebuilt) {
        outcome.rebuilt = true;
        outcome.reference = fileNameOf(referencePath_);
        outcome.rebuiltSeconds = rebuilt->videoSeconds;
        outcome.rebuiltSound = rebuilt->hasSound;
        outcome.leftOut = rebuilt->leftOut;
        outcome.lostSeconds = rebuilt->lostSeconds;
    }
    return Plan{std::move(*sourceFile), std::move(conversion->plan), conversion->blockSize, outcome,
                std::move(scratch)};
}

void PassthroughExportSession::hurry() { PublishQueue::shared().hurry(); }

Result<bool> PassthroughExportSession::run(const std::shared_ptr<std::function<void()>>& done, bool heard) {
    if (cancelled_.load()) return cancelled();
    // Encoding (when there is audio to encode) takes the first half of the progress.
    // A recording rebuilt without its index spends the first half finding its samples.
    bool found = false;
    auto planned = plan(
        &cancelled_, /*writing=*/true, [this](double fraction) { progress_.store(0.5 * fraction); },
        [this, &found](double fraction) {
            found = true;
            progress_.store(0.5 * fraction);
        });
    if (!planned) return planned.failure();
    if (cancelled_.load()) return cancelled();

    auto output = OutputFile::create(outputURL_.URLByDeletingLastPathComponent().path(),
                                     outputURL_.lastPathComponent(), temporary_);
    if (!output) return output.failure();
    WriteControl control;
    control.cancelled = &cancelled_;
    const double start = planned->scratch || found ? 0.5 : 0.0;
    control.progress = [this, start](double fraction) {
        progress_.store(std::min(start + (1.0 - start) * fraction, 0.999));
    };
    control.blockSize = planned->blockSize;
    if (auto written = writeMp4(planned->layout, planned->source.fd(), output->fd(), control,
                                planned->scratch ? planned->scratch->fd() : -1);
        !written)
        return written.failure();
    planned->scratch.reset();
    if (cancelled_.load()) return cancelled();
    finishing_.store(true);
    {
        std::lock_guard lock(mutex_);
        outcome_ = planned->outcome;
    }
    struct stat st {};
    const std::uint64_t bytes = ::fstat(output->fd(), &st) == 0 ? std::uint64_t(st.st_size) : 0;
    PublishQueue& queue = PublishQueue::shared();
    queue.submit(std::move(*output), bytes, [self = shared_from_this(), done](Result<void> published) {
        self->finish(published);
        self->complete(*done);
    });
    // Nobody starts another export on hearing that this one is written, so
    // none will share its flush.
    if (!heard) queue.hurry();
    return true;
}

}  // namespace tavrelin::media
