#include "platform/media/header/child_lists.h"

#include "platform/media/boxes/box_kinds.h"
#include "platform/media/boxes/box_list.h"

namespace tavrelin::media {
namespace {

// Whether the child list of `box` (as the box reader walked it) stops short of
// the box's end, or a container inside it does. The reader accepts nothing
// but zero bytes there.
bool endsWithTerminator(const Box& box) {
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
    switch (walkBoxList(list, [&](const ListedBox& box) { boxes.push_back(OutBox::raw(box.bytes)); })) {
    case BoxListEnd::StrayBytes: return unreadable("a list of boxes ends in stray bytes");
    case BoxListEnd::Overrun: return unreadable("a box overruns its parent");
    default: return boxes;
    }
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
