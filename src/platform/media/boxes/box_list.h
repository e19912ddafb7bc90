#pragma once

#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "platform/media/boxes/byte_cursor.h"
#include "platform/media/boxes/four_cc.h"
#include "platform/media/boxes/out_box.h"
#include "platform/media/io/result.h"

namespace tavrelin::media {

// The one walker over lists of child boxes that the engine parses itself
// (the extensions of a sample entry, `wave`, the items of an `ilst`, the
// boxes a carried container is rebuilt from). The box reader (box_reader.h)
// walks the tree of `moov`; these lists are payloads it leaves as leaves.

// True when every byte is zero (and for no bytes at all).
inline bool onlyZeroBytes(std::span<const std::uint8_t> bytes) {
    for (auto b : bytes)
        if (b != 0) return false;
    return true;
}

// One box of a list.
struct ListedBox {
    FourCC type;
    std::span<const std::uint8_t> bytes;    // the whole box, header included
    std::span<const std::uint8_t> payload;  // after the 8-byte header
};

// How a walk of a list ended.
enum class BoxListEnd {
    Complete,     // the boxes fill the list exactly
    Terminated,   // QuickTime's terminator closed it: trailing zero bytes (too few
                  // for a header, or a size-0 header followed by nothing but zeros)
    Stopped,      // the visitor asked to stop
    StrayBytes,   // trailing bytes that are neither a box nor zeros
    Overrun,      // a box declares a size below its header or past the list
};
inline bool isDamaged(BoxListEnd end) { return end == BoxListEnd::StrayBytes || end == BoxListEnd::Overrun; }

// What a box of type 0 with a valid size is. QuickTime's sound descriptions
// close `wave` (and may close the entry) with such a box, 8 bytes long.
enum class ZeroTypeBox {
    IsABox,       // visited like any other box
    EndsTheList,  // a terminator: nothing but zero bytes may follow it
};

// Calls `visit(const ListedBox&)` for each box of `list`, in order, never
// reading outside it. A visitor that returns bool stops the walk with false.
// Boxes with a 64-bit size (size field 1) are not expected in these lists
// and count as an overrun.
template <class Visit>
BoxListEnd walkBoxList(std::span<const std::uint8_t> list, Visit&& visit,
                       ZeroTypeBox zeroType = ZeroTypeBox::IsABox) {
    std::size_t at = 0;
    while (at < list.size()) {
        const auto rest = list.subspan(at);
        ByteCursor c(rest);
        const std::uint32_t size = c.u32();
        const FourCC type(c.u32());
        if (c.failed() || size == 0) return onlyZeroBytes(rest) ? BoxListEnd::Terminated : BoxListEnd::StrayBytes;
        if (size < 8 || size > rest.size()) return BoxListEnd::Overrun;
        at += size;
        if (type == FourCC(0u) && zeroType == ZeroTypeBox::EndsTheList)
            return onlyZeroBytes(list.subspan(at)) ? BoxListEnd::Terminated : BoxListEnd::StrayBytes;
        const ListedBox box{type, rest.first(size), rest.subspan(8, size - 8)};
        if constexpr (std::is_same_v<std::invoke_result_t<Visit&, const ListedBox&>, bool>) {
            if (!visit(box)) return BoxListEnd::Stopped;
        } else {
            visit(box);
        }
    }
    return BoxListEnd::Complete;
}

// True when a box of that type is among the boxes of `list` (and lies
// whole inside it).
inline bool containsBox(std::span<const std::uint8_t> list, FourCC type) {
    return walkBoxList(list, [&](const ListedBox& box) { return box.type != type; }) == BoxListEnd::Stopped;
}

// QuickTime may end a list of child boxes with a 32-bit zero (every Apple
// H.264 sample description does; user data may). It is not a box: readers
// that walk boxes strictly take it for one that runs to the end of the file
// and lose the rest of the movie. The boxes of `list`, each byte for byte,
// without such a terminator: trailing bytes that are all zero and fewer than
// a box header, or a size-0 header followed by nothing but zeros. Fails when
// the list is not a run of boxes.
Result<std::vector<OutBox>> boxesWithoutTerminator(std::span<const std::uint8_t> list);

}  // namespace tavrelin::media
