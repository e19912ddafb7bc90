#pragma once

#include <cstdint>
#include <vector>

namespace tavrelin::media {

// One track's chunk offsets on their way to the output: the source offsets,
// the shifted ones, and whether they are written as `co64`. The one place
// where `stco` and `co64` differ; the writer sizes and writes both through it.
class ChunkOffsetTable {
public:
    explicit ChunkOffsetTable(std::vector<std::uint64_t> sourceOffsets)
        : source_(std::move(sourceOffsets)), shifted_(source_) {}

    const std::vector<std::uint64_t>& sourceOffsets() const { return source_; }
    const std::vector<std::uint64_t>& offsets() const { return shifted_; }

    // Sets the output offset of chunk `i`.
    void setOffset(std::size_t i, std::uint64_t offset) { shifted_[i] = offset; }

    bool wide() const { return wide_; }
    // Switches to `co64` when an offset no longer fits 32 bits. Returns true
    // when it switched (the caller lays out again: the box grew). Never
    // switches back, so repeated layouts converge.
    bool promoteIfNeeded();

    // Size of the whole box, header included: 16 + 4 or 8 bytes per chunk.
    std::uint64_t boxSize() const { return 16 + shifted_.size() * (wide_ ? 8 : 4); }
    // Appends the `stco` or `co64` box; exactly boxSize() bytes.
    void write(std::vector<std::uint8_t>& out) const;

private:
    std::vector<std::uint64_t> source_;
    std::vector<std::uint64_t> shifted_;
    bool wide_ = false;
};

}  // namespace tavrelin::media
