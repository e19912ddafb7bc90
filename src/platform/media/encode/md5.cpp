/*
 * Computes MD5 incrementally. add buffers its input into 64-byte blocks and runs the compression
 * function, block, on each full one. finish pushes the padding and the bit length through add,
 * then reads the four state words out as the digest. The state words, the partial block and the
 * byte total are all the state there is, and finish must come last.
 */
#include "platform/media/encode/md5.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tavrelin::media {
namespace {

// block copies input bytes straight into 32-bit words. That yields MD5's little-endian words only
// on a little-endian machine, so other machines fail to build.
static_assert(std::endian::native == std::endian::little, "Md5::block reads words as little-endian");

// Every call passes a shift between 4 and 23, so the right shift of 32 - n never reaches 32.
std::uint32_t rotl(std::uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }
// This is the usual (x & y) | (~x & z) with one operation fewer: where a bit of x is set it takes
// y's bit, elsewhere z's.
inline std::uint32_t F(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return z ^ (x & (y ^ z)); }
// This is (x & z) | (y & ~z); the two terms never share a set bit, so + gives the same result as
// |.
inline std::uint32_t G(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & z) + (y & ~z); }
inline std::uint32_t H(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; }
inline std::uint32_t I(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (x | ~z); }
// One MD5 step: `a` becomes b plus the rotated sum. The caller cycles the roles of a, b, c and d
// through the order in which it passes them.
inline void step(std::uint32_t f, std::uint32_t& a, std::uint32_t b, std::uint32_t word, std::uint32_t k, unsigned s) {
    a = b + rotl(a + (word + k) + f, s);
}

}  // namespace

Md5::Md5() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

