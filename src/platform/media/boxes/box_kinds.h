#pragma once

#include "platform/media/boxes/four_cc.h"

namespace tavrelin::media {

// How the reader walks into a box.
enum class BoxLayout {
    Leaf,           // payload parsed (if at all) by the code that handles the box
    Container,      // payload is a list of boxes
    FullContainer,  // version/flags, then a list of boxes
    Meta,           // `meta`: a full box in ISO files, a plain container in QuickTime
};

struct BoxKind {
    FourCC type;
    BoxLayout layout;
};

// The layout of a box type; Leaf for every type not in the table.
BoxLayout layoutOf(FourCC type);

}  // namespace tavrelin::media
