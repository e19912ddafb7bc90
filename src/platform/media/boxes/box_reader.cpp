/*
 * Reads the box tree of a source. readBoxTree starts readBoxList over the whole source.
 * readBoxList reads each header, walks into every type whose layout is not Leaf, and recurses with
 * a depth count and one shared box budget. readBoxHeader wraps readBoxHeaderUnbounded, which
 * decodes the 0, 32-bit and 64-bit size forms and the uuid extension, and adds the check that the
 * declared box fits its parent. Every failure comes back as a Result that names the box and its
 * offset.
 */
#include "platform/media/boxes/box_reader.h"

#include <array>
#include <string>

#include "platform/media/boxes/box_kinds.h"

namespace tavrelin::media {
namespace {

std::string at(std::uint64_t offset) { return "at offset " + std::to_string(offset); }

// The list of a container may end in up to seven zero bytes (QuickTime ends
// some user-data lists with a 32-bit 0).
Result<bool> onlyZeros(const ByteSource& source, std::uint64_t offset, std::uint64_t end) {
    // The only caller passes fewer than 8 bytes, so the tail fits this array; one non-zero byte
    // makes the list damaged rather than terminated.
    std::array<std::uint8_t, 8> tail{};
    auto read = source.read(offset, std::span(tail).first(std::size_t(end - offset)));
    if (!read) return read.failure();
    for (std::size_t i = 0; i < end - offset; ++i)
        if (tail[i] != 0) return false;
    return true;
}

// The number of bytes before the children of a `meta` box: 0 when its first
// child starts right after the header (QuickTime), 4 when a version/flags
// field comes first (ISO, iTunes).
Result<std::uint32_t> metaChildOffset(const ByteSource& source, const BoxHeader& header) {
    // A payload too short for a first child's header cannot be probed: 4 to 11 bytes count as
    // version/flags, fewer as no prefix, and the caller then checks that the offset fits the
    // payload.
    if (header.payloadSize() < 12) return std::uint32_t(header.payloadSize() >= 4 ? 4 : 0);
    std::array<std::uint8_t, 12> head{};
    auto read = source.read(header.payloadOffset(), head);
    if (!read) return read.failure();
    // Bytes 4 to 7 are the type of a child starting right at the payload; if they read hdlr, the
    // children start there.
    const bool hdlrFirst = head[4] == 'h' && head[5] == 'd' && head[6] == 'l' && head[7] == 'r';
    return std::uint32_t(hdlrFirst ? 0 : 4);
}

}  // namespace

const Box* Box::child(FourCC type) const {
    for (const auto& c : children)
        if (c.header.type == type) return &c;
    return nullptr;
}

Result<BoxHeader> readBoxHeaderUnbounded(const ByteSource& source, std::uint64_t offset, std::uint64_t end) {
    if (end > source.size() || offset > end || end - offset < 8)
        return unreadable("a box header " + at(offset) + " is truncated");
    // Room for the 8-byte header and, when the size field is 1, the 64-bit size that follows it.
    std::array<std::uint8_t, 16> head{};
    if (auto read = source.read(offset, std::span(head).first(8)); !read) return read.failure();
    BoxHeader header;
    const std::uint32_t size32 =
        std::uint32_t(head[0]) << 24 | std::uint32_t(head[1]) << 16 | std::uint32_t(head[2]) << 8 | head[3];
    header.type = FourCC(std::uint32_t(head[4]) << 24 | std::uint32_t(head[5]) << 16 | std::uint32_t(head[6]) << 8 |
                         head[7]);
    header.offset = offset;
    header.headerSize = 8;
    const std::string name = "the '" + header.type.printable() + "' box " + at(offset);
    // Size field 1 means the real size is the next 8 bytes, which must cover at least the 16-byte
    // header.
    if (size32 == 1) {
        if (end - offset < 16) return unreadable(name + " is truncated");
        if (auto read = source.read(offset + 8, std::span(head).subspan(8, 8)); !read) return read.failure();
        std::uint64_t size64 = 0;
        for (int i = 8; i < 16; ++i) size64 = size64 << 8 | head[std::size_t(i)];
        if (size64 < 16) return unreadable(name + " has an invalid size");
        header.size = size64;
        header.headerSize = 16;
    } else if (size32 == 0) {
        // Size 0 runs to `end`, the end of the enclosing list or of the source.
        header.size = end - offset;
    } else {
        if (size32 < 8) return unreadable(name + " has an invalid size");
        header.size = size32;
    }
    // A uuid box has a 16-byte user type after the size fields, so its header is 24 bytes, or 32
    // with a 64-bit size; the declared size must cover it.
    if (header.type == FourCC("uuid")) {
        header.headerSize += 16;
        if (header.size < header.headerSize) return unreadable(name + " has an invalid size");
        if (end - offset < header.headerSize) return unreadable(name + " is truncated");
    }
    return header;
}

Result<BoxHeader> readBoxHeader(const ByteSource& source, std::uint64_t offset, std::uint64_t end) {
    auto header = readBoxHeaderUnbounded(source, offset, end);
    if (!header) return header;
    // The unbounded reader bounds only the header; here the whole declared box must also end
    // within its parent.
    if (header->size > end - offset)
        return unreadable("the '" + header->type.printable() + "' box " + at(offset) + " is truncated");
    return header;
}

Result<std::vector<Box>> readBoxList(const ByteSource& source, std::uint64_t begin, std::uint64_t end, int depth,
                                     std::size_t& budget) {
    if (depth > MaxBoxDepth) return unreadable("boxes are nested too deeply " + at(begin));
    std::vector<Box> boxes;
    std::uint64_t offset = begin;
    while (offset < end) {
        // Fewer than 8 bytes cannot hold a header: all zeros end the list as QuickTime's
        // terminator, anything else is reported as truncation.
        if (end - offset < 8) {
            auto zeros = onlyZeros(source, offset, end);
            if (!zeros) return zeros.failure();
            if (*zeros) break;
            return unreadable("a box header " + at(offset) + " is truncated");
        }
        // The budget is taken before every box at every depth, so one walk reads at most
        // MaxBoxCount boxes however they are nested.
        if (budget == 0) return unreadable("the file holds too many boxes");
        --budget;
        auto header = readBoxHeader(source, offset, end);
        if (!header) return header.failure();
        Box box{*header, 0, {}};
        const BoxLayout layout = layoutOf(header->type);
        if (layout != BoxLayout::Leaf) {
            if (layout == BoxLayout::FullContainer) box.childOffset = 4;
            if (layout == BoxLayout::Meta) {
                auto childOffset = metaChildOffset(source, *header);
                if (!childOffset) return childOffset.failure();
                box.childOffset = *childOffset;
            }
            // A payload shorter than its version/flags prefix would put the children past the end
            // of the box.
            if (box.childOffset > header->payloadSize())
                return unreadable("the '" + header->type.printable() + "' box " + at(offset) + " is truncated");
            auto children =
                readBoxList(source, header->payloadOffset() + box.childOffset, header->end(), depth + 1, budget);
            if (!children) return children.failure();
            box.children = std::move(*children);
        }
        boxes.push_back(std::move(box));
        // The next sibling starts where this box ends; a size-0 box reaches `end` and closes the
        // list.
        offset = header->end();
    }
    return boxes;
}

Result<std::vector<Box>> readBoxTree(const ByteSource& source) {
    // The top level spans the whole source, with a fresh budget and depth 0.
    std::size_t budget = MaxBoxCount;
    return readBoxList(source, 0, source.size(), 0, budget);
}

Result<std::vector<std::uint8_t>> readPayload(const ByteSource& source, const BoxHeader& header) {
    // The box must lie inside the source before payloadSize bytes are allocated and read.
    if (header.end() > source.size()) return unreadable("the '" + header.type.printable() + "' box is truncated");
    std::vector<std::uint8_t> bytes(std::size_t(header.payloadSize()));
    if (auto read = source.read(header.payloadOffset(), bytes); !read) return read.failure();
    return bytes;
}

}  // namespace tavrelin::media
