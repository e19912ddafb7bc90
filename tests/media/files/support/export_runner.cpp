/*
 * Drives one passthrough export to MPEG-4 through the platform media services and records in an
 * ExportOutcome each stage it reached. describe turns that record into a failure message, and
 * PrintTo names export statuses.
 */
#include "media/files/support/export_runner.h"

#include <algorithm>

#include "platform/file_url.h"
#include "platform/media/media_services.h"

namespace tavrelin::mediatests {

std::vector<MetadataItem> mergedMetadata(const MediaAsset& asset) {
    // The asset's own list is kept whole, duplicates included. A format's item is appended only
    // when no equal item is already in the result, so an item offered by several formats appears
    // once.
    std::vector<MetadataItem> result = asset.metadata();
    for (const auto& format : asset.availableMetadataFormats())
        for (auto& item : asset.metadataForFormat(format))
            if (std::find(result.begin(), result.end(), item) == result.end()) result.push_back(std::move(item));
    return result;
}

ExportOutcome exportToMPEG4(const std::filesystem::path& source, const std::filesystem::path& output,
                            bool evenIfRefused, bool pcmAsFlac) {
    ExportOutcome outcome;
    auto& services = defaultMediaServices();
    const auto asset = services.URLAssetWithURL(FileURL::fileURLWithPath(source.string(), false));
    // With no asset every flag stays false, and describe reports no export session.
    if (!asset) return outcome;
    const auto session = services.makeExportSession(asset, ExportPresetPassthrough);
    outcome.sessionMade = session != nullptr;
    if (!session) return outcome;
    // Set first; needsPcmAsFlac and the supported file types are read after it.
    session->setPcmAsFlac(pcmAsFlac);
    outcome.needsPcmAsFlac = session->needsPcmAsFlac();
    const auto types = session->supportedFileTypes();
    outcome.offersMPEG4 = std::find(types.begin(), types.end(), FileTypeMPEG4) != types.end();
    // Without evenIfRefused, a refused movie stops here with started false.
    if (!outcome.offersMPEG4 && !evenIfRefused) return outcome;

    session->setOutputURL(FileURL::fileURLWithPath(output.string(), false));
    session->setOutputFileType(FileTypeMPEG4);
    session->setShouldOptimizeForNetworkUse(true);
    auto items = mergedMetadata(*asset);
    outcome.metadataItems = items.size();
    session->setMetadata(std::move(items));
    // Set before exporting, so describe reports the status and error even of a failed run.
    outcome.started = true;
    session->exportAsynchronously([] {});
    // Status, error and session outcome are read only after this returns.
    session->waitUntilFinished();
    outcome.status = session->status();
    outcome.error = session->error();
    outcome.pcmStoredAsFlac = session->outcome().pcmStoredAsFlac;
    outcome.result = session->outcome();
    return outcome;
}

std::string describe(const ExportOutcome& outcome) {
    if (!outcome.sessionMade) return "no export session";
    if (!outcome.started) return "session offers no MPEG-4";
    std::string text = "status " + std::to_string(static_cast<int>(outcome.status));
    if (outcome.error)
        text += ", error " + outcome.error->domain + " " + std::to_string(outcome.error->code) + ": " +
                outcome.error->localizedDescription;
    return text;
}

}  // namespace tavrelin::mediatests

namespace tavrelin {
void PrintTo(ExportStatus status, std::ostream* os) {
    static const char* const kNames[] = {"Unknown", "Waiting", "Exporting", "Completed", "Failed", "Cancelled"};
    // Indexed by the enum's integer value; anything outside 0 to 5 prints "?" with its number.
    const auto index = static_cast<int>(status);
    *os << (index >= 0 && index < 6 ? kNames[index] : "?") << " (" << index << ")";
}
}  // namespace tavrelin
