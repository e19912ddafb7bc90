/*
 * Builds byte vectors for test boxes: big-endian integers, text and zero runs are joined in order
 * by cat, and box wraps a payload with a 32-bit size; fullBox adds a version-and-flags word first,
 * and nesting comes from passing child boxes as parts.
 */
#pragma once

// Small builders for box bytes in tests: box("moov", {...}) etc.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace tavrelin::media::test {

using Bytes = std::vector<std::uint8_t>;

inline void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// Most significant byte first: u16(0x0102) gives {0x01, 0x02}.
inline Bytes u16(std::uint16_t v) { return {std::uint8_t(v >> 8), std::uint8_t(v)}; }
inline Bytes u32(std::uint32_t v) {
    return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}
// High 32 bits first, then the low 32, so the whole value stays big-endian.
inline Bytes u64(std::uint64_t v) {
    Bytes out = u32(std::uint32_t(v >> 32));
    append(out, u32(std::uint32_t(v)));
    return out;
}
inline Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline Bytes zeros(std::size_t n) { return Bytes(n, 0); }

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) append(out, p);
    return out;
}

// A box with a 32-bit size; `type` is four bytes ("\251xyz" for ©xyz).
inline Bytes box(const std::string& type, const Bytes& payload) {
    // The size counts the 4 size bytes and 4 type bytes too, so an empty payload gives size 8.
    return cat({u32(std::uint32_t(8 + payload.size())), text(type), payload});
}
// Children are joined in the order given and become the payload.
inline Bytes box(const std::string& type, std::initializer_list<Bytes> children) { return box(type, cat(children)); }
inline Bytes fullBox(const std::string& type, std::uint32_t versionFlags, const Bytes& payload) {
    return box(type, cat({u32(versionFlags), payload}));
}

}  // namespace tavrelin::media::test
