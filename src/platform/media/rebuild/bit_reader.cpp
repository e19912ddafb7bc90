/*
 * Strips emulation-prevention bytes from the start of a NAL unit and reads bits MSB first, with
 * the Exp-Golomb codes built on bits(). A read past the end sets a failure flag that stays set and
 * yields zero, so a parse can go on and check once.
 */
#include "platform/media/rebuild/bit_reader.h"

#include <algorithm>

namespace tavrelin::media {

std::vector<std::uint8_t> unescapedPayload(std::span<const std::uint8_t> nal, std::size_t limit) {
    std::vector<std::uint8_t> out;
    out.reserve(std::min(nal.size(), limit));
    unsigned zeros = 0;
    for (std::size_t i = 0; i < nal.size() && out.size() < limit; ++i) {
        const std::uint8_t b = nal[i];
        // An 03 after two zeros is dropped and the count reset, so 00 00 03 01 gives 00 00 01.
        if (zeros >= 2 && b == 3) {
            zeros = 0;
            continue;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        out.push_back(b);
    }
    return out;
}

std::uint32_t BitReader::bits(unsigned count) {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < count; ++i) {
        if (bit_ >= std::uint64_t(bytes_.size()) * 8) {
            failed_ = true;
            return 0;
        }
        value = (value << 1) | ((bytes_[std::size_t(bit_ >> 3)] >> (7 - (bit_ & 7))) & 1u);
        ++bit_;
    }
    return value;
}

void BitReader::skip(std::uint64_t count) {
    // Compares with the bits left rather than adding, so bit_ + count cannot overflow.
    if (count > std::uint64_t(bytes_.size()) * 8 - std::min<std::uint64_t>(bit_, std::uint64_t(bytes_.size()) * 8)) {
        failed_ = true;
        bit_ = std::uint64_t(bytes_.size()) * 8;
        return;
    }
    bit_ += count;
}

std::uint32_t BitReader::ue() {
    unsigned leading = 0;
    while (!failed_ && bits(1) == 0)
        if (++leading > 31) {
            failed_ = true;
            return 0;
        }
    if (failed_) return 0;
    // For example 00101: two leading zeros, the one, then bits 01, so 3 + 1 = 4.
    const std::uint64_t value = (1ull << leading) - 1 + bits(leading);
    if (value > 0xFFFFFFFEull) {
        failed_ = true;
        return 0;
    }
    return std::uint32_t(value);
}

std::int32_t BitReader::se() {
    const std::uint32_t k = ue();
    // Odd codes give positives and even ones negatives: 1 → 1, 2 → -1, 3 → 2.
    return (k & 1) ? std::int32_t((k + 1) / 2) : -std::int32_t(k / 2);
}

}  // namespace tavrelin::media
