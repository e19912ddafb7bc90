/*
 * Drops the zero padding that ends box lists from boxes carried into the output.
 * boxesWithoutTerminator splits a flat list into raw boxes and stops at trailing zeros. carriedBox
 * copies a parsed box whole unless it, or a container inside it, is padded. In that case it
 * rebuilds the box from its fields and carried children, so the padding is never written.
 */
#include "platform/media/child_lists.h"

#include "platform/media/box_kinds.h"
#include "platform/media/byte_cursor.h"
#include "platform/media/export_session.h"

namespace tavrelin::media {
namespace {

bool allZero(std::span<const std::uint8_t> bytes) {
    for (auto b : bytes)
        if (b != 0) return false;
    return true;
}

// Whether the child list of `box` (as the box reader walked it) stops short of
// the box's end, or a container inside it does. The reader accepts nothing
// but zero bytes there.
bool endsWithTerminator(const Box& box) {
    // Children start after the box's own fields. For example, a payload of 100, fields of 8 and
    // children of 40 and 48 leave 4 bytes unused, so the box counts as padded.
    std::uint64_t used = box.childOffset;
    for (const auto& child : box.children) {
        used += child.header.size;
        if (endsWithTerminator(child)) return true;
    }
    return layoutOf(box.header.type) != BoxLayout::Leaf && used < box.header.payloadSize();
}

}  // namespace

Result<std::vector<OutBox>> boxesWithoutTerminator(std::span<const std::uint8_t> list) {
    std::vector<OutBox> boxes;
    ByteCursor c(list);
    while (c.remaining() > 0) {
        const auto rest = list.subspan(c.position());
        // A remainder shorter than a header, or one whose size field is zero, is accepted only as
        // all-zero padding, which ends the list.
        if (rest.size() < 8 || (rest[0] | rest[1] | rest[2] | rest[3]) == 0) {
            if (allZero(rest)) break;
            return Failure{MediaErrorUnreadable, "a list of boxes ends in stray bytes"};
        }
        const std::uint32_t size = ByteCursor(rest).u32();
        if (size < 8 || size > rest.size()) return Failure{MediaErrorUnreadable, "a box overruns its parent"};
        boxes.push_back(OutBox::raw(c.bytes(size)));
    }
    return boxes;
}

OutBox carriedBox(const Movie& movie, const Box& box) {
    if (!endsWithTerminator(box)) return OutBox::raw(movie.bytesOf(box));
    const auto payload = movie.payloadOf(box);
    std::vector<std::uint8_t> fields(payload.begin(), payload.begin() + box.childOffset);
    std::vector<OutBox> children;
    for (const auto& child : box.children) children.push_back(carriedBox(movie, child));
    return OutBox::built(box.header.type, std::move(fields), std::move(children));
}

}  // namespace tavrelin::media
