#include "platform/media/header/carried_box.h"

#include "platform/media/boxes/box_kinds.h"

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

OutBox carriedBox(const Movie& movie, const Box& box) {
    if (!endsWithTerminator(box)) return OutBox::raw(movie.bytesOf(box));
    const auto payload = movie.payloadOf(box);
    std::vector<std::uint8_t> fields(payload.begin(), payload.begin() + box.childOffset);
    std::vector<OutBox> children;
    for (const auto& child : box.children) children.push_back(carriedBox(movie, child));
    return OutBox::built(box.header.type, std::move(fields), std::move(children));
}

}  // namespace tavrelin::media
