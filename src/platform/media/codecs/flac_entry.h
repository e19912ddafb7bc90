#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/media/boxes/out_box.h"
#include "platform/media/codecs/pcm_format.h"
#include "platform/media/io/result.h"

namespace tavrelin::media {

// The FLAC sample entry (FLAC in ISOBMFF): an ISO version-0 audio entry
// `fLaC` with the source entry's data reference index, the channel count,
// the sample size in bits and the sample rate in 16.16 (above 65535 Hz the
// greatest whole division of it that fits, else 65535, as the mapping asks:
// the true rate is STREAMINFO's), then `dfLa` holding the STREAMINFO block
// (34 bytes) as the last and only metadata block. QuickTime's `chan` is not
// carried: FLAC's channel assignment orders the channels.
Result<OutBox> flacSampleEntry(std::span<const std::uint8_t> sourceEntry, const PcmFormat& format,
                               std::span<const std::uint8_t, 34> streamInfo);

// The 16.16 sample rate field for `rate` hertz.
std::uint32_t flacEntryRate(std::uint32_t rate);

}  // namespace tavrelin::media
