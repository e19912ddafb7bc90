#pragma once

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
// fails). The codec configuration (`esds`, `dac3`, `dec3`, `alac`, `dfLa`,
// `dOps`) comes out of `wave` byte for byte; `frma`, the dummy entry, the
// terminator and `chan` are dropped; other child boxes (e.g. `btrt`) stay.
// `entry` is the whole entry, header included; the result holds no pointers
// into data other than `entry`.
Result<OutBox> translateSoundEntry(std::span<const std::uint8_t> entry);

// The same translation in parts, for entries rebuilt under another type.
struct IsoSoundEntry {
    std::vector<std::uint8_t> fields;  // the 28 bytes after the header
    std::vector<OutBox> children;
    std::uint32_t sampleRate = 0;      // whole hertz
};
Result<IsoSoundEntry> isoSoundEntry(std::span<const std::uint8_t> entry);

}  // namespace tavrelin::media
