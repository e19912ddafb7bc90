#include "platform/media/boxes/box_kinds.h"

namespace tavrelin::media {
namespace {

using L = BoxLayout;
using O = BoxOutput;

constexpr FourCC moov{"moov"}, trak{"trak"}, mdia{"mdia"}, minf{"minf"}, moof{"moof"}, traf{"traf"};

// Every box type the engine has a rule for; any other box is a leaf,
// copied as it is. A type's layout is taken from its first row.
constexpr BoxKind Kinds[] = {
    // The top level of the file.
    {.type = FourCC("ftyp"), .parent = TopLevel, .output = O::Rebuild, .opensFile = true},  // MP4 brands (layout)
    {.type = FourCC("moov"), .parent = TopLevel, .layout = L::Container, .output = O::Rebuild, .opensFile = true},
    // One output `mdat` holds the spans of the source's that hold samples.
    {.type = FourCC("mdat"), .parent = TopLevel, .output = O::Rebuild, .opensFile = true},
    // QuickTime's `wide` placeholder, free space and the preview `pnot` with
    // the `PICT` it names carry nothing for an MP4 reader.
    {.type = FourCC("wide"), .parent = TopLevel, .output = O::Drop, .opensFile = true},
    {.type = FourCC("free"), .parent = TopLevel, .output = O::Drop, .opensFile = true},
    {.type = FourCC("skip"), .parent = TopLevel, .output = O::Drop, .opensFile = true},
    {.type = FourCC("pnot"), .parent = TopLevel, .output = O::Drop, .opensFile = true},
    {.type = FourCC("PICT"), .parent = TopLevel, .output = O::Drop},
    {.type = FourCC("uuid"), .parent = TopLevel, .opensFile = true},
    {.type = FourCC("junk"), .parent = TopLevel, .opensFile = true},
    // A fragmented source's fragments with their segment type, index,
    // random-access table and reference times: the output's own sample
    // tables describe their samples.
    {.type = FourCC("moof"), .parent = TopLevel, .layout = L::Container, .output = O::Drop},
    {.type = FourCC("styp"), .parent = TopLevel, .output = O::Drop},
    {.type = FourCC("sidx"), .parent = TopLevel, .output = O::Drop},
    {.type = FourCC("ssix"), .parent = TopLevel, .output = O::Drop},
    {.type = FourCC("mfra"), .parent = TopLevel, .output = O::Drop},
    {.type = FourCC("prft"), .parent = TopLevel, .output = O::Drop},

    // The movie. A fragmented source's `mvhd` gets its duration anew
    // (fragmented_moov); the first `udta` and the `meta` of handler `mdta`
    // are written back from the metadata items, a second `udta` is copied.
    {.type = FourCC("mvhd"), .parent = moov},
    {.type = FourCC("trak"), .layout = L::Container, .output = O::Rebuild},
    // QuickTime may end a user-data list with a 32-bit zero instead of a box;
    // the reader accepts up to seven trailing zero bytes in any container.
    {.type = FourCC("udta"), .layout = L::Container, .output = O::Rebuild},
    // QuickTime's movie-level `meta` (keys + ilst, handler mdta) has no
    // version/flags, while ISO's (and iTunes' udta/meta) does: decided per box
    // by where its `hdlr` child starts.
    {.type = FourCC("meta"), .layout = L::Meta, .output = O::Rebuild},
    {.type = FourCC("ilst")},  // items parsed by the metadata codec
    {.type = FourCC("ctab"), .parent = moov, .output = O::Drop},  // QuickTime colour table
    // Announces fragments: the output has none, and readers that see it go
    // looking for them. Its `trex` defaults are read for the fragments.
    {.type = FourCC("mvex"), .parent = moov, .layout = L::Container, .output = O::Drop},

    // A track. A fragmented source's `tkhd` and `edts` are made anew.
    {.type = FourCC("tkhd"), .parent = trak},
    {.type = FourCC("edts"), .layout = L::Container},
    {.type = FourCC("elst")},
    {.type = FourCC("tref"), .layout = L::Container},
    // Track aperture modes (clef/prof/enof) of QuickTime video tracks.
    {.type = FourCC("tapt"), .layout = L::Container},
    // QuickTime-only compositing and loading hints: no MP4 reader uses them.
    {.type = FourCC("load"), .parent = trak, .output = O::Drop},
    {.type = FourCC("imap"), .parent = trak, .output = O::Drop},
    {.type = FourCC("clip"), .parent = trak, .output = O::Drop},
    {.type = FourCC("matt"), .parent = trak, .output = O::Drop},
    {.type = FourCC("kmat"), .parent = trak, .output = O::Drop},
    {.type = FourCC("mdia"), .layout = L::Container, .output = O::Rebuild},
    {.type = FourCC("mdhd"), .parent = mdia, .output = O::Rebuild},  // language made ISO 639-2
    {.type = FourCC("hdlr"), .parent = mdia, .output = O::Rebuild},  // name made a C string
    {.type = FourCC("hdlr"), .parent = minf, .output = O::Drop},     // QuickTime's data handler
    {.type = FourCC("minf"), .layout = L::Container, .output = O::Rebuild},
    {.type = FourCC("dinf"), .layout = L::Container, .output = O::Rebuild},
    // Data references are parsed by their own code: each becomes `url ` of
    // this file, or the movie is refused.
    {.type = FourCC("dref"), .output = O::Rebuild},
    // Base media header of text, timecode and timed-metadata tracks.
    {.type = FourCC("gmhd"), .layout = L::Container},

    // The sample table. Sample descriptions are parsed by their own code
    // (entries have fixed fields before their child boxes). Readers that pick
    // different ones of two tables of a kind would disagree on where the
    // samples are, and the writer rewrites exactly one offset table. Tables
    // copied as they are are still read whole by their typed readers
    // (source/table_readers.h), which own their entry sizes.
    {.type = FourCC("stbl"), .layout = L::Container, .output = O::Rebuild},
    {.type = FourCC("stsd"), .output = O::Rebuild, .oneOf = FourCC("stsd")},
    {.type = FourCC("stts"), .replacedForFragments = true},
    {.type = FourCC("ctts"), .replacedForFragments = true},
    {.type = FourCC("stss"), .replacedForFragments = true},
    {.type = FourCC("stps"), .replacedForFragments = true},
    {.type = FourCC("stsz"), .replacedForFragments = true, .oneOf = FourCC("stsz")},
    {.type = FourCC("stz2"), .replacedForFragments = true, .oneOf = FourCC("stsz")},
    {.type = FourCC("stsc"), .replacedForFragments = true, .oneOf = FourCC("stsc")},
    {.type = FourCC("stco"), .output = O::Rebuild, .replacedForFragments = true, .oneOf = FourCC("stco")},
    {.type = FourCC("co64"), .output = O::Rebuild, .replacedForFragments = true, .oneOf = FourCC("stco")},
    // Boxes with one entry per sample or per chunk, which an empty table in
    // a fragmented source's `moov` leaves meaningless.
    {.type = FourCC("sdtp"), .replacedForFragments = true},
    {.type = FourCC("cslg"), .replacedForFragments = true},
    {.type = FourCC("sbgp"), .replacedForFragments = true},
    {.type = FourCC("subs"), .replacedForFragments = true},
    {.type = FourCC("saiz"), .replacedForFragments = true},
    {.type = FourCC("saio"), .replacedForFragments = true},
    {.type = FourCC("stsh"), .replacedForFragments = true},
    {.type = FourCC("padb"), .replacedForFragments = true},

    // Movie fragments, whose runs become the output's sample tables. A box
    // of a track fragment right in a `moof` is one that a damaged size let
    // out of its `traf`. No valid track run comes near 64 MiB: 4 M samples
    // with every field present.
    {.type = FourCC("traf"), .parent = moof, .layout = L::Container},
    {.type = FourCC("tfhd"), .parent = traf, .maxPayload = 64},
    {.type = FourCC("tfdt"), .parent = traf, .maxPayload = 64},
    {.type = FourCC("trun"), .parent = traf, .maxPayload = 64ull << 20},
    {.type = FourCC("sdtp"), .parent = traf},
    {.type = FourCC("sbgp"), .parent = traf},
    {.type = FourCC("saiz"), .parent = traf},
    {.type = FourCC("saio"), .parent = traf},
    {.type = FourCC("senc"), .parent = traf},
};

// A Drop row applies under its parent only (droppedIn): one without a
// parent would drop nothing, so it is refused here rather than ignored.
constexpr bool everyDropRowHasAParent() {
    for (const auto& kind : Kinds)
        if (kind.output == O::Drop && kind.parent == AnyParent) return false;
    return true;
}
static_assert(everyDropRowHasAParent(), "a Drop row of the box kinds needs its parent");

}  // namespace

std::span<const BoxKind> boxKinds() { return Kinds; }

BoxLayout layoutOf(FourCC type) {
    for (const auto& kind : Kinds)
        if (kind.type == type) return kind.layout;
    return BoxLayout::Leaf;
}

const BoxKind* boxKind(FourCC type, FourCC parent) {
    const BoxKind* anywhere = nullptr;
    for (const auto& kind : Kinds) {
        if (kind.type != type) continue;
        if (kind.parent == parent) return &kind;
        if (kind.parent == AnyParent && !anywhere) anywhere = &kind;
    }
    return anywhere;
}

bool droppedIn(FourCC type, FourCC parent) {
    const BoxKind* kind = boxKind(type, parent);
    return kind && kind->output == BoxOutput::Drop && kind->parent == parent;
}

bool rebuiltIn(FourCC type, FourCC parent) {
    const BoxKind* kind = boxKind(type, parent);
    return kind && kind->output == BoxOutput::Rebuild;
}

bool belongsIn(FourCC type, FourCC parent) {
    const BoxKind* kind = boxKind(type, parent);
    return kind && kind->parent == parent;
}

}  // namespace tavrelin::media
