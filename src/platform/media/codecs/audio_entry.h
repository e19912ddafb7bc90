#pragma once

#include <cstdint>
#include <span>

#include "platform/media/boxes/out_box.h"
#include "platform/media/io/result.h"

namespace tavrelin::media {

// MPEG-1/2 audio in a QuickTime sound description (`.mp3`, `ms\0U`, `.mp2`,
// `.mp1`, any version) as MP4 stores it: the ISO version-0 `mp4a` entry of
// translateSoundEntry with an `esds` of `objectType` first, or of
// `lowRateObjectType` when the sample rate is below 32 kHz (the low sampling
// frequencies only MPEG-2 audio has). Any codec configuration the source
// carried is replaced; other child boxes (e.g. `btrt`) stay.
Result<OutBox> translateToMpeg4Audio(std::span<const std::uint8_t> entry, std::uint8_t objectType,
                                     std::uint8_t lowRateObjectType);

}  // namespace tavrelin::media
