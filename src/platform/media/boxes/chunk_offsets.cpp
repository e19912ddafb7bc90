/*
 * Chooses between stco and co64 and writes the chosen box, with its size taken from boxSize so
 * that the bytes match the layout.
 */
#include "platform/media/boxes/chunk_offsets.h"

#include "platform/media/boxes/byte_writer.h"

namespace tavrelin::media {

bool ChunkOffsetTable::promoteIfNeeded() {
    if (wide_) return false;
    for (auto offset : shifted_) {
        // A single offset above 4294967295 switches every entry to 64 bits.
        if (offset > 0xFFFFFFFFull) {
            wide_ = true;
            return true;
        }
    }
    return false;
}

void ChunkOffsetTable::write(std::vector<std::uint8_t>& out) const {
    ByteWriter w(out);
    w.u32(std::uint32_t(boxSize()));
    w.fourcc(FourCC(wide_ ? "co64" : "stco"));
    w.u32(0);
    w.u32(std::uint32_t(shifted_.size()));
    for (auto offset : shifted_) {
        if (wide_)
            w.u64(offset);
        else
            w.u32(std::uint32_t(offset));
    }
}

}  // namespace tavrelin::media
