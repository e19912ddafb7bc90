#pragma once

#include <cstdint>
#include <span>

#include "platform/media/codecs/pcm_format.h"

namespace tavrelin::media {

// Turns whole PCM frames as stored in the source into the signed,
// right-justified samples FLAC takes, interleaved as they were: offset binary
// loses its offset, narrower samples are sign-extended, nothing is scaled.
// `out` holds at least bytes.size() / format.bytesPerSample values.
void pcmToSamples(const PcmFormat& format, std::span<const std::uint8_t> bytes, std::int32_t* out);

}  // namespace tavrelin::media
