#pragma once

#include <cstdint>
#include <span>

#include "platform/media/rebuild/video_stream.h"

namespace tavrelin::media {

// Whether a key frame of the recording decodes without error with the
// reference's decoder configuration. A stream without parameter sets in band
// reads its slice headers the same whatever the picture size: only decoding
// its macroblocks shows a reference of another size (or other settings the
// slice header does not show). libavcodec's decoder does that.
bool keyFrameDecodes(VideoCodec codec, std::span<const std::uint8_t> configuration,
                     std::span<const std::uint8_t> accessUnit);

}  // namespace tavrelin::media
