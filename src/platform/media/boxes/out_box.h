#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/media/boxes/chunk_offsets.h"
#include "platform/media/boxes/four_cc.h"

namespace tavrelin::media {

// A box of the output `moov`: copied bytes, a box we build (type, the bytes
// before its children, children), or a track's chunk offsets. Sized before
// anything is written: size() is exactly the number of bytes write() appends.
class OutBox {
public:
    // A box taken over byte for byte (header included).
    static OutBox raw(std::span<const std::uint8_t> bytes);
    // A box made of a type, its own fields and then children.
    static OutBox built(FourCC type, std::vector<std::uint8_t> fields, std::vector<OutBox> children = {});
    static OutBox chunkOffsets(std::shared_ptr<ChunkOffsetTable> table);

    std::uint64_t size() const;
    // Appends the box to `out`.
    void write(std::vector<std::uint8_t>& out) const;
    // The box on its own, header included.
    std::vector<std::uint8_t> bytes() const;

    std::vector<OutBox>& children() { return children_; }
    // The box type; FourCC() for chunk offsets and for raw bytes too short to hold one.
    FourCC type() const;

private:
    enum class Kind { Raw, Built, ChunkOffsets };
    Kind kind_ = Kind::Raw;
    std::span<const std::uint8_t> raw_;
    FourCC type_;
    std::vector<std::uint8_t> fields_;
    std::vector<OutBox> children_;
    std::shared_ptr<ChunkOffsetTable> table_;
};

}  // namespace tavrelin::media
