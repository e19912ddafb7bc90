#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/media/media_services.h"

namespace tavrelin::bench {

using Clock = std::chrono::steady_clock;

// Time the main thread spends inside each media call of one job start, and
// the moment the export was under way (its exportAsynchronously returned).
struct MainThreadTimes {
    Clock::duration assetOpen{};
    Clock::duration metadataRead{};
    Clock::duration sessionMake{};
    Clock::duration fileTypes{};
    Clock::duration sessionSetup{};
    Clock::duration exportCall{};
    Clock::time_point exportStarted{};
    bool started = false;
};

// Hands every call to the real engine and charges its duration to `times`.
// Assets and sessions are wrapped the same way; the real engine only ever
// sees its own objects.
class TimingMediaServices final : public MediaServices {
public:
    TimingMediaServices(MediaServices& real, MainThreadTimes& times) : real_(real), times_(times) {}

    std::shared_ptr<MediaAsset> URLAssetWithURL(const FileURL& url) override;
    std::shared_ptr<ExportSession> makeExportSession(const std::shared_ptr<MediaAsset>& asset,
                                                     const std::string& presetName) override;

private:
    MediaServices& real_;
    MainThreadTimes& times_;
};

}  // namespace tavrelin::bench
