/*
 * Turns an integer PCM sample entry into a FLAC one. The source entry's reserved bytes and data
 * reference index are copied, the channel count, sample size and 16.16 rate come from the PCM
 * format, and a `dfLa` child wraps the given STREAMINFO.
 */
#include "platform/media/codecs/flac_entry.h"

#include <vector>

#include "platform/media/boxes/byte_cursor.h"
#include "platform/media/boxes/byte_writer.h"

namespace tavrelin::media {

// Divisors are tried from 1 upward, so the largest quotient that fits 16 bits wins: 192000 Hz
// fails at 1 and 2 and gives 64000 at 3.
std::uint32_t flacEntryRate(std::uint32_t rate) {
    // Whole divisions of a rate, as 96 kHz gives 48 kHz; none past 16.
    for (std::uint32_t divisor = 1; divisor <= 16; ++divisor)
        if (rate % divisor == 0 && rate / divisor <= 0xFFFF) return (rate / divisor) << 16;
    return 0xFFFFu << 16;
}

Result<OutBox> flacSampleEntry(std::span<const std::uint8_t> sourceEntry, const PcmFormat& format,
                               std::span<const std::uint8_t, 34> streamInfo) {
    ByteCursor c(sourceEntry);
    // Passes over the box size and type; the next 8 bytes are the six reserved bytes and the data
    // reference index.
    c.skip(8);
    const auto reservedAndIndex = c.bytes(8);
    if (c.failed()) return unreadable("an audio sample description is damaged");

    std::vector<std::uint8_t> dfLa;
    ByteWriter d(dfLa);
    d.u32(0);           // version, flags
    // The high bit marks this block as the last metadata block, and the low bits give type 0.
    d.u8(0x80);         // last metadata block, type 0 (STREAMINFO)
    d.u24(34);
    d.bytes(streamInfo);

    std::vector<std::uint8_t> fields;
    ByteWriter w(fields);
    w.bytes(reservedAndIndex);
    w.zeros(8);  // version, revision, vendor
    w.u16(std::uint16_t(format.channels));
    w.u16(std::uint16_t(format.bitsPerSample));
    w.u16(0);  // pre_defined
    w.u16(0);  // reserved
    w.u32(flacEntryRate(format.sampleRate));
    std::vector<OutBox> children;
    children.push_back(OutBox::built(FourCC("dfLa"), std::move(dfLa)));
    return OutBox::built(FourCC("fLaC"), std::move(fields), std::move(children));
}

}  // namespace tavrelin::media