// The 64 steps written out, the registers renamed instead of moved: the
// digest is on the critical path of encoding (one stream, one thread).
void Md5::block(const std::uint8_t* p) {
    std::uint32_t m[16];
    // memcpy rather than a cast, because p can point at any byte of the caller's input.
    std::memcpy(m, p, sizeof m);  // little-endian words on the machines we build for
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    step(F(b, c, d), a, b, m[0], 0xd76aa478u, 7);
    step(F(a, b, c), d, a, m[1], 0xe8c7b756u, 12);
    step(F(d, a, b), c, d, m[2], 0x242070dbu, 17);
    step(F(c, d, a), b, c, m[3], 0xc1bdceeeu, 22);
    step(F(b, c, d), a, b, m[4], 0xf57c0fafu, 7);
    step(F(a, b, c), d, a, m[5], 0x4787c62au, 12);
    step(F(d, a, b), c, d, m[6], 0xa8304613u, 17);
    step(F(c, d, a), b, c, m[7], 0xfd469501u, 22);
    step(F(b, c, d), a, b, m[8], 0x698098d8u, 7);
    step(F(a, b, c), d, a, m[9], 0x8b44f7afu, 12);
    step(F(d, a, b), c, d, m[10], 0xffff5bb1u, 17);
    step(F(c, d, a), b, c, m[11], 0x895cd7beu, 22);
    step(F(b, c, d), a, b, m[12], 0x6b901122u, 7);
    step(F(a, b, c), d, a, m[13], 0xfd987193u, 12);
    step(F(d, a, b), c, d, m[14], 0xa679438eu, 17);
    step(F(c, d, a), b, c, m[15], 0x49b40821u, 22);
    step(G(b, c, d), a, b, m[1], 0xf61e2562u, 5);
    step(G(a, b, c), d, a, m[6], 0xc040b340u, 9);
    step(G(d, a, b), c, d, m[11], 0x265e5a51u, 14);
    step(G(c, d, a), b, c, m[0], 0xe9b6c7aau, 20);
    step(G(b, c, d), a, b, m[5], 0xd62f105du, 5);
    step(G(a, b, c), d, a, m[10], 0x02441453u, 9);
    step(G(d, a, b), c, d, m[15], 0xd8a1e681u, 14);
    step(G(c, d, a), b, c, m[4], 0xe7d3fbc8u, 20);
    step(G(b, c, d), a, b, m[9], 0x21e1cde6u, 5);
    step(G(a, b, c), d, a, m[14], 0xc33707d6u, 9);
    step(G(d, a, b), c, d, m[3], 0xf4d50d87u, 14);
    step(G(c, d, a), b, c, m[8], 0x455a14edu, 20);
    step(G(b, c, d), a, b, m[13], 0xa9e3e905u, 5);
    step(G(a, b, c), d, a, m[2], 0xfcefa3f8u, 9);
    step(G(d, a, b), c, d, m[7], 0x676f02d9u, 14);
    step(G(c, d, a), b, c, m[12], 0x8d2a4c8au, 20);
    step(H(b, c, d), a, b, m[5], 0xfffa3942u, 4);
    step(H(a, b, c), d, a, m[8], 0x8771f681u, 11);
    step(H(d, a, b), c, d, m[11], 0x6d9d6122u, 16);
    step(H(c, d, a), b, c, m[14], 0xfde5380cu, 23);
    step(H(b, c, d), a, b, m[1], 0xa4beea44u, 4);
    step(H(a, b, c), d, a, m[4], 0x4bdecfa9u, 11);
    step(H(d, a, b), c, d, m[7], 0xf6bb4b60u, 16);
    step(H(c, d, a), b, c, m[10], 0xbebfbc70u, 23);
    step(H(b, c, d), a, b, m[13], 0x289b7ec6u, 4);
    step(H(a, b, c), d, a, m[0], 0xeaa127fau, 11);
    step(H(d, a, b), c, d, m[3], 0xd4ef3085u, 16);
    step(H(c, d, a), b, c, m[6], 0x04881d05u, 23);
    step(H(b, c, d), a, b, m[9], 0xd9d4d039u, 4);
    step(H(a, b, c), d, a, m[12], 0xe6db99e5u, 11);
    step(H(d, a, b), c, d, m[15], 0x1fa27cf8u, 16);
    step(H(c, d, a), b, c, m[2], 0xc4ac5665u, 23);
    step(I(b, c, d), a, b, m[0], 0xf4292244u, 6);
    step(I(a, b, c), d, a, m[7], 0x432aff97u, 10);
    step(I(d, a, b), c, d, m[14], 0xab9423a7u, 15);
    step(I(c, d, a), b, c, m[5], 0xfc93a039u, 21);
    step(I(b, c, d), a, b, m[12], 0x655b59c3u, 6);
    step(I(a, b, c), d, a, m[3], 0x8f0ccc92u, 10);
    step(I(d, a, b), c, d, m[10], 0xffeff47du, 15);
    step(I(c, d, a), b, c, m[1], 0x85845dd1u, 21);
    step(I(b, c, d), a, b, m[8], 0x6fa87e4fu, 6);
    step(I(a, b, c), d, a, m[15], 0xfe2ce6e0u, 10);
    step(I(d, a, b), c, d, m[6], 0xa3014314u, 15);
    step(I(c, d, a), b, c, m[13], 0x4e0811a1u, 21);
    step(I(b, c, d), a, b, m[4], 0xf7537e82u, 6);
    step(I(a, b, c), d, a, m[11], 0xbd3af235u, 10);
    step(I(d, a, b), c, d, m[2], 0x2ad7d2bbu, 15);
    step(I(c, d, a), b, c, m[9], 0xeb86d391u, 21);
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

void Md5::add(std::span<const std::uint8_t> bytes) {
    totalBytes_ += bytes.size();
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    // First tops up a partly filled block. When the input is too short to fill it, everything is
    // kept and nothing is compressed.
    if (pendingBytes_ > 0) {
        const std::size_t take = std::min(left, pending_.size() - pendingBytes_);
        std::memcpy(pending_.data() + pendingBytes_, p, take);
        pendingBytes_ += take;
        p += take;
        left -= take;
        if (pendingBytes_ < pending_.size()) return;
        block(pending_.data());
        pendingBytes_ = 0;
    }
    // Whole blocks are compressed straight from the input without copying; the remainder, under 64
    // bytes, waits in pending_.
    for (; left >= 64; p += 64, left -= 64) block(p);
    std::memcpy(pending_.data(), p, left);
    pendingBytes_ = left;
}

std::array<std::uint8_t, 16> Md5::finish() {
    // MD5 takes the length in bits modulo 2^64, which the unsigned multiplication gives.
    const std::uint64_t bits = totalBytes_ * 8;
    // The largest tail is 64 padding bytes (when 56 are pending) plus 8 length bytes.
    std::uint8_t tail[72] = {0x80};
    // Padding brings the data to 56 bytes past a block boundary, leaving room for the 8-byte
    // length. With 10 bytes pending, 46 bytes (0x80 and zeros) plus the length make 64. With 60
    // pending, 60 plus 8 make 68, which ends the following block at 128.
    const std::size_t padding = (pendingBytes_ < 56 ? 56 : 120) - pendingBytes_;
    for (unsigned i = 0; i < 8; ++i) tail[padding + i] = std::uint8_t(bits >> (8 * i));
    add({tail, padding + 8});
    std::array<std::uint8_t, 16> digest{};
    // Each state word is written least significant byte first.
    for (unsigned i = 0; i < 16; ++i) digest[i] = std::uint8_t(state_[i / 4] >> (8 * (i % 4)));
    return digest;
}

}  // namespace tavrelin::media
