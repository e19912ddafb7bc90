/*
 * Copies each box of a list byte for byte into an OutBox; the walker leaves out QuickTime's zero
 * terminator, and only a damaged ending fails.
 */
#include "platform/media/boxes/box_list.h"

namespace tavrelin::media {

Result<std::vector<OutBox>> boxesWithoutTerminator(std::span<const std::uint8_t> list) {
    std::vector<OutBox> boxes;
    switch (walkBoxList(list, [&](const ListedBox& box) { boxes.push_back(OutBox::raw(box.bytes)); })) {
    case BoxListEnd::StrayBytes: return unreadable("a list of boxes ends in stray bytes");
    case BoxListEnd::Overrun: return unreadable("a box overruns its parent");
    default: return boxes;
    }
}

}  // namespace tavrelin::media
