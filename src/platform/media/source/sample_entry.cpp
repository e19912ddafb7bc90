/*
 * Reads the fixed fields of sample entries at fixed offsets with a ByteCursor, skipping the 8-byte
 * box header, and returns whatever follows the fields as the entry's children. The readers keep no
 * state and can be called in any order. The visual and sound readers set `complete` when the
 * cursor did not run past the entry's bytes.
 */
#include "platform/media/source/sample_entry.h"

#include <cstring>

#include "platform/media/boxes/byte_cursor.h"

namespace tavrelin::media {
namespace {

struct RequiredConfiguration {
    FourCC entry;
    FourCC configuration;
};
// Searched in order by requiredConfiguration: hev1 gives hvcC, and an unlisted type such as mp4v
// gives FourCC().
constexpr RequiredConfiguration RequiredConfigurations[] = {
    {FourCC("avc1"), FourCC("avcC")}, {FourCC("avc3"), FourCC("avcC")}, {FourCC("dva1"), FourCC("avcC")},
    {FourCC("dvav"), FourCC("avcC")}, {FourCC("hvc1"), FourCC("hvcC")}, {FourCC("hev1"), FourCC("hvcC")},
};

}  // namespace

std::uint16_t dataReferenceIndex(std::span<const std::uint8_t> entry) {
    ByteCursor c(entry);
    // The index sits at offset 14, after the 8-byte box header and six reserved bytes.
    c.skip(14);
    return c.u16();
}

VisualEntry readVisualEntry(std::span<const std::uint8_t> entry) {
    VisualEntry visual;
    ByteCursor c(entry);
    c.skip(8);
    visual.reservedAndIndex = c.bytes(8);
    visual.version = c.u16();
    visual.revision = c.u16();
    visual.vendor = c.u32();
    visual.temporalQuality = c.u32();
    visual.spatialQuality = c.u32();
    visual.width = c.u16();
    visual.height = c.u16();
    visual.horizontalResolution = c.u32();
    visual.verticalResolution = c.u32();
    visual.dataSize = c.u32();
    visual.frameCount = c.u16();
    visual.compressorName = c.bytes(32);
    visual.depth = c.u16();
    visual.colorTableId = std::int16_t(c.u16());
    // The fields end at byte 86 (8 + 8 + 70), which is VisualEntryFieldsEnd; an 80-byte entry
    // reads its last fields as 0 and is not complete.
    visual.complete = !c.failed();
    visual.children = c.rest();
    return visual;
}

std::span<const std::uint8_t> visualEntryChildren(std::span<const std::uint8_t> entry) {
    return entry.size() > VisualEntryFieldsEnd ? entry.subspan(VisualEntryFieldsEnd) : std::span<const std::uint8_t>{};
}

SoundDescription readSoundDescription(std::span<const std::uint8_t> entry) {
    SoundDescription sound;
    ByteCursor c(entry);
    c.skip(8);
    sound.reservedAndIndex = c.bytes(8);
    sound.version = c.u16();
    sound.revision = c.u16();
    sound.vendor = c.u32();
    sound.channelCount = c.u16();
    sound.sampleSize = c.u16();
    sound.compressionId = c.u16();
    sound.packetSize = c.u16();
    sound.sampleRate = c.u32();
    // Version 0's fields end at byte 36, version 1 adds 16 bytes (to 52) and version 2 adds 36 (to
    // 72); any other version stops at 36, where its children then begin.
    if (sound.version == 1) {
        sound.samplesPerPacket = c.u32();
        sound.bytesPerPacket = c.u32();
        sound.bytesPerFrame = c.u32();
        sound.bytesPerSample = c.u32();
    } else if (sound.version == 2) {
        sound.structSize = c.u32();
        sound.sampleRateBits = c.u64();
        // Overwrites the 16-bit count read above, so channelCount holds this field for version 2.
        sound.channelCount = c.u32();
        sound.always7F000000 = c.u32();
        sound.bitsPerChannel = c.u32();
        sound.formatFlags = c.u32();
        sound.bytesPerAudioPacket = c.u32();
        sound.framesPerAudioPacket = c.u32();
    }
    sound.complete = !c.failed();
    sound.children = c.rest();
    return sound;
}

double soundDescriptionRate(const SoundDescription& sound) {
    double hz = 0;
    // Reinterprets the decoded integer's bits as a double; version 0 and 1 descriptions leave the
    // bits 0, which gives 0.0.
    std::memcpy(&hz, &sound.sampleRateBits, sizeof hz);
    return hz;
}

FourCC requiredConfiguration(FourCC visualEntryType) {
    for (const auto& required : RequiredConfigurations)
        if (required.entry == visualEntryType) return required.configuration;
    return FourCC();
}

}  // namespace tavrelin::media
