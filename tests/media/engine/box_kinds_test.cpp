#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>

#include "box_bytes.h"
#include "platform/media/boxes/box_kinds.h"
#include "platform/media/boxes/box_reader.h"
#include "platform/media/header/moov_builder.h"

namespace tavrelin::media::test {
namespace {

// The table's own consistency: what a new row must not break.
TEST(BoxKinds, RowsAgreeWithEachOther) {
    std::set<std::pair<std::uint32_t, std::uint32_t>> places;
    for (const auto& kind : boxKinds()) {
        SCOPED_TRACE(kind.type.printable());
        EXPECT_TRUE(places.insert({kind.type.value(), kind.parent.value()}).second) << "a second row for one place";
        EXPECT_EQ(layoutOf(kind.type), kind.layout) << "rows of one type disagree on the layout";
        if (kind.output == BoxOutput::Drop) {
            EXPECT_NE(kind.parent, AnyParent) << "a Drop row applies only under its parent";
        }
        if (kind.oneOf != FourCC()) {
            // A group is named by its first member, which comes first in the table.
            const BoxKind* leader = boxKind(kind.oneOf, AnyParent);
            ASSERT_NE(leader, nullptr);
            EXPECT_EQ(leader->oneOf, kind.oneOf);
            EXPECT_LE(leader, &kind);
        }
        if (kind.opensFile) {
            EXPECT_EQ(kind.parent, TopLevel);
        }
    }
}

// The table drives the header build: every Rebuild row inside `moov` has a
// builder (moov_builder), every builder its Rebuild row, and the top-level
// Rebuild rows are the three boxes the layout writes.
TEST(BoxKinds, EveryRebuildRowHasItsBuilder) {
    const auto built = rebuiltBoxes();
    for (const auto& kind : boxKinds()) {
        if (kind.output != BoxOutput::Rebuild) continue;
        SCOPED_TRACE(kind.type.printable() + " in " + kind.parent.printable());
        if (kind.parent == TopLevel) {
            EXPECT_TRUE(kind.type == FourCC("ftyp") || kind.type == FourCC("moov") || kind.type == FourCC("mdat"));
            continue;
        }
        EXPECT_TRUE(std::ranges::any_of(built, [&](const RebuiltBox& b) {
            return b.type == kind.type && (kind.parent == AnyParent || b.parent == kind.parent);
        }));
    }
    for (const auto& b : built) {
        SCOPED_TRACE(b.type.printable() + " in " + b.parent.printable());
        EXPECT_TRUE(rebuiltIn(b.type, b.parent));
    }
}

struct Place {
    const char* type;
    FourCC parent;
    BoxLayout layout;
    bool dropped;
    bool belongs;
};

TEST(BoxKinds, AnswerForEachPlace) {
    const Place places[] = {
        // The containers the reader walks into; everything else is a leaf.
        {"udta", FourCC("moov"), BoxLayout::Container, false, false},
        {"meta", FourCC("udta"), BoxLayout::Meta, false, false},
        {"stsd", FourCC("stbl"), BoxLayout::Leaf, false, false},
        {"ilst", FourCC("meta"), BoxLayout::Leaf, false, false},
        {"mvex", FourCC("moov"), BoxLayout::Container, true, true},
        {"traf", FourCC("moof"), BoxLayout::Container, false, true},
        {"abcd", FourCC("moov"), BoxLayout::Leaf, false, false},
        // What the output leaves out depends on the place.
        {"free", TopLevel, BoxLayout::Leaf, true, true},
        {"free", FourCC("udta"), BoxLayout::Leaf, false, false},
        {"uuid", TopLevel, BoxLayout::Leaf, false, true},
        {"hdlr", FourCC("minf"), BoxLayout::Leaf, true, true},
        {"hdlr", FourCC("mdia"), BoxLayout::Leaf, false, true},
        {"clip", FourCC("trak"), BoxLayout::Leaf, true, true},
        {"ctab", FourCC("moov"), BoxLayout::Leaf, true, true},
        {"ctab", FourCC("trak"), BoxLayout::Leaf, false, false},
        // Boxes of a track fragment.
        {"trun", FourCC("traf"), BoxLayout::Leaf, false, true},
        {"sdtp", FourCC("traf"), BoxLayout::Leaf, false, true},
        {"tfhd", FourCC("moof"), BoxLayout::Leaf, false, false},
    };
    for (const auto& p : places) {
        SCOPED_TRACE(std::string(p.type) + " in " + p.parent.printable());
        const FourCC type(std::uint32_t(p.type[0]) << 24 | std::uint32_t(p.type[1]) << 16 |
                          std::uint32_t(p.type[2]) << 8 | std::uint32_t(p.type[3]));
        EXPECT_EQ(layoutOf(type), p.layout);
        EXPECT_EQ(droppedIn(type, p.parent), p.dropped);
        EXPECT_EQ(belongsIn(type, p.parent), p.belongs);
    }
}

TEST(BoxKinds, ColumnsOfTheSampleTable) {
    const auto in = [](const char (&type)[5]) {
        const BoxKind* kind = boxKind(FourCC(type), FourCC("stbl"));
        EXPECT_NE(kind, nullptr) << type;
        return kind ? *kind : BoxKind{};
    };
    EXPECT_EQ(in("stz2").oneOf, FourCC("stsz"));
    EXPECT_EQ(in("co64").oneOf, FourCC("stco"));
    EXPECT_TRUE(in("sdtp").replacedForFragments);
    EXPECT_TRUE(in("stts").replacedForFragments);
    EXPECT_FALSE(in("stsd").replacedForFragments);
    EXPECT_EQ(boxKind(FourCC("avcC"), FourCC("stbl")), nullptr);
    const BoxKind* trun = boxKind(FourCC("trun"), FourCC("traf"));
    ASSERT_NE(trun, nullptr);
    EXPECT_EQ(trun->maxPayload, 64ull << 20);
}

// The layout column as the reader walks real bytes: a container's children
// are read, a leaf's are not, and `meta` finds its children whichever
// layout it has.
TEST(BoxKinds, DriveTheReader) {
    const Bytes hdlr = box("hdlr", zeros(24));
    const Bytes file = box("moov", {box("udta", {box("meta", cat({u32(0), hdlr}))}),
                                    box("meta", {hdlr}),
                                    box("stsd", {box("avc1", zeros(8))})});
    MemoryByteSource source(file);
    auto tree = readBoxTree(source);
    ASSERT_TRUE(tree) << tree.failure().reason;
    const Box& moov = (*tree)[0];
    const Box* isoMeta = moov.child(FourCC("udta"))->child(FourCC("meta"));
    ASSERT_NE(isoMeta, nullptr);
    EXPECT_EQ(isoMeta->childOffset, 4u);
    ASSERT_EQ(isoMeta->children.size(), 1u);
    const Box* quickTimeMeta = moov.child(FourCC("meta"));
    EXPECT_EQ(quickTimeMeta->childOffset, 0u);
    ASSERT_EQ(quickTimeMeta->children.size(), 1u);
    EXPECT_TRUE(moov.child(FourCC("stsd"))->children.empty());
}

}  // namespace
}  // namespace tavrelin::media::test
