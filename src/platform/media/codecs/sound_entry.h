#pragma once

#include <optional>

#include <cstdint>
#include <span>
#include <vector>

#include "platform/media/boxes/out_box.h"
#include "platform/media/io/result.h"

namespace tavrelin::media {

// Turns a QuickTime sound description (version 0, 1 or 2) into an ISO
// version-0 audio sample entry of the same type: version, revision and vendor
// 0; the channel count (for version 2 its own field); sample size 16;
// compression id and packet size 0; the sample rate as 16.16 (above 65535 Hz
// fails). The codec configuration (the configuration boxes of the codec
// table's audio rows: `esds`, `dac3`, `dec3`, `alac`, `dfLa`, `dOps`) comes
// out of `wave` byte for byte; `frma`, the dummy entry, the terminator and
// `chan` are dropped; other child boxes (e.g. `btrt`) stay. An entry whose
// codec table row builds its configuration from the stream and that comes
// without it gets one made from the start of its track's stream (`stream`,
// dolby_configuration.h), first among its children; with no stream bytes it
// stays as it is. `entry` is the whole entry, header included; the result
// holds no pointers into data other than `entry`.
struct StreamStart {
    std::span<const std::uint8_t> leading;  // the start of the first chunk
    std::uint64_t firstSampleSize = 0;
};
Result<OutBox> translateSoundEntry(std::span<const std::uint8_t> entry, StreamStart stream = {});

// The configuration box an audio entry of `type` gets from its stream: the
// codec table's configurationFromStream builder, when the row has one, the
// entry's boxes (`carried`, their types) lack the row's configuration and
// the stream's start is known; nothing otherwise. Fails as the builder does.
// The one place such a box is made, for the translation and the verifier.
Result<std::optional<OutBox>> streamBuiltConfiguration(FourCC type, std::span<const FourCC> carried,
                                                       StreamStart stream);

// Whether a sound description carries a box of type `box` among its
// children or in its `wave`.
bool carriesBox(std::span<const std::uint8_t> entry, FourCC box);

// MPEG-1/2 audio in a QuickTime sound description (`.mp3`, `ms\0U`, `.mp2`,
// `.mp1`, any version) as MP4 stores it: the ISO version-0 `mp4a` entry of
// translateSoundEntry with an `esds` of `objectType` first, or of
// `lowRateObjectType` when the sample rate is below 32 kHz (the low sampling
// frequencies only MPEG-2 audio has). Any codec configuration the source
// carried is replaced; other child boxes (e.g. `btrt`) stay.
Result<OutBox> translateToMpeg4Audio(std::span<const std::uint8_t> entry, std::uint8_t objectType,
                                     std::uint8_t lowRateObjectType);

}  // namespace tavrelin::media
