#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavrelin::mediatests {

// What mkvmerge (MKVToolNix, a QuickTime/MP4 reader of its own) identifies in
// a file, from `mkvmerge -J FILE`.
struct MkvmergeTrack {
    std::string type;   // "video", "audio", "subtitles"
    std::string codec;  // "AVC/H.264/MPEG-4p10", "HEVC/H.265/MPEG-H", "AAC", ...
    // Properties that describe the stream ("audio_channels=2",
    // "pixel_dimensions=568x320", "language=und", ...), sorted; a missing
    // language counts as "und".
    std::vector<std::string> properties;
    friend bool operator==(const MkvmergeTrack&, const MkvmergeTrack&) = default;
};

struct MkvmergeIdentification {
    std::string containerType;  // "QuickTime/MP4"
    bool recognized = false;
    bool supported = false;
    std::vector<std::string> errors;
    std::vector<MkvmergeTrack> tracks;
};

// Nothing, with `why`, when mkvmerge cannot be run or its answer is not the
// JSON it documents.
std::optional<MkvmergeIdentification> mkvmergeIdentify(const std::filesystem::path& file, std::string& why);

}  // namespace tavrelin::mediatests
