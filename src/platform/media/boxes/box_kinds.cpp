#include "platform/media/boxes/box_kinds.h"

#include <array>

namespace tavrelin::media {
namespace {

// The boxes the reader descends into. Everything else is a leaf: read by the
// code that rewrites it, or carried through as a byte range.
constexpr std::array<BoxKind, 18> Kinds{{
    {FourCC("moov"), BoxLayout::Container},
    {FourCC("trak"), BoxLayout::Container},
    {FourCC("edts"), BoxLayout::Container},
    {FourCC("mdia"), BoxLayout::Container},
    {FourCC("minf"), BoxLayout::Container},
    {FourCC("dinf"), BoxLayout::Container},
    {FourCC("stbl"), BoxLayout::Container},
    // QuickTime may end a user-data list with a 32-bit zero instead of a box;
    // the reader accepts up to seven trailing zero bytes in any container.
    {FourCC("udta"), BoxLayout::Container},
    {FourCC("tref"), BoxLayout::Container},
    // Base media header of text, timecode and timed-metadata tracks.
    {FourCC("gmhd"), BoxLayout::Container},
    // Track aperture modes (clef/prof/enof) of QuickTime video tracks.
    {FourCC("tapt"), BoxLayout::Container},
    // Fragmented movies: the defaults of `trex`, and the movie fragments
    // whose runs become the output's sample tables.
    {FourCC("mvex"), BoxLayout::Container},
    {FourCC("moof"), BoxLayout::Container},
    {FourCC("traf"), BoxLayout::Container},
    // QuickTime's movie-level `meta` (keys + ilst, handler mdta) has no
    // version/flags, while ISO's (and iTunes' udta/meta) does: decided per box
    // by where its `hdlr` child starts.
    {FourCC("meta"), BoxLayout::Meta},
    {FourCC("ilst"), BoxLayout::Leaf},
    // Sample descriptions, data references and `wave` are parsed by their own
    // code (sample entries have fixed fields before their child boxes).
    {FourCC("stsd"), BoxLayout::Leaf},
    {FourCC("dref"), BoxLayout::Leaf},
}};

}  // namespace

BoxLayout layoutOf(FourCC type) {
    for (const auto& kind : Kinds)
        if (kind.type == type) return kind.layout;
    return BoxLayout::Leaf;
}

}  // namespace tavrelin::media
