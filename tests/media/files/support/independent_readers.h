#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tavrelin::mediatests {

// What the independent readers (ffmpeg, ffprobe, exiftool, mediainfo,
// sha256sum) say about a file. A reader that fails gives a text starting
// with "ERROR:" so that a comparison of two files can never pass by both
// reads failing alike.

// `ffmpeg -map 0 -c copy -f streamhash -hash sha256`: one line per stream,
// data streams (timecode, timed metadata) included.
std::string streamHashes(const std::filesystem::path& file);
// The same for some streams only, given as ffmpeg stream specifiers ("0:v").
std::string streamHashes(const std::filesystem::path& file, const std::vector<std::string>& streams);

// ffprobe's packet list: stream, timestamps, duration, size, flags and a
// SHA-256 of each packet's bytes.
std::string packetHashes(const std::filesystem::path& file);

// The same without durations: ffprobe derives some packet durations of a
// fragmented movie (a track's first and last) from its neighbours' times
// instead of its runs, so only these are comparable with a rebuilt table.
std::string packetTimings(const std::filesystem::path& file);

// ffprobe's packet lines as packetTimings gives them, stream by stream, each
// stream's times counted from its first frame shown: how its frames follow
// one another, wherever an edit list makes the stream start. Lines of
// another form are left out.
std::string timingsFromFirstFrame(const std::string& packetTimings);

// ffprobe's duration of each packet of the stream `stream` (such as "v:0").
std::string packetDurations(const std::filesystem::path& file, const std::string& stream);

struct StreamFacts {
    std::string codecType;
    std::string codecName;    // ffprobe's codec_name
    std::string codecTag;
    std::string channels;     // audio only
    std::string handlerName;
    std::string language;     // "und" when none is given
    std::string timecode;
    std::string rotation;     // display matrix side data, "" when none
    friend bool operator==(const StreamFacts&, const StreamFacts&) = default;
};
std::vector<StreamFacts> probeStreams(const std::filesystem::path& file, std::string& why);

// `exiftool -a -G1 -s -n`, as (group, tag) -> values in file order.
struct ExifEntry {
    std::string group;
    std::string tag;
    std::string value;
};
std::vector<ExifEntry> exifEntries(const std::filesystem::path& file, std::string& why);
// "Tag=Value" lines of one group, in order.
std::vector<std::string> exifGroup(const std::vector<ExifEntry>& entries, const std::string& group);
// Recorded dates and display matrices of the movie and of every track, as
// "Group:Tag=Value" lines.
std::vector<std::string> exifDatesAndMatrices(const std::vector<ExifEntry>& entries);

// mediainfo's General;%IsStreamable%.
std::string mediainfoStreamable(const std::filesystem::path& file);
// mediainfo's channel count of each audio stream.
std::vector<std::string> mediainfoChannels(const std::filesystem::path& file);

std::string sha256OfFile(const std::filesystem::path& file);

// Names in a folder, sorted.
std::vector<std::string> folderListing(const std::filesystem::path& folder);

}  // namespace tavrelin::mediatests
