#pragma once

#include <cstdint>
#include <span>

namespace tavrelin::media {

// Big-endian reads from one box's bytes. Every read is charged against the
// span; the first read that would pass its end sets `failed()` and every later
// read returns 0 or an empty span, so a parser checks once, after a group of
// reads, and never touches a byte outside the box.
class ByteCursor {
public:
    explicit ByteCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint8_t u8() { return std::uint8_t(take(1)); }
    std::uint16_t u16() { return std::uint16_t(take(2)); }
    std::uint32_t u24() { return std::uint32_t(take(3)); }
    std::uint32_t u32() { return std::uint32_t(take(4)); }
    std::uint64_t u64() { return take(8); }
    std::span<const std::uint8_t> bytes(std::uint64_t count) {
        if (!has(count)) return fail();
        auto out = bytes_.subspan(pos_, std::size_t(count));
        pos_ += std::size_t(count);
        return out;
    }
    void skip(std::uint64_t count) { (void)bytes(count); }
    std::span<const std::uint8_t> rest() { return bytes(remaining()); }

    // True when `count` more bytes are there; reads nothing.
    bool has(std::uint64_t count) const { return !failed_ && count <= remaining(); }
    std::uint64_t remaining() const { return bytes_.size() - pos_; }
    std::size_t position() const { return pos_; }
    bool failed() const { return failed_; }

private:
    std::uint64_t take(int width) {
        if (!has(std::uint64_t(width))) {
            fail();
            return 0;
        }
        std::uint64_t v = 0;
        for (int i = 0; i < width; ++i) v = v << 8 | bytes_[pos_++];
        return v;
    }
    std::span<const std::uint8_t> fail() {
        failed_ = true;
        pos_ = bytes_.size();
        return {};
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

}  // namespace tavrelin::media
