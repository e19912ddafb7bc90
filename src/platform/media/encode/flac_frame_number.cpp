#include "platform/media/encode/flac_frame_number.h"

#include <array>

namespace tavrelin::media {
namespace {

constexpr std::array<std::uint8_t, 256> crc8Table() {
    std::array<std::uint8_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80) ? ((crc << 1) ^ 0x07) & 0xFF : (crc << 1) & 0xFF;
        table[i] = std::uint8_t(crc);
    }
    return table;
}

// Tables[0] is the usual byte-at-a-time table; Tables[k] advances a byte's
// contribution through k more bytes, so eight bytes are taken per step.
constexpr std::array<std::array<std::uint16_t, 256>, 8> crc16Tables() {
    std::array<std::array<std::uint16_t, 256>, 8> tables{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x8005) & 0xFFFF : (crc << 1) & 0xFFFF;
        tables[0][i] = std::uint16_t(crc);
    }
    for (unsigned k = 1; k < 8; ++k)
        for (unsigned i = 0; i < 256; ++i) {
            const unsigned prev = tables[k - 1][i];
            tables[k][i] = std::uint16_t(((prev << 8) & 0xFFFF) ^ tables[0][prev >> 8]);
        }
    return tables;
}

constexpr auto Crc8 = crc8Table();
constexpr auto Crc16 = crc16Tables();

// Length of the UTF-8 coded number whose first byte is `lead`, 0 if none
// a fixed-blocksize header may hold (at most 6 bytes, 31 bits).
std::size_t codedLength(std::uint8_t lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    if ((lead & 0xFC) == 0xF8) return 5;
    if ((lead & 0xFE) == 0xFC) return 6;
    return 0;
}

void appendCoded(std::uint32_t n, std::vector<std::uint8_t>& out) {
    if (n < 0x80) {
        out.push_back(std::uint8_t(n));
        return;
    }
    std::size_t tail = n < 0x800 ? 1 : n < 0x10000 ? 2 : n < 0x200000 ? 3 : n < 0x4000000 ? 4 : 5;
    static constexpr std::uint8_t Lead[] = {0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    out.push_back(std::uint8_t(Lead[tail] | (n >> (6 * tail))));
    while (tail-- > 0) out.push_back(std::uint8_t(0x80 | ((n >> (6 * tail)) & 0x3F)));
}

// FLAC's checksums: CRC-8 (polynomial 0x07) of a frame header and CRC-16
// (polynomial 0x8005) of a whole frame, both starting from 0.
std::uint8_t flacCrc8(std::span<const std::uint8_t> bytes) {
    std::uint8_t crc = 0;
    for (const std::uint8_t b : bytes) crc = Crc8[crc ^ b];
    return crc;
}

std::uint16_t flacCrc16(std::span<const std::uint8_t> bytes) {
    std::uint16_t crc = 0;
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    for (; left >= 8; p += 8, left -= 8)
        crc = Crc16[7][(crc >> 8) ^ p[0]] ^ Crc16[6][(crc & 0xFF) ^ p[1]] ^ Crc16[5][p[2]] ^ Crc16[4][p[3]] ^
              Crc16[3][p[4]] ^ Crc16[2][p[5]] ^ Crc16[1][p[6]] ^ Crc16[0][p[7]];
    for (; left > 0; ++p, --left) crc = std::uint16_t((crc << 8) ^ Crc16[0][(crc >> 8) ^ *p]);
    return crc;
}

}  // namespace

bool appendRenumberedFlacFrame(std::span<const std::uint8_t> frame, std::uint32_t number,
                               std::vector<std::uint8_t>& out) {
    if (number >= 0x80000000u || frame.size() < 6) return false;
    // Sync code and the fixed-blocksize strategy bit.
    if (frame[0] != 0xFF || frame[1] != 0xF8) return false;
    const unsigned blockSizeCode = frame[2] >> 4;
    const unsigned rateCode = frame[2] & 0x0F;
    if (blockSizeCode == 0 || rateCode == 0x0F) return false;
    const std::size_t numberLength = codedLength(frame[4]);
    if (numberLength == 0) return false;
    std::size_t headerEnd = 4 + numberLength;
    headerEnd += blockSizeCode == 6 ? 1 : blockSizeCode == 7 ? 2 : 0;
    headerEnd += rateCode == 12 ? 1 : (rateCode == 13 || rateCode == 14) ? 2 : 0;
    // The header's CRC-8 follows; the frame ends with its CRC-16.
    if (frame.size() < headerEnd + 1 + 2) return false;

    const std::size_t start = out.size();
    out.insert(out.end(), frame.begin(), frame.begin() + 4);
    appendCoded(number, out);
    out.insert(out.end(), frame.begin() + std::ptrdiff_t(4 + numberLength), frame.begin() + std::ptrdiff_t(headerEnd));
    out.push_back(flacCrc8(std::span(out).subspan(start)));
    out.insert(out.end(), frame.begin() + std::ptrdiff_t(headerEnd + 1), frame.end() - 2);
    const std::uint16_t crc = flacCrc16(std::span(out).subspan(start));
    out.push_back(std::uint8_t(crc >> 8));
    out.push_back(std::uint8_t(crc));
    return true;
}

}  // namespace tavrelin::media
