#pragma once

#include <cstdint>
#include <span>

#include "platform/media/boxes/four_cc.h"

namespace tavrelin::media {

// The fixed fields of sample entries, read once for every stage: the reader,
// the codec policy, the translations and the verifier all see an entry
// through these readers. Each reads as far as the entry's bytes go and reads
// 0 (an empty span) for fields past them, so partial entries read alike
// everywhere; `complete` says whether every field was there.

// One sample description of a track's `stsd`, as the source holds it.
struct SampleEntry {
    FourCC type;
    std::span<const std::uint8_t> bytes;  // the whole entry, header included
};

// Every sample entry starts with its 8-byte box header, six reserved bytes
// and the data reference index: 16 bytes.
inline constexpr std::size_t SampleEntryHeaderSize = 16;

// The 1-based index of the data reference that holds the entry's samples
// (0 for an entry too short to have one).
std::uint16_t dataReferenceIndex(std::span<const std::uint8_t> entry);

// A visual sample entry: the header, then 70 bytes of fields (QuickTime's
// version, revision, vendor and qualities where ISO has pre_defined and
// reserved), then child boxes.
inline constexpr std::size_t VisualEntryFieldsEnd = 8 + 78;
struct VisualEntry {
    std::span<const std::uint8_t> reservedAndIndex;  // the 8 bytes after the box header
    // QuickTime's; ISO's pre_defined and reserved fields.
    std::uint16_t version = 0;
    std::uint16_t revision = 0;
    std::uint32_t vendor = 0;
    std::uint32_t temporalQuality = 0;
    std::uint32_t spatialQuality = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint32_t horizontalResolution = 0;
    std::uint32_t verticalResolution = 0;
    std::uint32_t dataSize = 0;
    std::uint16_t frameCount = 0;
    std::span<const std::uint8_t> compressorName;  // 32 bytes, a Pascal string
    std::uint16_t depth = 0;
    std::int16_t colorTableId = -1;  // -1: the default table
    std::span<const std::uint8_t> children;  // after the fields
    bool complete = false;
};
VisualEntry readVisualEntry(std::span<const std::uint8_t> entry);

// The child boxes of a visual sample entry (after its 78 bytes of fields),
// empty for an entry without any.
std::span<const std::uint8_t> visualEntryChildren(std::span<const std::uint8_t> entry);

// A QuickTime sound description, version 0, 1 (16 more bytes of packet
// sizes) or 2 (its own 32-bit channel count and a 64-bit float sample rate),
// every field of each; an ISO audio entry reads as version 0, and so does an
// unknown version (`version` keeps the field as written).
struct SoundDescription {
    std::span<const std::uint8_t> reservedAndIndex;  // the 8 bytes after the box header
    std::uint16_t version = 0;
    std::uint16_t revision = 0;
    std::uint32_t vendor = 0;
    std::uint32_t channelCount = 0;  // version 2: its own 32-bit field
    std::uint16_t sampleSize = 0;    // bits per sample, versions 0 and 1
    std::uint16_t compressionId = 0;
    std::uint16_t packetSize = 0;
    std::uint32_t sampleRate = 0;  // the 16.16 field of versions 0 and 1
    // Version 1.
    std::uint32_t samplesPerPacket = 0;
    std::uint32_t bytesPerPacket = 0;
    std::uint32_t bytesPerFrame = 0;
    std::uint32_t bytesPerSample = 0;
    // Version 2.
    std::uint32_t structSize = 0;
    std::uint64_t sampleRateBits = 0;  // the rate, a big-endian IEEE 754 double
    std::uint32_t always7F000000 = 0;
    std::uint32_t bitsPerChannel = 0;
    std::uint32_t formatFlags = 0;  // Core Audio's format flags (`lpcm`)
    std::uint32_t bytesPerAudioPacket = 0;
    std::uint32_t framesPerAudioPacket = 0;
    std::span<const std::uint8_t> children;  // after the fields of its version
    bool complete = false;
};
SoundDescription readSoundDescription(std::span<const std::uint8_t> entry);

// Version 2's sample rate in hertz.
double soundDescriptionRate(const SoundDescription& sound);

// The decoder configuration box that a video sample entry of that type
// cannot be decoded without (avcC for avc1, …), FourCC() when none: such an
// entry without it is damaged, not a stream of another kind.
FourCC requiredConfiguration(FourCC visualEntryType);

}  // namespace tavrelin::media
