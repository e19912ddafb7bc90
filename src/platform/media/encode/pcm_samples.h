#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/media/codecs/pcm_format.h"

namespace tavrelin::media {

// Turns whole PCM frames as stored in the source into the signed,
// right-justified samples FLAC takes, interleaved as they were: offset binary
// loses its offset, narrower samples are sign-extended, nothing is scaled.
// `out` holds at least bytes.size() / format.bytesPerSample values.
void pcmToSamples(const PcmFormat& format, std::span<const std::uint8_t> bytes, std::int32_t* out);

// Appends samples as FLAC's MD5 takes them: each little-endian in
// (bitsPerSample + 7) / 8 bytes, in the order given.
void appendMd5Bytes(const PcmFormat& format, std::span<const std::int32_t> samples, std::vector<std::uint8_t>& out);

}  // namespace tavrelin::media
