#pragma once

#include <cstdint>
#include <span>

#include "platform/media/boxes/four_cc.h"
#include "platform/media/boxes/out_box.h"
#include "platform/media/io/result.h"

namespace tavrelin::media {

// The decoder configuration of AC-3 (`dac3`) or E-AC-3 (`dec3`) as ETSI
// TS 102 366 Annex F defines it, built from the start of the track's first
// chunk (`leading`, whose first sample is `firstSampleSize` bytes long;
// `entryType` `ac-3` or `ec-3`), as FFmpeg's MP4 muxer builds it:
//   dac3: fscod, bsid, bsmod, acmod, lfeon and the bit rate code of the
//         first syncframe;
//   dec3: the data rate (the highest of the samples' first frames: at
//         44.1 kHz frames of one bit rate differ in size), then for each
//         independent substream of the first sample its fscod, bsid, bsmod,
//         acmod, lfeon and the number of dependent frames that follow it,
//         with their channel locations.
// A first frame that cannot give it (no syncword, cut short, a reserved
// code, a bitstream id of the other format) fails with an Incompatible
// sentence that names the format and says why.
Result<OutBox> buildDolbyConfiguration(FourCC entryType, std::span<const std::uint8_t> leading,
                                       std::uint64_t firstSampleSize);

}  // namespace tavrelin::media
