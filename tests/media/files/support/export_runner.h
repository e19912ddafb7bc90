#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/media/export_session.h"
#include "platform/media/media_asset.h"

namespace tavrelin::mediatests {

// Every movie-level item the asset offers: its own list whole, then each
// format's items that are not in the result yet (what the app hands over).
std::vector<MetadataItem> mergedMetadata(const MediaAsset& asset);

struct ExportOutcome {
    bool sessionMade = false;
    bool offersMPEG4 = false;
    bool started = false;             // an export was run
    ExportStatus status = ExportStatus::Unknown;
    std::optional<Error> error;
    std::size_t metadataItems = 0;    // how many items were handed over
    bool needsPcmAsFlac = false;      // refused only for PCM audio that the option would store
    bool pcmStoredAsFlac = false;     // the completed export stored PCM audio as FLAC
    tavrelin::ExportOutcome result;   // what the session says it did
};

// Converts `source` to `output` through the public media API the way the app
// does: passthrough session, MPEG-4, optimised for network use, all metadata
// merged and handed over; then waits for the export to end. With
// `evenIfRefused`, an export is started although MPEG-4 is not offered, to see
// that the engine refuses it by itself and writes nothing. `pcmAsFlac` asks
// for integer PCM audio to be stored as FLAC.
ExportOutcome exportToMPEG4(const std::filesystem::path& source, const std::filesystem::path& output,
                            bool evenIfRefused = false, bool pcmAsFlac = false);

std::string describe(const ExportOutcome& outcome);

}  // namespace tavrelin::mediatests

namespace tavrelin {
// Lets test failures name a status instead of dumping its bytes.
void PrintTo(ExportStatus status, std::ostream* os);
}  // namespace tavrelin

namespace tavrelin::mediatests {

}  // namespace tavrelin::mediatests
