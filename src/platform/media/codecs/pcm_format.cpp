/*
 * Decides whether a QuickTime or ISO sound description is integer PCM that FLAC can hold. On
 * success it returns the channel count, sample width, byte order, signedness and a whole-hertz
 * rate; otherwise it returns a refusal sentence. The description's version picks where the width
 * and rate come from, the entry type picks byte order and sign, and the shared range checks run
 * last.
 */
#include "platform/media/codecs/pcm_format.h"

#include <cmath>
#include <cstring>
#include <string>

#include "platform/media/boxes/box_list.h"
#include "platform/media/boxes/byte_cursor.h"
#include "platform/media/boxes/four_cc.h"
#include "platform/media/source/sample_entry.h"

namespace tavrelin::media {
namespace {

// Core Audio's format flags of a version-2 `lpcm` description.
constexpr std::uint32_t FlagIsFloat = 1u << 0;
constexpr std::uint32_t FlagIsBigEndian = 1u << 1;
constexpr std::uint32_t FlagIsSignedInteger = 1u << 2;
constexpr std::uint32_t FlagIsNonInterleaved = 1u << 5;

Failure damaged() { return unreadable("an audio sample description is damaged"); }

Failure notLossless(FourCC type, const std::string& what) {
    return incompatible("The audio format '" + type.printable() + "' (" + what +
                            ") cannot be stored in MP4 without re-encoding.",
                        Refusal::IncompatibleAudio);
}

// QuickTime's `enda` in `wave`: a 16-bit flag, non-zero for little-endian.
bool littleEndianByEnda(std::span<const std::uint8_t> children) {
    bool little = false;
    walkBoxList(
        children,
        [&](const ListedBox& box) {
            // Only `wave` boxes directly among the children are searched. Each `enda` found
            // overwrites the result, so the last one wins, and one too short to hold its flag
            // counts as big-endian.
            if (box.type != FourCC("wave")) return;
            walkBoxList(
                box.payload,
                [&](const ListedBox& inWave) {
                    if (inWave.type != FourCC("enda")) return;
                    ByteCursor c(inWave.payload);
                    const std::uint16_t flag = c.u16();
                    little = !c.failed() && flag != 0;
                },
                ZeroTypeBox::EndsTheList);
        },
        ZeroTypeBox::EndsTheList);
    return little;
}

}  // namespace

Result<PcmFormat> pcmFormatOf(std::span<const std::uint8_t> entry) {
    const SoundDescription sound = readSoundDescription(entry);
    if (!sound.complete) return damaged();
    ByteCursor head(entry);
    head.skip(4);
    const FourCC type(head.u32());
    const std::uint16_t version = sound.version;
    std::uint32_t channels = sound.channelCount;
    std::uint32_t bits = sound.sampleSize;

    PcmFormat format;
    // Versions 0 and 1 store the rate in 16.16 fixed point: 44100 << 16 divided by 65536 gives
    // 44100.0.
    double rate = double(sound.sampleRate) / 65536.0;
    std::uint32_t flags = 0;
    if (version == 1) {
        // In version 1 a bytes-per-sample of 1 to 4 replaces the sample size, so 3 gives 24 bits;
        // any other value keeps the sample size.
        if (sound.bytesPerSample >= 1 && sound.bytesPerSample <= 4) bits = 8 * sound.bytesPerSample;
    } else if (version == 2) {
        rate = soundDescriptionRate(sound);
        bits = sound.bitsPerChannel;
        flags = sound.formatFlags;
        // The packet must be exactly one interleaved frame: 2 channels of 24 bits need a
        // bytesPerAudioPacket of 2 × 3 = 6.
        if (sound.framesPerAudioPacket != 1 || (flags & FlagIsNonInterleaved) != 0 || bits == 0 ||
            sound.bytesPerAudioPacket != channels * ((bits + 7) / 8))
            return notLossless(type, "a packing FLAC does not read");
    } else if (version != 0) {
        return incompatible("The audio sample description has an unknown version.", Refusal::IncompatibleAudio);
    }
    const auto children = sound.children;

    if (type == FourCC("sowt")) {
        format.bigEndian = false;
    } else if (type == FourCC("twos") || type == FourCC("NONE")) {
        format.bigEndian = true;
    } else if (type == FourCC("raw ")) {
        // Offset binary at 8 bits; QuickTime's 16-bit `raw ` is big-endian two's complement.
        format.bigEndian = true;
        format.isSigned = bits != 8;
    } else if (type == FourCC("in24") || type == FourCC("in32")) {
        // The type alone fixes the width here, overriding whatever the description's fields said.
        bits = type == FourCC("in24") ? 24 : 32;
        format.bigEndian = !littleEndianByEnda(children);
    } else if (type == FourCC("lpcm")) {
        if (version != 2) return notLossless(type, "without its format flags");
        if (flags & FlagIsFloat) return notLossless(type, "floating point");
        format.bigEndian = (flags & FlagIsBigEndian) != 0;
        format.isSigned = (flags & FlagIsSignedInteger) != 0;
    } else {
        return notLossless(type, "not integer PCM");
    }
    // A version-2 description other than `lpcm` is refused when its flags mark floating point,
    // even though its type names integer PCM.
    if (version == 2 && type != FourCC("lpcm") && (flags & FlagIsFloat)) return notLossless(type, "floating point");

    // Only whole-byte widths pass, so 12 bits is refused here even below the maximum.
    if (bits % 8 != 0 || bits < 8 || bits > MaxFlacBits) return notLossless(type, std::to_string(bits) + "-bit");
    if (!format.isSigned && bits != 8) return notLossless(type, "unsigned " + std::to_string(bits) + "-bit");
    if (channels == 0) return damaged();
    if (channels > MaxFlacChannels) return notLossless(type, std::to_string(channels) + " channels");
    // The negated comparison also refuses a NaN rate, and a fractional rate such as 44100.5 fails
    // the floor test.
    if (!(rate >= 1.0) || rate > 655350.0 || rate != std::floor(rate))
        return notLossless(type, "a sample rate that is not a whole number of hertz");

    format.channels = channels;
    format.bitsPerSample = bits;
    format.bytesPerSample = bits / 8;
    format.sampleRate = std::uint32_t(rate);
    return format;
}

}  // namespace tavrelin::media
