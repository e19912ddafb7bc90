/*
 * Packs and unpacks the 34-byte STREAMINFO body bit by bit, most significant bit first, in FLAC's
 * field order; packStreamInfo and unpackStreamInfo walk the same widths in the same order, so each
 * undoes the other.
 */
#include "platform/media/encode/flac_stream_info.h"

namespace tavrelin::media {
namespace {

// Each bit is ORed into place, so `out` must start zeroed; only the low `width` bits of `value`
// are written and any higher ones are dropped.
void putBits(FlacStreamInfo& out, unsigned& bit, std::uint64_t value, unsigned width) {
    for (unsigned i = width; i-- > 0; ++bit)
        if ((value >> i) & 1) out[bit / 8] |= std::uint8_t(0x80u >> (bit % 8));
}

std::uint64_t getBits(const FlacStreamInfo& in, unsigned& bit, unsigned width) {
    std::uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i, ++bit) value = (value << 1) | ((in[bit / 8] >> (7 - bit % 8)) & 1u);
    return value;
}

}  // namespace

FlacStreamInfo packStreamInfo(const FlacStreamInfoFields& f) {
    FlacStreamInfo out{};
    unsigned bit = 0;
    putBits(out, bit, f.minBlockSize, 16);
    putBits(out, bit, f.maxBlockSize, 16);
    putBits(out, bit, f.minFrameSize, 24);
    putBits(out, bit, f.maxFrameSize, 24);
    putBits(out, bit, f.sampleRate, 20);
    putBits(out, bit, f.channels - 1, 3);
    putBits(out, bit, f.bitsPerSample - 1, 5);
    putBits(out, bit, f.totalSamples, 36);
    // The packed fields take 16+16+24+24+20+3+5+36 = 144 bits, exactly 18 bytes, so the digest
    // starts at byte 18 and fills the last 16.
    for (unsigned i = 0; i < 16; ++i) out[18 + i] = f.md5[i];
    return out;
}

FlacStreamInfoFields unpackStreamInfo(const FlacStreamInfo& in) {
    FlacStreamInfoFields f;
    unsigned bit = 0;
    f.minBlockSize = std::uint32_t(getBits(in, bit, 16));
    f.maxBlockSize = std::uint32_t(getBits(in, bit, 16));
    f.minFrameSize = std::uint32_t(getBits(in, bit, 24));
    f.maxFrameSize = std::uint32_t(getBits(in, bit, 24));
    f.sampleRate = std::uint32_t(getBits(in, bit, 20));
    f.channels = std::uint32_t(getBits(in, bit, 3)) + 1;
    f.bitsPerSample = std::uint32_t(getBits(in, bit, 5)) + 1;
    f.totalSamples = getBits(in, bit, 36);
    for (unsigned i = 0; i < 16; ++i) f.md5[i] = in[18 + i];
    return f;
}

}  // namespace tavrelin::media
