#pragma once

#include <cstdint>
#include <span>

#include "platform/media/io/result.h"

namespace tavrelin::media {

// Integer PCM as a QuickTime sound description lays it out: interleaved
// frames of `channels` samples, each `bytesPerSample` wide and holding
// `bitsPerSample` significant bits.
struct PcmFormat {
    std::uint32_t channels = 0;
    std::uint32_t bitsPerSample = 0;
    std::uint32_t bytesPerSample = 0;
    std::uint32_t sampleRate = 0;  // whole hertz
    bool bigEndian = false;
    bool isSigned = true;  // false: offset binary (8-bit `raw `)

    std::uint32_t bytesPerFrame() const { return channels * bytesPerSample; }
    friend bool operator==(const PcmFormat&, const PcmFormat&) = default;
};

// FLAC holds 1 to 8 channels.
inline constexpr std::uint32_t MaxFlacChannels = 8;
// FLAC can hold 32-bit samples, but only libFLAC 1.4 decodes them: the
// FFmpeg and GStreamer of today's distributions give no sound. So the
// encoded depths stop at FLAC's subset, 24 bits.
inline constexpr std::uint32_t MaxFlacBits = 24;

// The integer PCM that a sound description (`sowt`, `twos`, `raw `, `in24`,
// `in32`, `NONE`, `lpcm`; version 0, 1 or 2; header included) holds, read
// as FFmpeg and QuickTime read it: `in24`/`in32` big-endian unless `wave`
// holds an `enda` that says little-endian; `raw ` unsigned at 8 bits;
// `lpcm` from its format flags. Fails as incompatible with a
// sentence for what FLAC cannot hold bit for bit or players would not
// decode (floating point, depths that are not whole bytes or above 24 bits,
// more than 8 channels, a rate that is not a whole number of hertz), and as unreadable for a damaged entry.
Result<PcmFormat> pcmFormatOf(std::span<const std::uint8_t> entry);

}  // namespace tavrelin::media
