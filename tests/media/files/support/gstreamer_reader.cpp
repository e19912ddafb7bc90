/*
 * Runs the GStreamer command-line tools on a movie and turns their text output into structures
 * that tests can compare. gstDiscover parses gst-discoverer-1.0 output into a container name, a
 * duration and a list of streams with selected detail lines. gstDecode needs that discovery first:
 * it builds one gst-launch-1.0 pipeline with a branch per listed video and audio stream, each
 * writing raw data to a file in a temporary folder. The counts of frames and samples then come
 * from those file sizes divided by the fixed bytes per frame or sample.
 */
#include "media/files/support/gstreamer_reader.h"

#include <algorithm>
#include <sstream>
#include <system_error>

#include "media/files/support/run_command.h"
#include "support/temp_folder.h"

namespace tavrelin::mediatests {
namespace {

namespace fs = std::filesystem;

// Only keys in this list are copied into a stream's details; any other key after a stream header
// is skipped.
const std::vector<std::string> kStreamDetails{"Width",       "Height",      "Depth",    "Frame rate",
                                              "Pixel aspect ratio", "Interlaced", "Channels", "Sample rate",
                                              "Language"};

// Strips spaces only, not tabs, from both ends; an empty or all-space string gives "", e.g. "
// video #1" becomes "video #1".
std::string trimmed(const std::string& text) {
    const auto begin = text.find_first_not_of(' ');
    const auto end = text.find_last_not_of(' ');
    return begin == std::string::npos ? "" : text.substr(begin, end - begin + 1);
}

// Exact match on the stream kind, so "video" counts only streams whose header was "video #N".
std::size_t countOf(const GstDiscovery& discovery, const std::string& kind) {
    return static_cast<std::size_t>(std::count_if(discovery.streams.begin(), discovery.streams.end(),
                                                  [&](const GstStreamFacts& s) { return s.kind == kind; }));
}

// Each file's size in whole units, sorted ascending, with any partial unit dropped. A file that is
// missing or unreadable counts as 0 instead of failing. Example: a 4800-byte video file with
// 16-byte frames gives 300.
std::vector<std::uint64_t> sizesDividedBy(const std::vector<fs::path>& files, std::uint64_t unit) {
    std::vector<std::uint64_t> counts;
    for (const auto& file : files) {
        std::error_code error;
        const auto size = fs::file_size(file, error);
        counts.push_back(error ? 0 : size / unit);
    }
    std::sort(counts.begin(), counts.end());
    return counts;
}

}  // namespace

std::optional<GstDiscovery> gstDiscover(const fs::path& file, std::string& why) {
    // Output is parsed only on exit code 0; on failure `why` carries stdout and stderr together.
    const auto result = runCommand({"gst-discoverer-1.0", file.string()});
    if (result.exitCode != 0) {
        why = "gst-discoverer-1.0: " + result.out + result.err;
        return std::nullopt;
    }
    // "  container #0: Quicktime", "    video #1: H.264 (High Profile)", then
    // the stream's "      Width: 160" lines.
    GstDiscovery discovery;
    std::istringstream in(result.out);
    for (std::string line; std::getline(in, line);) {
        // Splits at the first ": "; lines without one, such as section titles, are ignored.
        const auto colon = line.find(": ");
        if (colon == std::string::npos) continue;
        const std::string key = trimmed(line.substr(0, colon));
        const std::string value = line.substr(colon + 2);
        // A key with " #" is a section header: "video #1" gives kind "video". A "container" header
        // sets the container, and any other kind opens a new stream with empty details so that
        // later detail lines attach to it.
        const auto hash = key.find(" #");
        if (hash != std::string::npos) {
            const std::string kind = key.substr(0, hash);
            if (kind == "container")
                discovery.container = value;
            else
                discovery.streams.push_back({kind, value, {}});
        } else if (key == "Duration") {
            discovery.duration = value;
        } else if (!discovery.streams.empty() &&
                   std::find(kStreamDetails.begin(), kStreamDetails.end(), key) != kStreamDetails.end()) {
            discovery.streams.back().details.push_back(key + ": " + value);
        }
    }
    // Without a container line the output is not taken as a discovery, even though the tool exited
    // with 0.
    if (discovery.container.empty()) {
        why = "gst-discoverer-1.0 found no container: " + result.out;
        return std::nullopt;
    }
    return discovery;
}

std::optional<GstDecodedCounts> gstDecode(const fs::path& file, const GstDiscovery& discovery, std::string& why) {
    // The raw output files live in this folder object, which is local to the call.
    test::TempFolder folder;
    // decodebin is named "d" so each branch can start with "d.", which links the branch to one of
    // its source pads.
    std::vector<std::string> argv{"gst-launch-1.0", "-q", "filesrc", "location=" + file.string(), "!",
                                  "decodebin",      "name=d"};
    std::vector<fs::path> videoFiles, audioFiles;
    // One branch per video stream. Caps force GRAY8 at 4×4 with square pixels, so every frame is
    // exactly 16 bytes.
    for (std::size_t i = 0; i < countOf(discovery, "video"); ++i) {
        videoFiles.push_back(folder.path() / ("video" + std::to_string(i) + ".raw"));
        for (const char* part : {"d.", "!", "queue", "!", "videoconvert", "!", "videoscale", "!",
                                 "video/x-raw,format=GRAY8,width=4,height=4,pixel-aspect-ratio=1/1", "!", "filesink"})
            argv.emplace_back(part);
        argv.push_back("location=" + videoFiles.back().string());
    }
    for (std::size_t i = 0; i < countOf(discovery, "audio"); ++i) {
        audioFiles.push_back(folder.path() / ("audio" + std::to_string(i) + ".raw"));
        // One branch per audio stream. Audio is converted to mono S16LE, 2 bytes per sample, so
        // 96000 bytes means 48000 samples whatever the source channel count.
        for (const char* part : {"d.", "!", "queue", "!", "audioconvert", "!", "audio/x-raw,format=S16LE,channels=1",
                                 "!", "filesink"})
            argv.emplace_back(part);
        argv.push_back("location=" + audioFiles.back().string());
    }
    // With nothing to decode, the pipeline would have no sinks, so this fails before running it.
    if (videoFiles.empty() && audioFiles.empty()) {
        why = "GStreamer found no audio or video stream to decode";
        return std::nullopt;
    }
    const auto result = runCommand(argv);
    // A zero exit is not enough; "ERROR" anywhere in stdout or stderr also counts as a failure.
    if (result.exitCode != 0 || result.out.find("ERROR") != std::string::npos ||
        result.err.find("ERROR") != std::string::npos) {
        why = "gst-launch-1.0: " + result.out + result.err;
        return std::nullopt;
    }
    // The units match the caps above: 4×4 one-byte pixels per frame and 2 bytes per sample.
    return GstDecodedCounts{sizesDividedBy(videoFiles, 4 * 4), sizesDividedBy(audioFiles, 2)};
}

}  // namespace tavrelin::mediatests
