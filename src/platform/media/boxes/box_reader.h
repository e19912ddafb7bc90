#pragma once

// The bounded ISO-BMFF / QuickTime box reader.
//
// Entry points (all safe on arbitrary input, e.g. from a fuzzer):
//   MemoryByteSource src(bytes);                  // or FileByteSource(fd)
//   auto tree = readBoxTree(src);                 // every top-level box, containers walked
//   auto one  = readBoxHeader(src, offset, end);  // a single header inside [offset, end)
// A Result either holds the boxes or a Failure whose `reason` says what is wrong
// ("the 'moov' box is truncated"). Nothing throws, every read is charged
// against the enclosing box, nesting is limited to MaxBoxDepth and one walk
// reads at most MaxBoxCount boxes, so memory stays bounded by the input.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/media/io/byte_source.h"
#include "platform/media/boxes/four_cc.h"
#include "platform/media/io/result.h"

namespace tavrelin::media {

inline constexpr int MaxBoxDepth = 64;
inline constexpr std::size_t MaxBoxCount = 1'000'000;

struct BoxHeader {
    FourCC type;
    std::uint64_t offset = 0;      // of the header, in the source
    std::uint64_t size = 0;        // whole box, header included
    std::uint32_t headerSize = 0;  // 8, 16 with a 64-bit size, +16 for `uuid`

    std::uint64_t payloadOffset() const { return offset + headerSize; }
    std::uint64_t payloadSize() const { return size - headerSize; }
    std::uint64_t end() const { return offset + size; }
};

struct Box {
    BoxHeader header;
    // Where the child list starts, counted from the payload (4 for a full
    // container), and the children; empty for leaves.
    std::uint32_t childOffset = 0;
    std::vector<Box> children;

    // The first child of that type, or null.
    const Box* child(FourCC type) const;
};

// Reads the header at `offset`. Size 0 means "to `end`"; size 1 means a 64-bit
// size follows. Fails when the header or the declared box passes `end`.
Result<BoxHeader> readBoxHeader(const ByteSource& source, std::uint64_t offset, std::uint64_t end);

// Like readBoxHeader, but a box that passes `end` is returned with its
// declared size; `end` only bounds the header itself. For the top level, where
// a cut-off media data box is still worth describing.
Result<BoxHeader> readBoxHeaderUnbounded(const ByteSource& source, std::uint64_t offset, std::uint64_t end);

// Reads the boxes one after another in [begin, end) and walks into those
// whose layout (box_kinds.h) is a container, down to MaxBoxDepth.
// `budget` counts boxes still allowed; it is shared across calls of one walk.
Result<std::vector<Box>> readBoxList(const ByteSource& source, std::uint64_t begin, std::uint64_t end, int depth,
                                     std::size_t& budget);

// Every top-level box of the source, containers walked.
Result<std::vector<Box>> readBoxTree(const ByteSource& source);

// The payload bytes of a leaf, read into memory. Use only on boxes of the
// movie header (already bounded), never on media data.
Result<std::vector<std::uint8_t>> readPayload(const ByteSource& source, const BoxHeader& header);

}  // namespace tavrelin::media
