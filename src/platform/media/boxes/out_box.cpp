/*
 * Builds the boxes of the output movie header and turns them into bytes. Each factory sets a kind
 * and that kind's one payload. size() works out the byte count from the kind, and write() appends
 * exactly that many bytes, recursing into the children of a built box. bytes() reserves size() and
 * then writes.
 */
#include "platform/media/boxes/out_box.h"

#include "platform/media/boxes/byte_writer.h"

namespace tavrelin::media {

OutBox OutBox::raw(std::span<const std::uint8_t> bytes) {
    OutBox box;
    box.kind_ = Kind::Raw;
    box.raw_ = bytes;
    return box;
}

OutBox OutBox::built(FourCC type, std::vector<std::uint8_t> fields, std::vector<OutBox> children) {
    OutBox box;
    box.kind_ = Kind::Built;
    box.type_ = type;
    box.fields_ = std::move(fields);
    box.children_ = std::move(children);
    return box;
}

OutBox OutBox::chunkOffsets(std::shared_ptr<ChunkOffsetTable> table) {
    OutBox box;
    box.kind_ = Kind::ChunkOffsets;
    box.table_ = std::move(table);
    return box;
}

FourCC OutBox::type() const {
    if (kind_ == Kind::Built) return type_;
    // A raw box's type is bytes 4 to 7 of its own header, read big-endian as FourCC reads text, so
    // at least eight bytes are needed to reach it.
    if (kind_ == Kind::Raw && raw_.size() >= 8)
        return FourCC(std::uint32_t(raw_[4]) << 24 | std::uint32_t(raw_[5]) << 16 | std::uint32_t(raw_[6]) << 8 |
                      raw_[7]);
    return FourCC();
}

std::uint64_t OutBox::size() const {
    switch (kind_) {
    case Kind::Raw: return raw_.size();
    case Kind::ChunkOffsets: return table_->boxSize();
    case Kind::Built: break;
    }
    // Eight header bytes, plus the fields, plus each child's size worked out the same way; for
    // example, 12 field bytes and a 20-byte raw child give 40.
    std::uint64_t size = 8 + fields_.size();
    for (const auto& child : children_) size += child.size();
    // Boxes of a movie header never approach 4 GiB; a larger one would need a
    // 64-bit size field.
    if (size > 0xFFFFFFFFull) size += 8;
    return size;
}

std::vector<std::uint8_t> OutBox::bytes() const {
    std::vector<std::uint8_t> out;
    out.reserve(std::size_t(size()));
    write(out);
    return out;
}

void OutBox::write(std::vector<std::uint8_t>& out) const {
    switch (kind_) {
    case Kind::Raw: out.insert(out.end(), raw_.begin(), raw_.end()); return;
    case Kind::ChunkOffsets: table_->write(out); return;
    case Kind::Built: break;
    }
    ByteWriter w(out);
    const std::uint64_t total = size();
    // This must agree with size(): when size() added the extra 8 bytes, the header is a size field
    // of 1, the type and the 64-bit total, 16 bytes in all.
    if (total > 0xFFFFFFFFull) {
        w.u32(1);
        w.fourcc(type_);
        w.u64(total);
    } else {
        w.u32(std::uint32_t(total));
        w.fourcc(type_);
    }
    w.bytes(fields_);
    for (const auto& child : children_) child.write(out);
}

}  // namespace tavrelin::media
