/*
 * Checks how metadata boxes are read and written: movies are built byte by byte with a `meta` box
 * in one of three places, read back with readMovie, and then passed to readMetadata or
 * buildMetadataBoxes. Damaged `keys` or `ilst` boxes leave the movie readable, but readMetadata
 * must fail with an exact reason. Oddities other readers skip only reduce the item count. The
 * writing tests compare the output bytes of buildMetadataBoxes with boxes written out by hand,
 * check that a set cancel flag stops the build, and check that a `uuid` child of `udta` survives a
 * read and write unchanged.
 */
#include <gtest/gtest.h>

#include "box_bytes.h"
#include "platform/media/export_session.h"
#include "platform/media/source/metadata_codec.h"
#include "quicktime_movie.h"

namespace tavrelin::media::test {
namespace {

// A handler of type `mdta`: four zero bytes, the type, twelve zero bytes and a single zero byte as
// an empty name, 21 bytes in all.
const Bytes kMdtaHandler = fullBox("hdlr", 0, cat({u32(0), text("mdta"), zeros(12), Bytes{0}}));
// One key whose entry size is 12: four bytes of size, four of namespace (`mdta`) and the four
// letters `make`.
const Bytes kOneKey = fullBox("keys", 0, cat({u32(1), u32(12), text("mdta"), text("make")}));
// A big-endian 1 as a four-byte box type; an `ilst` item's type is its key's number, so this item
// refers to the first key of `keys`.
const std::string kFirstKey("\0\0\0\1", 4);
// A `data` box whose first word is 1 and whose second is the locale, 0 here, followed by the
// value's bytes.
Bytes dataBox(const std::string& value) { return box("data", cat({u32(1), u32(0), text(value)})); }
// One `ilst` item for key 1 holding "Apple", matching kOneKey.
const Bytes kOneItem = box("ilst", {box(kFirstKey, {dataBox("Apple")})});

// Where a `meta` box sits: QuickTime's movie-level one, one carried in a
// track, and ffmpeg's `udta/meta` (an ISO full box), carried as a user-data item.
enum class Place { Movie, Track, UserData };

// Only one of the three branches applies. In a track and at movie level the `meta` is a plain box,
// but inside `udta` it is a full box with four bytes of version and flags ahead of the same
// children.
Bytes movieWithMeta(Place place, const Bytes& keys, const Bytes& ilst) {
    MoviePlan plan;
    // The video track has two samples of 10 and 20 bytes, one sample per chunk and language 0, so
    // the movie around the metadata stays valid.
    TrackPlan video = trackPlan("vide", avcEntry(), {10, 20}, 1, 0);
    const Bytes children = cat({kMdtaHandler, keys, ilst});
    if (place == Place::Track) video.extraTrackBoxes = box("meta", children);
    if (place == Place::Movie) plan.extraMoovBoxes = box("meta", children);
    if (place == Place::UserData) plan.extraMoovBoxes = box("udta", {fullBox("meta", 0, children)});
    plan.tracks = {video};
    return buildQuickTimeMovie(plan);
}

// One malformed `keys` or `ilst` box, the other one left valid, and the exact clause readMetadata
// must give as its failure reason.
struct Damage {
    const char* name;
    Bytes keys;
    Bytes ilst;
    std::string clause;
};

// Worked sizes: a key size of 200 runs far past the 12 key bytes the box holds. A size of 4 is
// shorter than the 8 bytes of size and namespace, and it is reported with the same clause as
// running past. A two-byte payload cannot hold the four-byte count. The item declaring 100 bytes
// sits in an `ilst` holding only 29 bytes (a 4-byte size, a 4-byte type and a 21-byte `data` box).
// The `data` box declaring 100 sits in an item of 21 bytes.
const std::vector<Damage> kDamages{
    {"keys count 2^32-1", fullBox("keys", 0, cat({u32(0xFFFFFFFFu), u32(12), text("mdta"), text("make")})), kOneItem,
     "the 'keys' box declares more keys than it holds"},
    {"a key past its box", fullBox("keys", 0, cat({u32(1), u32(200), text("mdta"), text("make")})), kOneItem,
     "a key of the 'keys' box runs past the box"},
    {"a key shorter than its header", fullBox("keys", 0, cat({u32(1), u32(4), text("mdta"), text("make")})), kOneItem,
     "a key of the 'keys' box runs past the box"},
    {"keys without a count", box("keys", u16(0)), kOneItem, "the 'keys' box is truncated"},
    {"an ilst item past its box", kOneKey, box("ilst", cat({u32(100), text(kFirstKey), dataBox("Apple")})),
     "an item of the 'ilst' box runs past the box"},
    {"a data box past its item", kOneKey,
     box("ilst", {box(kFirstKey, cat({u32(100), text("data"), u32(1), u32(0), text("Apple")}))}),
     "a box inside an 'ilst' item runs past the item"},
};

// readMovie must succeed every time, so damaged metadata surfaces only when readMetadata parses
// it, and it does so in all three places with the same kind and clause.
TEST(MetadataBoxes, DamageAnywhereMakesTheMovieUnreadable) {
    for (const auto place : {Place::Movie, Place::Track, Place::UserData}) {
        for (const auto& damage : kDamages) {
            // The place is printed as its enumerator's position: 0 for Movie, 1 for Track, 2 for
            // UserData.
            SCOPED_TRACE(std::string(damage.name) + " in place " + std::to_string(int(place)));
            const Bytes file = movieWithMeta(place, damage.keys, damage.ilst);
            MemoryByteSource source(file);
            auto movie = readMovie(source);
            ASSERT_TRUE(movie) << movie.failure().reason;
            const auto items = readMetadata(**movie);
            ASSERT_FALSE(items);
            EXPECT_EQ(items.failure().kind, FailureKind::Unreadable);
            EXPECT_EQ(items.failure().reason, damage.clause);
        }
    }
}

// What other readers pass over is passed over here too, without failing.
TEST(MetadataBoxes, ToleratedOdditiesReadAsBefore) {
    // An `ilst` that is odd but tolerated, and the number of items readMetadata must still return.
    struct Oddity {
        const char* name;
        Bytes ilst;
        std::size_t items;
    };
    // Traced: trailing zeros after the one item still give 1. An item for key 7, where `keys`
    // holds 1, is skipped and the valid item after it still counts, giving 1. An item holding a
    // `name` box instead of `data` gives 0. A `data` box with only its first word, lacking the
    // locale, gives 0.
    const std::vector<Oddity> oddities{
        {"closing zeros after the last item", box("ilst", cat({box(kFirstKey, {dataBox("Apple")}), zeros(4)})), 1},
        {"an item naming a key the box lacks",
         box("ilst", {box(std::string("\0\0\0\7", 4), {dataBox("x")}), box(kFirstKey, {dataBox("Apple")})}), 1},
        {"an item holding another box", box("ilst", {box(kFirstKey, {box("name", text("x"))})}), 0},
        {"a data box too short for its type", box("ilst", {box(kFirstKey, {box("data", u32(1))})}), 0},
    };
    for (const auto& oddity : oddities) {
        SCOPED_TRACE(oddity.name);
        // kOneKey supplies key 1, so every item for key 1 in these cases names a key the box has.
        const Bytes file = movieWithMeta(Place::Movie, kOneKey, oddity.ilst);
        MemoryByteSource source(file);
        auto movie = readMovie(source);
        ASSERT_TRUE(movie) << movie.failure().reason;
        const auto items = readMetadata(**movie);
        ASSERT_TRUE(items) << items.failure().reason;
        EXPECT_EQ(items->size(), oddity.items);
    }
}

// Many keys, several values per key, keys used out of order: the boxes come
// out as the quadratic build made them (the expected bytes are written out
// here the long way), only in linear time.
TEST(MetadataBoxes, KeysAreNumberedInOrderOfFirstUse) {
    // Judging by the expected bytes, the third field becomes the `data` box's first word, the
    // fourth its locale and the last its value. "b" is used first, so it becomes key 1 and "a"
    // becomes key 2. The first two items are for the same key and share one `ilst` item; the
    // fourth "b" follows an "a", so it gets an item of its own that points back to key 1.
    const std::vector<MetadataItem> items{
        {MetadataFormatQuickTimeMetadata, "b", 1, 0, text("1")},
        {MetadataFormatQuickTimeMetadata, "b", 1, 0x656E0000, text("2")},
        {MetadataFormatQuickTimeMetadata, "a", 1, 0, text("3")},
        {MetadataFormatQuickTimeMetadata, "b", 1, 0, text("4")},
    };
    // A default Movie is enough here, because only items of the QuickTime metadata format are
    // written.
    Movie movie;
    auto boxes = buildMetadataBoxes(movie, items);
    ASSERT_TRUE(boxes);
    ASSERT_TRUE(boxes->hasMeta);
    Bytes written;
    boxes->meta.write(written);
    auto data = [](std::uint32_t locale, const char* value) { return box("data", cat({u32(1), u32(locale), text(value)})); };
    // The `hdlr` bytes equal kMdtaHandler's 21 bytes, only spelled differently. Each key's size of
    // 9 is four bytes of size, four of `mdta` and one letter.
    const Bytes expected = box(
        "meta", {fullBox("hdlr", 0, cat({u32(0), text("mdta"), u32(0), zeros(8), Bytes{0}})),
                 fullBox("keys", 0, cat({u32(2), u32(9), text("mdta"), text("b"), u32(9), text("mdta"), text("a")})),
                 box("ilst", {box(std::string("\0\0\0\1", 4), {data(0, "1"), data(0x656E0000, "2")}),
                              box(std::string("\0\0\0\2", 4), {data(0, "3")}),
                              box(std::string("\0\0\0\1", 4), {data(0, "4")})})});
    EXPECT_EQ(written, expected);
}

// The items are named differently so that the build has a thousand keys to number.
TEST(MetadataBoxes, CancelStopsTheBuild) {
    std::vector<MetadataItem> items;
    for (int i = 0; i < 1000; ++i)
        items.push_back({MetadataFormatQuickTimeMetadata, "key " + std::to_string(i), 1, 0, text("v")});
    Movie movie;
    // The flag is set before the call, so the build has to check it and return Cancelled rather
    // than boxes.
    const std::atomic<bool> cancelled{true};
    const auto boxes = buildMetadataBoxes(movie, items, &cancelled);
    ASSERT_FALSE(boxes);
    EXPECT_EQ(boxes.failure().kind, FailureKind::Cancelled);
}

// A `uuid` child of udta is told apart by the extended type in its header:
// the item keeps it, so the box is written back whole.
TEST(MetadataBoxes, UserDataUuidKeepsItsExtendedType) {
    // The size of 27 is 8 bytes of header, 16 of extended type and 3 of payload.
    const Bytes uuid = cat({u32(8 + 16 + 3), text("uuid"), Bytes(16, 0xAB), text("xyz")});
    MoviePlan plan;
    plan.tracks = {trackPlan("vide", avcEntry(), {10}, 1, 0)};
    plan.extraMoovBoxes = box("udta", uuid);
    const Bytes file = buildQuickTimeMovie(plan);
    MemoryByteSource source(file);
    auto movie = readMovie(source);
    ASSERT_TRUE(movie);
    const auto items = readMetadata(**movie).value();
    ASSERT_EQ(items.size(), 1u);
    // The item's value is everything after the 8-byte header: the extended type followed by the
    // payload.
    EXPECT_EQ(items[0].value, cat({Bytes(16, 0xAB), text("xyz")}));
    // Writing the read items back must give a single `udta` child whose bytes equal the source
    // box, extended type included.
    auto boxes = buildMetadataBoxes(**movie, items);
    ASSERT_TRUE(boxes);
    ASSERT_EQ(boxes->udtaChildren.size(), 1u);
    Bytes written;
    boxes->udtaChildren[0].write(written);
    EXPECT_EQ(written, uuid);
}

}  // namespace
}  // namespace tavrelin::media::test
