#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace tavrelin::media {

// MD5 (RFC 1321), for FLAC's STREAMINFO: the digest of a stream's samples,
// which the parallel encoder computes itself because each of its libFLAC
// encoders sees only a stretch of them.
class Md5 {
public:
    Md5();
    void add(std::span<const std::uint8_t> bytes);
    // The digest of everything added; the object is spent afterwards.
    std::array<std::uint8_t, 16> finish();

private:
    void block(const std::uint8_t* p);

    std::array<std::uint32_t, 4> state_;
    std::array<std::uint8_t, 64> pending_{};
    std::size_t pendingBytes_ = 0;
    std::uint64_t totalBytes_ = 0;
};

}  // namespace tavrelin::media
