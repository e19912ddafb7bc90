#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavrelin::mediatests {

// What GStreamer (qtdemux and the libav decoders) makes of a file: a reader
// with a demuxer and decoders of its own, independent of FFmpeg's.

struct GstStreamFacts {
    std::string kind;   // "video", "audio", "unknown" (a stream without a decoder), ...
    std::string codec;  // "H.264 (High Profile)", "MPEG-4 AAC", "meta/x-gst-fourcc-mebx"
    // "Key: value" lines that describe the stream itself (size, frame and
    // sample rate, channels, ...), not the file (bit rates, stream ids).
    std::vector<std::string> details;
    friend bool operator==(const GstStreamFacts&, const GstStreamFacts&) = default;
};

struct GstDiscovery {
    std::string container;  // "Quicktime" for .mov and .mp4 alike
    std::string duration;
    std::vector<GstStreamFacts> streams;
    friend bool operator==(const GstDiscovery&, const GstDiscovery&) = default;
};

// `gst-discoverer-1.0 FILE`. Nothing, with `why`, when it fails or finds no container.
std::optional<GstDiscovery> gstDiscover(const std::filesystem::path& file, std::string& why);

// A full decode: `gst-launch-1.0 filesrc ! decodebin`, one branch per audio
// and video stream that `discovery` lists, each raw stream written to a file
// in a known format so that its size gives the count (video scaled to 4×4
// grey, audio mixed to mono 16-bit). Per-stream counts, sorted: decodebin's
// pads are not tied to a branch in a fixed order.
struct GstDecodedCounts {
    std::vector<std::uint64_t> videoFrames;
    std::vector<std::uint64_t> audioSamples;
    friend bool operator==(const GstDecodedCounts&, const GstDecodedCounts&) = default;
};
std::optional<GstDecodedCounts> gstDecode(const std::filesystem::path& file, const GstDiscovery& discovery,
                                          std::string& why);

}  // namespace tavrelin::mediatests
