/*
 * Turns PCM bytes as the source stores them into signed 32-bit samples, and turns samples back
 * into little-endian bytes in whole bytes for an MD5. Both public functions pick a template
 * instance from the format, by sample width and byte order, so the per-sample loops have no
 * branches.
 */
#include "platform/media/encode/pcm_samples.h"

namespace tavrelin::media {
namespace {

template <unsigned Width, bool BigEndian>
void convert(std::span<const std::uint8_t> bytes, std::int32_t* out) {
    const std::size_t count = bytes.size() / Width;
    const std::uint8_t* p = bytes.data();
    for (std::size_t i = 0; i < count; ++i, p += Width) {
        std::uint32_t v = 0;
        // Builds the sample as a big-endian value: for little-endian input, byte b comes from the
        // far end. For example, Width 2 with bytes {0x34, 0x12} gives p[1] << 8 | p[0] = 0x1234.
        for (unsigned b = 0; b < Width; ++b) v |= std::uint32_t(p[BigEndian ? b : Width - 1 - b]) << (8 * (Width - 1 - b));
        // Sign-extend from the sample's own width.
        constexpr unsigned shift = 32 - 8 * Width;
        // Shifting left puts the sample's sign bit at bit 31, and the arithmetic right shift
        // copies it down. For example, Width 3: 0xFFFFFF becomes 0xFFFFFF00, which is -256, and
        // shifting right by 8 gives -1.
        out[i] = std::int32_t(v << shift) >> shift;
    }
}

template <unsigned Width>
void putLittleEndian(std::span<const std::int32_t> samples, std::uint8_t* p) {
    for (const std::int32_t sample : samples) {
        const auto v = std::uint32_t(sample);
        for (unsigned b = 0; b < Width; ++b) p[b] = std::uint8_t(v >> (8 * b));
        p += Width;
    }
}

}  // namespace

void pcmToSamples(const PcmFormat& format, std::span<const std::uint8_t> bytes, std::int32_t* out) {
    if (!format.isSigned) {  // 8-bit offset binary
        // Unsigned input is treated as one byte per sample: 0 becomes -128, 128 becomes 0 and 255
        // becomes 127.
        for (std::size_t i = 0; i < bytes.size(); ++i) out[i] = std::int32_t(bytes[i]) - 128;
        return;
    }
    // The key combines width and byte order. For example, 3 bytes big-endian gives 3·2+1 = 7.
    // One-byte samples have no byte order, so keys 2 and 3 share a case.
    switch (format.bytesPerSample * 2 + (format.bigEndian ? 1 : 0)) {
        case 2: case 3: convert<1, false>(bytes, out); break;
        case 4: convert<2, false>(bytes, out); break;
        case 5: convert<2, true>(bytes, out); break;
        case 6: convert<3, false>(bytes, out); break;
        case 7: convert<3, true>(bytes, out); break;
        case 8: convert<4, false>(bytes, out); break;
        case 9: convert<4, true>(bytes, out); break;
        default: break;
    }
}

void appendMd5Bytes(const PcmFormat& format, std::span<const std::int32_t> samples, std::vector<std::uint8_t>& out) {
    const unsigned width = (format.bitsPerSample + 7) / 8;
    const std::size_t start = out.size();
    // The pointer is taken after the resize, because the resize may move the buffer.
    out.resize(start + samples.size() * width);
    std::uint8_t* p = out.data() + start;
    switch (width) {
        case 1: putLittleEndian<1>(samples, p); break;
        case 2: putLittleEndian<2>(samples, p); break;
        case 3: putLittleEndian<3>(samples, p); break;
        default: putLittleEndian<4>(samples, p); break;
    }
}

}  // namespace tavrelin::media
