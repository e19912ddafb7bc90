#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tavrelin::media {

// A box or sample-entry type: four bytes read big-endian. Written in code as
// FourCC("moov"); a '©' type as FourCC("\251xyz") (0xA9 is Mac Roman '©').
class FourCC {
public:
    constexpr FourCC() = default;
    constexpr explicit FourCC(std::uint32_t value) : value_(value) {}
    constexpr explicit FourCC(const char (&text)[5])
        : value_(std::uint32_t(std::uint8_t(text[0])) << 24 | std::uint32_t(std::uint8_t(text[1])) << 16 |
                 std::uint32_t(std::uint8_t(text[2])) << 8 | std::uint32_t(std::uint8_t(text[3]))) {}

    constexpr std::uint32_t value() const { return value_; }
    // The four raw bytes.
    std::string bytes() const {
        return {char(value_ >> 24), char(value_ >> 16), char(value_ >> 8), char(value_)};
    }
    // For messages: printable ASCII as is, 0xA9 as "©", anything else as '?'.
    std::string printable() const {
        std::string out;
        for (char c : bytes()) {
            const auto b = std::uint8_t(c);
            if (b == 0xA9)
                out += "\u00a9";
            else
                out += (b >= 0x20 && b < 0x7F) ? c : '?';
        }
        return out;
    }

    friend constexpr bool operator==(FourCC, FourCC) = default;
    friend constexpr bool operator<(FourCC a, FourCC b) { return a.value_ < b.value_; }

private:
    std::uint32_t value_ = 0;
};

// Whether `type` is among `list`: the engine's allow, refuse and drop lists.
template <std::size_t N>
constexpr bool isOneOf(FourCC type, const std::array<FourCC, N>& list) {
    for (auto t : list)
        if (t == type) return true;
    return false;
}

}  // namespace tavrelin::media
