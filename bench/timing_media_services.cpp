/*
 * Wraps the real media engine so that each call a job start makes is timed and its duration added
 * to one field of a shared MainThreadTimes. TimingMediaServices opens assets and makes sessions
 * through the real services and returns TimingAsset and TimingExportSession wrappers, which
 * forward to the real objects and charge the metadata, file-type, setup and export calls. The
 * wrappers hold a reference to the times, so the times must outlive every asset and session made
 * here.
 */
#include "timing_media_services.h"

#include <type_traits>
#include <utility>

namespace tavrelin::bench {
namespace {

// Runs `call` and adds its duration to `total`.
template <typename Call>
auto charged(Clock::duration& total, Call&& call) {
    // Durations accumulate with +=, so several metadata reads add up to one figure.
    const auto start = Clock::now();
    // A void call has no result to return, hence the split; both branches stop the clock before
    // returning.
    if constexpr (std::is_void_v<decltype(call())>) {
        call();
        total += Clock::now() - start;
    } else {
        auto result = call();
        total += Clock::now() - start;
        return result;
    }
}

class TimingAsset final : public MediaAsset {
public:
    TimingAsset(std::shared_ptr<MediaAsset> real, MainThreadTimes& times) : real_(std::move(real)), times_(times) {}

    std::vector<MetadataItem> metadata() const override {
        return charged(times_.metadataRead, [&] { return real_->metadata(); });
    }
    std::vector<std::string> availableMetadataFormats() const override {
        return charged(times_.metadataRead, [&] { return real_->availableMetadataFormats(); });
    }
    std::vector<MetadataItem> metadataForFormat(const std::string& format) const override {
        return charged(times_.metadataRead, [&] { return real_->metadataForFormat(format); });
    }
    // Exposes the wrapped asset so that makeExportSession can hand the real one to the engine.
    const std::shared_ptr<MediaAsset>& real() const { return real_; }

private:
    std::shared_ptr<MediaAsset> real_;
    MainThreadTimes& times_;
};

class TimingExportSession final : public ExportSession {
public:
    TimingExportSession(std::shared_ptr<ExportSession> real, MainThreadTimes& times)
        : real_(std::move(real)), times_(times) {}

    std::vector<std::string> supportedFileTypes() const override {
        return charged(times_.fileTypes, [&] { return real_->supportedFileTypes(); });
    }
    void setOutputURL(const FileURL& url) override {
        charged(times_.sessionSetup, [&] { real_->setOutputURL(url); });
    }
    void setOutputFileType(const std::string& fileType) override {
        charged(times_.sessionSetup, [&] { real_->setOutputFileType(fileType); });
    }
    void setShouldOptimizeForNetworkUse(bool optimize) override {
        charged(times_.sessionSetup, [&] { real_->setShouldOptimizeForNetworkUse(optimize); });
    }
    void setMetadata(std::vector<MetadataItem> items) override {
        charged(times_.sessionSetup, [&] { real_->setMetadata(std::move(items)); });
    }
    // dryRun, status, error, outcome, progress, cancel and waitUntilFinished pass through
    // uncharged.
    ExportForecast dryRun() const override { return real_->dryRun(); }
    void exportAsynchronously(std::function<void()> completion) override {
        charged(times_.exportCall, [&] { real_->exportAsynchronously(std::move(completion)); });
        // Taken after the real call returns, so exportStarted minus the job's start includes the
        // export call itself.
        times_.exportStarted = Clock::now();
        // Lets the benchmark tell a run whose export never began from one that did.
        times_.started = true;
    }
    ExportStatus status() const override { return real_->status(); }
    std::optional<Error> error() const override { return real_->error(); }
    ExportOutcome outcome() const override { return real_->outcome(); }
    double progress() const override { return real_->progress(); }
    void cancel() override { real_->cancel(); }
    void waitUntilFinished() override { real_->waitUntilFinished(); }

private:
    std::shared_ptr<ExportSession> real_;
    MainThreadTimes& times_;
};

}  // namespace

std::shared_ptr<MediaAsset> TimingMediaServices::URLAssetWithURL(const FileURL& url) {
    auto real = charged(times_.assetOpen, [&] { return real_.URLAssetWithURL(url); });
    return std::make_shared<TimingAsset>(std::move(real), times_);
}

std::shared_ptr<ExportSession> TimingMediaServices::makeExportSession(const std::shared_ptr<MediaAsset>& asset,
                                                                      const std::string& presetName) {
    // The real engine gets its own asset rather than the wrapper, so a TimingAsset is unwrapped;
    // any other asset is passed on as it came.
    const auto wrapped = std::dynamic_pointer_cast<TimingAsset>(asset);
    const auto& real = wrapped ? wrapped->real() : asset;
    auto session = charged(times_.sessionMake, [&] { return real_.makeExportSession(real, presetName); });
    // A failed session make is passed on as null rather than wrapped.
    if (!session) return nullptr;
    return std::make_shared<TimingExportSession>(std::move(session), times_);
}

}  // namespace tavrelin::bench
