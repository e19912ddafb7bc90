/*
 * Builds output boxes by appending big-endian integers, four-character codes and raw bytes to a
 * vector the caller owns; patchU32 fills in a box size once its body has been written.
 */
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/media/boxes/four_cc.h"

namespace tavrelin::media {

// Big-endian appends to a byte vector.
class ByteWriter {
public:
    explicit ByteWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    void u8(std::uint8_t v) { out_.push_back(v); }
    void u16(std::uint16_t v) { put(v, 2); }
    void u24(std::uint32_t v) { put(v, 3); }
    void u32(std::uint32_t v) { put(v, 4); }
    void u64(std::uint64_t v) { put(v, 8); }
    void fourcc(FourCC v) { u32(v.value()); }
    void bytes(std::span<const std::uint8_t> v) { out_.insert(out_.end(), v.begin(), v.end()); }
    void text(const std::string& v) { out_.insert(out_.end(), v.begin(), v.end()); }
    void zeros(std::size_t count) { out_.insert(out_.end(), count, 0); }
    std::size_t size() const { return out_.size(); }
    // Overwrites four bytes written earlier (a size known only afterwards).
    void patchU32(std::size_t at, std::uint32_t v) {
        // Most significant byte first: 24 at position `at` gives 00 00 00 18; the four bytes must
        // already have been written.
        for (int i = 0; i < 4; ++i) out_[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
    }

private:
    void put(std::uint64_t v, int width) {
        for (int i = width - 1; i >= 0; --i) out_.push_back(std::uint8_t(v >> (8 * i)));
    }
    std::vector<std::uint8_t>& out_;
};

}  // namespace tavrelin::media
