/*
 * Tests the box reader, the box-list walker and the movie reader against byte strings built by
 * hand with the box_bytes.h helpers. The positive tests check parsed header sizes, child offsets
 * and child lists. Two parameterized suites feed malformed input and require a failure whose
 * reason contains an expected fragment. The movie cases wrap a small valid sample table (goodStsz,
 * goodStsc, goodStco) in trackWith or stblWith and swap in one faulty box at a time, so each case
 * breaks exactly one rule. The last test walks child lists that end in different ways and searches
 * them with containsBox.
 */
#include <gtest/gtest.h>

#include "box_bytes.h"
#include "platform/media/boxes/box_list.h"
#include "platform/media/boxes/box_reader.h"
#include "platform/media/source/movie.h"

namespace tavrelin::media::test {
namespace {

// Wraps an empty free box in `depth` udta boxes, so the result is depth + 1 boxes deep. For
// example, depth 2 gives udta(udta(free)). Used on both sides of MaxBoxDepth.
Bytes nested(int depth) {
    Bytes inner = box("free", Bytes{});
    for (int i = 0; i < depth; ++i) inner = box("udta", inner);
    return inner;
}

TEST(BoxReader, ReadsSizesOfEveryForm) {
    // One box for each size form. The free box has size field 1, so a 64-bit size of 24 follows
    // its type: 16 header bytes and 8 payload bytes. The mdat has size 0, so it runs to the end of
    // the file: 8 header bytes and 5 zeros make 13.
    const Bytes file = cat({
        box("ftyp", text("isomxxxx")),
        cat({u32(1), text("free"), u64(24), zeros(8)}),  // 64-bit size
        cat({u32(0), text("mdat"), zeros(5)}),           // size 0: to the end
    });
    MemoryByteSource source(file);
    auto tree = readBoxTree(source);
    ASSERT_TRUE(tree) << tree.failure().reason;
    ASSERT_EQ(tree->size(), 3u);
    // Size field 1 adds the 8-byte large size after the type, so the header is 16 bytes, not 8.
    EXPECT_EQ((*tree)[1].header.headerSize, 16u);
    EXPECT_EQ((*tree)[1].header.size, 24u);
    // Size 0 resolves to the bytes that remain in the file, here 8 + 5 = 13. That is also why
    // end() lands exactly on file.size().
    EXPECT_EQ((*tree)[2].header.size, 13u);
    EXPECT_EQ((*tree)[2].header.end(), file.size());
}

TEST(BoxReader, WalksContainersAndToleratesQuickTimeTerminator) {
    // The udta holds one item followed by a bare 32-bit zero. The reader must accept those four
    // trailing bytes without failing and without counting them as a child.
    const Bytes file = box("moov", {box("udta", {box("\251xyz", text("abc")), u32(0)})});
    MemoryByteSource source(file);
    auto tree = readBoxTree(source);
    ASSERT_TRUE(tree) << tree.failure().reason;
    const Box* udta = (*tree)[0].child(FourCC("udta"));
    ASSERT_NE(udta, nullptr);
    // Exactly one child proves the zero word was neither read as a box nor rejected as stray
    // bytes.
    ASSERT_EQ(udta->children.size(), 1u);
    EXPECT_EQ(udta->children[0].header.type, FourCC("\251xyz"));
}

TEST(BoxReader, TellsQuickTimeMetaFromIsoMeta) {
    const Bytes hdlr = box("hdlr", zeros(25));
    // The same hdlr comes first directly, then after a 4-byte zero word. Whichever form it finds,
    // the reader must start the children where hdlr actually begins.
    const Bytes file = cat({box("meta", {hdlr}), box("meta", {u32(0), hdlr})});
    MemoryByteSource source(file);
    auto tree = readBoxTree(source);
    ASSERT_TRUE(tree) << tree.failure().reason;
    // No version/flags word, so the children start at payload offset 0. The second meta's children
    // start after its 4 bytes.
    EXPECT_EQ((*tree)[0].childOffset, 0u);
    EXPECT_EQ((*tree)[1].childOffset, 4u);
    EXPECT_EQ((*tree)[1].children.at(0).header.type, FourCC("hdlr"));
}

// One rejection case. `reason` only needs to appear somewhere inside the failure text, so the
// wording around it may change freely.
struct BadInput {
    const char* name;
    Bytes bytes;
    const char* reason;  // expected part of the reason
};

class BoxReaderRejects : public ::testing::TestWithParam<BadInput> {};

// Every case must fail, and its reason must contain the fragment; on mismatch the full reason is
// printed.
TEST_P(BoxReaderRejects, WithAReason) {
    MemoryByteSource source(GetParam().bytes);
    auto tree = readBoxTree(source);
    ASSERT_FALSE(tree);
    EXPECT_NE(tree.failure().reason.find(GetParam().reason), std::string::npos) << tree.failure().reason;
}

// SizeBelowHeader declares 7 bytes, below the 8-byte header. SizePastEnd declares 100 bytes where
// 16 exist. LargeSizeBelowHeader declares 15, below the 16-byte large header. LargeSizeTruncated
// stops 4 bytes into the 64-bit size. HugeLargeSize declares 2^64 - 1. UuidWithoutItsId declares
// 12 bytes, too few for a header and the 16-byte uuid type. StrayBytes leaves 3 bytes, which
// cannot form a header. NestedTooDeeply builds MaxBoxDepth + 3 levels.
INSTANTIATE_TEST_SUITE_P(
    Table, BoxReaderRejects,
    ::testing::Values(
        BadInput{"TruncatedHeader", Bytes{0, 0, 0, 20, 'm', 'o'}, "truncated"},
        BadInput{"SizeBelowHeader", cat({u32(7), text("free")}), "invalid size"},
        BadInput{"SizePastEnd", cat({u32(100), text("moov"), zeros(8)}), "'moov' box at offset 0 is truncated"},
        BadInput{"ChildPastParent", box("moov", {cat({u32(64), text("trak"), zeros(8)})}), "'trak'"},
        BadInput{"LargeSizeBelowHeader", cat({u32(1), text("free"), u64(15)}), "invalid size"},
        BadInput{"LargeSizeTruncated", cat({u32(1), text("free"), u32(0)}), "truncated"},
        BadInput{"HugeLargeSize", cat({u32(1), text("moov"), u64(~0ull)}), "truncated"},
        BadInput{"UuidWithoutItsId", cat({u32(12), text("uuid"), zeros(4)}), "invalid size"},
        BadInput{"StrayBytesAtEndOfContainer", box("moov", {Bytes{1, 2, 3}}), "truncated"},
        BadInput{"NestedTooDeeply", nested(MaxBoxDepth + 2), "nested too deeply"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BoxReader, AcceptsNestingUpToTheLimit) {
    // Builds MaxBoxDepth levels counting the innermost free box. The reader must still accept this
    // depth, two levels short of the rejected case.
    const Bytes file = nested(MaxBoxDepth - 1);
    MemoryByteSource source(file);
    EXPECT_TRUE(readBoxTree(source));
}

TEST(BoxReader, StopsAtTheBoxBudget) {
    Bytes many;
    // Builds 100 empty 8-byte free boxes, against a budget of 10.
    for (int i = 0; i < 100; ++i) append(many, box("free", Bytes{}));
    MemoryByteSource source(many);
    std::size_t budget = 10;
    // Reads the whole byte range as one list, passing the budget as a variable. The read must fail
    // with the budget reason and not return a partial list.
    auto list = readBoxList(source, 0, many.size(), 0, budget);
    ASSERT_FALSE(list);
    EXPECT_NE(list.failure().reason.find("too many boxes"), std::string::npos);
}

// One movie rejection case, checked the same way as BadInput: the reason must contain the
// fragment.
struct BadMovie {
    const char* name;
    Bytes bytes;
    const char* reason;
};

class MovieReaderRejects : public ::testing::TestWithParam<BadMovie> {};

TEST_P(MovieReaderRejects, WithAReason) {
    MemoryByteSource source(GetParam().bytes);
    // Reads the whole movie, not just its box tree, so the failures below come from the movie's
    // own checks on the sample tables and descriptions.
    auto movie = readMovie(source);
    ASSERT_FALSE(movie);
    EXPECT_NE(movie.failure().reason.find(GetParam().reason), std::string::npos) << movie.failure().reason;
}

// A sample description of a kind that needs no configuration box, naming
// data reference `dataReference`.
Bytes plainEntry(const char* type = "tst1", std::uint16_t dataReference = 1) {
    // Six reserved zero bytes, then the 16-bit data reference index, then 78 zero bytes for the
    // rest of the entry.
    return box(type, cat({zeros(6), u16(dataReference), zeros(78)}));
}

// A version-0 stsd declaring one entry, followed by that entry.
Bytes stsdOf(const Bytes& entry) { return fullBox("stsd", 0, cat({u32(1), entry})); }

// Builds a moov holding an mvhd and one video trak. Its minf holds `dinf`, if any, and an stbl
// made of the four given boxes. Passing empty bytes for a box leaves it out, which is how
// NoSampleSizes drops stsz.
Bytes trackWith(const Bytes& stsd, const Bytes& stsz, const Bytes& stsc, const Bytes& stco, const Bytes& dinf = {}) {
    // Handler: a zero word, the type 'vide', then 13 zero bytes.
    const Bytes hdlr = fullBox("hdlr", 0, cat({u32(0), text("vide"), zeros(13)}));
    const Bytes stbl = box("stbl", {stsd, stsz, stsc, stco});
    return box("moov", {fullBox("mvhd", 0, zeros(96)),
                        box("trak", {box("mdia", {hdlr, box("minf", {dinf, stbl})})})});
}

Bytes stblWith(const Bytes& stsz, const Bytes& stsc, const Bytes& stco) {
    // The same track with the default plainEntry as its only sample description.
    return trackWith(stsdOf(plainEntry()), stsz, stsc, stco);
}

// One stsc entry: the run starts at chunk 1, holds 1 sample per chunk, and uses description 1.
const Bytes goodStsc = fullBox("stsc", 0, cat({u32(1), u32(1), u32(1), u32(1)}));
// A constant size of 0, so sizes are listed one by one: a count of 1, then one sample of 10 bytes.
const Bytes goodStsz = fullBox("stsz", 0, cat({u32(0), u32(1), u32(10)}));
// One chunk, at offset 0. With goodStsz and goodStsc this describes one 10-byte sample in one
// chunk, consistent in every count.
const Bytes goodStco = fullBox("stco", 0, cat({u32(1), u32(0)}));

// Several cases differ from the good track in one count. HugeSampleCount, HugeChunkCount and
// HugeStscCount declare counts with no entries behind them. StscAsksTooMuch puts 5 samples in a
// chunk of a 1-sample track. StscOutOfOrder has two runs that both start at chunk 1.
// StscNamesAMissingDescription uses description 2 of a one-entry stsd. MissingDataReference names
// reference 2 while dref holds one url entry. AvcWithoutItsConfiguration has an avc1 entry with no
// children.
INSTANTIATE_TEST_SUITE_P(
    Table, MovieReaderRejects,
    ::testing::Values(
        BadMovie{"NoMoov", box("mdat", zeros(10)), "no moov box"},
        BadMovie{"TextFile", text("not a movie\n"), "does not begin with a QuickTime box"},
        BadMovie{"TruncatedMoov", cat({u32(5000), text("moov"), zeros(100)}), "the 'moov' box is truncated"},
        BadMovie{"TwoMoovs", cat({box("moov", Bytes{}), box("moov", Bytes{})}), "more than one moov"},
        BadMovie{"CompressedMoov", box("moov", {box("cmov", zeros(8))}), "compressed"},
        BadMovie{"EmptyMvexNoTracks", box("moov", {fullBox("mvhd", 0, zeros(96)), box("mvex", Bytes{})}),
                 "no tracks"},
        BadMovie{"NoTracks", box("moov", {fullBox("mvhd", 0, zeros(96))}), "no tracks"},
        // An mdat grown into the next moof: the scan lands on its track fragment.
        BadMovie{"TrackFragmentAtTopLevel",
                 cat({stblWith(goodStsz, goodStsc, goodStco), box("mdat", zeros(10)),
                      box("traf", {fullBox("tfhd", 0, u32(1))})}),
                 "a movie fragment is damaged"},
        BadMovie{"TrackRunAtTopLevel", cat({stblWith(goodStsz, goodStsc, goodStco), fullBox("trun", 0, u32(0))}),
                 "a movie fragment is damaged"},
        BadMovie{"HugeSampleCount",
                 stblWith(fullBox("stsz", 0, cat({u32(0), u32(0x40000000)})), goodStsc, goodStco),
                 "declares more samples than it holds"},
        BadMovie{"HugeChunkCount", stblWith(goodStsz, goodStsc, fullBox("stco", 0, u32(0xFFFFFFFF))),
                 "declares more chunks than it holds"},
        BadMovie{"HugeStscCount", stblWith(goodStsz, fullBox("stsc", 0, u32(0x10000000)), goodStco),
                 "declares more entries than it holds"},
        BadMovie{"StscAsksTooMuch",
                 stblWith(goodStsz, fullBox("stsc", 0, cat({u32(1), u32(1), u32(5), u32(1)})), goodStco),
                 "more samples than the track has"},
        BadMovie{"StscOutOfOrder",
                 stblWith(goodStsz,
                          fullBox("stsc", 0, cat({u32(2), u32(1), u32(1), u32(1), u32(1), u32(1), u32(1)})),
                          fullBox("stco", 0, cat({u32(2), u32(0), u32(0)}))),
                 "out of order"},
        BadMovie{"NoSampleSizes", stblWith(Bytes{}, goodStsc, goodStco), "incomplete"},
        BadMovie{"TwoChunkOffsetTables", stblWith(goodStsz, goodStsc, cat({goodStco, goodStco})),
                 "holds more than one 'stco' or 'co64' box"},
        BadMovie{"TwoSampleSizeTables", stblWith(cat({goodStsz, goodStsz}), goodStsc, goodStco),
                 "holds more than one 'stsz' or 'stz2' box"},
        BadMovie{"EmptySampleDescription", trackWith(fullBox("stsd", 0, u32(0)), goodStsz, goodStsc, goodStco),
                 "sample description of track 1 is empty"},
        BadMovie{"StscNamesAMissingDescription",
                 stblWith(goodStsz, fullBox("stsc", 0, cat({u32(1), u32(1), u32(1), u32(2)})), goodStco),
                 "names a sample description that does not exist"},
        BadMovie{"MissingDataReference",
                 trackWith(stsdOf(plainEntry("tst1", 2)), goodStsz, goodStsc, goodStco,
                           box("dinf", {fullBox("dref", 0, cat({u32(1), fullBox("url ", 1, Bytes{})}))})),
                 "refers to a data reference the track does not have"},
        BadMovie{"AvcWithoutItsConfiguration", trackWith(stsdOf(plainEntry("avc1")), goodStsz, goodStsc, goodStco),
                 "'avc1' sample description of track 1 has no 'avcC' box"}),
    [](const auto& info) { return std::string(info.param.name); });

// The lists of child boxes the engine walks itself: how each may end, and
// what a search finds in it.
TEST(BoxList, EndsAndSearches) {
    const Bytes avcC = box("avcC", Bytes{1, 2, 3});
    const Bytes colr = box("colr", text("nclc"));
    // Each case gives the list bytes and whether a box whose type is all zero counts as a box or
    // ends the list. It also gives the expected way the walk ends and how many boxes the callback
    // sees. A lone trailing zero word, or a size-0 header followed only by zeros, counts as
    // Terminated. Non-zero bytes after the last box count as StrayBytes. A declared size of 99
    // past the list, or a size of 4 below the header, counts as Overrun, and only the boxes before
    // it are reported.
    const struct {
        const char* name;
        Bytes list;
        ZeroTypeBox zeroType;
        BoxListEnd end;
        std::size_t boxes;
    } cases[] = {
        {"empty", {}, ZeroTypeBox::IsABox, BoxListEnd::Complete, 0},
        {"two boxes", cat({avcC, colr}), ZeroTypeBox::IsABox, BoxListEnd::Complete, 2},
        {"a 32-bit zero", cat({avcC, zeros(4)}), ZeroTypeBox::IsABox, BoxListEnd::Terminated, 1},
        {"a size-0 header and zeros", cat({avcC, zeros(12)}), ZeroTypeBox::IsABox, BoxListEnd::Terminated, 1},
        {"stray bytes", cat({avcC, Bytes{0, 0, 1}}), ZeroTypeBox::IsABox, BoxListEnd::StrayBytes, 1},
        {"a size-0 header and more", cat({avcC, u32(0), text("colr")}), ZeroTypeBox::IsABox, BoxListEnd::StrayBytes, 1},
        {"a box past the list", cat({colr, u32(99), text("avcC"), zeros(4)}), ZeroTypeBox::IsABox, BoxListEnd::Overrun, 1},
        {"a size below the header", cat({u32(4), text("avcC")}), ZeroTypeBox::IsABox, BoxListEnd::Overrun, 0},
        {"a terminator box listed", cat({avcC, u32(8), zeros(4)}), ZeroTypeBox::IsABox, BoxListEnd::Complete, 2},
        {"a terminator box ending it", cat({avcC, u32(8), zeros(4), zeros(4)}), ZeroTypeBox::EndsTheList,
         BoxListEnd::Terminated, 1},
        {"a terminator box and more", cat({u32(8), zeros(4), colr}), ZeroTypeBox::EndsTheList, BoxListEnd::StrayBytes, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t boxes = 0;
        // A box is counted only when its bytes are its payload plus an 8-byte header. The count
        // therefore also checks that each listed box's payload excludes the header.
        EXPECT_EQ(walkBoxList(c.list, [&](const ListedBox& b) { boxes += b.bytes.size() == b.payload.size() + 8; },
                              c.zeroType),
                  c.end);
        EXPECT_EQ(boxes, c.boxes);
    }
    // Finds avcC when it follows another box in the list.
    EXPECT_TRUE(containsBox(cat({colr, avcC}), FourCC("avcC")));
    // The avcC declares 99 bytes where only 12 follow, so the search must not report it.
    EXPECT_FALSE(containsBox(cat({colr, u32(99), text("avcC"), zeros(4)}), FourCC("avcC")))
        << "a box that does not fit its list is not there";
    // A declared size of 4 is below the header, so this avcC is not found either.
    EXPECT_FALSE(containsBox(cat({u32(4), text("avcC")}), FourCC("avcC")));
}

}  // namespace
}  // namespace tavrelin::media::test
