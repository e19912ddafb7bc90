#pragma once

#include <cstdint>
#include <span>

#include "platform/media/boxes/four_cc.h"

namespace tavrelin::media {

// How the reader walks into a box.
enum class BoxLayout {
    Leaf,           // payload parsed (if at all) by the code that handles the box
    Container,      // payload is a list of boxes
    FullContainer,  // version/flags, then a list of boxes
    Meta,           // `meta`: a full box in ISO files, a plain container in QuickTime
};

// What the output does with a box where its row applies.
enum class BoxOutput {
    Copy,     // byte for byte (a container is rebuilt only to drop QuickTime's terminator)
    Rebuild,  // made anew by the stage that owns it (the row's note names it)
    Drop,     // left out; only under the row's parent (a row without one does not build)
};

// Where a row applies: under a parent of that type, at the top level of the
// file, or wherever the type stands. Neither is a box type.
inline constexpr FourCC TopLevel{1u};
inline constexpr FourCC AnyParent{};

// One row of the table of box kinds (box_kinds.cpp): every rule the engine
// keeps about a box type. A type has one row, or one per parent where its
// rules differ with the place (`hdlr` is rebuilt in `mdia` and dropped in
// `minf`); rows of one type share their layout.
struct BoxKind {
    FourCC type;
    FourCC parent = AnyParent;
    BoxLayout layout = BoxLayout::Leaf;
    BoxOutput output = BoxOutput::Copy;
    // A sample-table box that describes no sample of a fragmented movie: its
    // tables are rebuilt from the fragments, or it is dropped.
    bool replacedForFragments = false;
    // A sample table holds at most one box of each group: the group's first
    // type names it (`stsz` for `stsz` and `stz2`). FourCC(): no limit.
    FourCC oneOf{};
    // A file may begin with it (a movie file that does not is no movie).
    bool opensFile = false;
    // Largest payload read into memory (0: bounded by its parent only).
    std::uint64_t maxPayload = 0;
};

// Every row, in the table's order.
std::span<const BoxKind> boxKinds();

// The layout of a box type; Leaf for every type not in the table.
BoxLayout layoutOf(FourCC type);

// The row for `type` under `parent` (TopLevel for the file), else its
// AnyParent row, else null: an unknown box, copied as it is.
const BoxKind* boxKind(FourCC type, FourCC parent);

// Whether the output leaves a box of that type out of `parent`.
bool droppedIn(FourCC type, FourCC parent);

// Whether the output makes a box of that type in `parent` anew (its row
// there, or its row for any parent, says Rebuild).
bool rebuiltIn(FourCC type, FourCC parent);

// Whether the table places a box of that type under `parent` (a row for
// exactly that parent).
bool belongsIn(FourCC type, FourCC parent);

}  // namespace tavrelin::media
