#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tavrelin::media {

// The payload of a NAL unit with its emulation-prevention bytes removed
// (00 00 03 → 00 00), at most `limit` bytes of it: headers are read from the
// start of a unit, never its whole slice data.
std::vector<std::uint8_t> unescapedPayload(std::span<const std::uint8_t> nal, std::size_t limit);

// Reads bits MSB first, and the Exp-Golomb codes of H.264 and HEVC. Reading
// past the end sets `failed()` and yields 0, so a parse checks once at the end.
class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint32_t bits(unsigned count);
    bool flag() { return bits(1) != 0; }
    void skip(std::uint64_t count);
    std::uint32_t ue();
    std::int32_t se();
    bool failed() const { return failed_; }
    std::uint64_t position() const { return bit_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::uint64_t bit_ = 0;
    bool failed_ = false;
};

}  // namespace tavrelin::media
