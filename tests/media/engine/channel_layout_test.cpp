/*
 * Tests reading a `chan` box out of a sample entry's child bytes into a channel layout. Each
 * layout is checked two ways: how describeLayout names it, and whether FLAC's fixed channel order
 * for the stream's channel count means the same thing. The cases state the layout by tag, by
 * bitmap and by per-channel descriptions, and once inside a `wave` box. A missing or damaged
 * `chan` box yields no layout.
 */
#include <gtest/gtest.h>

#include "box_bytes.h"
#include "platform/media/codecs/channel_layout.h"

namespace tavrelin::media::test {
namespace {

// A `chan` box: version/flags, layout tag, bitmap, descriptions (a label
// each, then flags and three coordinates).
Bytes chan(std::uint32_t tag, std::uint32_t bitmap, std::initializer_list<std::uint32_t> labels = {}) {
    // Version/flags zero, the tag, the bitmap, then the number of descriptions that follow.
    Bytes payload = cat({u32(0), u32(tag), u32(bitmap), u32(std::uint32_t(labels.size()))});
    // Each description is 20 bytes: a 4-byte label, then 16 zero bytes for the flags and the three
    // 4-byte coordinates.
    for (auto label : labels) append(payload, cat({u32(label), zeros(16)}));
    return box("chan", payload);
}

// `children` is what channelLayoutOf reads, and `channels` is the stream's channel count passed to
// flacOrderMeans.
struct LayoutCase {
    const char* name;
    Bytes children;
    std::uint32_t channels;
    const char* described;
    bool flacMeansIt;
};

TEST(ChannelLayout, FlacOrderAgainstEachWayOfSayingTheLayout) {
    const LayoutCase cases[] = {
        {"stereo tag", chan(101 << 16 | 2, 0), 2, "L R", true},
        {"mono tag", chan(100 << 16 | 1, 0), 1, "M", true},
        {"L R C tag", chan(113 << 16 | 3, 0), 3, "L R C", true},
        {"C L R tag", chan(114 << 16 | 3, 0), 3, "C L R", false},
        {"quad tag", chan(108 << 16 | 4, 0), 4, "L R Ls Rs", true},
        {"5.1 bitmap", chan(1 << 16, 0x3F), 6, "L R C LFE Ls Rs", true},
        {"2.1 bitmap", chan(1 << 16, 0x0B), 3, "L R LFE", false},
        {"4.0 bitmap", chan(1 << 16, 0x107), 4, "L R C Cs", false},
        {"7.1 bitmap", chan(1 << 16, 0x63F), 8, "L R C LFE Ls Rs Lsd Rsd", true},
        {"descriptions", chan(0, 0, {1, 2, 3}), 3, "L R C", true},
        {"descriptions swapped", chan(0, 0, {2, 1}), 2, "R L", false},
        // ffmpeg's 7.1 says side before rear; FLAC's eight channels are back first.
        {"7.1 tag", chan(128 << 16 | 8, 0), 8, "L R C LFE Ls Rs Rls Rrs", false},
        {"unknown tag", chan(147 << 16 | 3, 0), 3, "tag 0x00930003", false},
        {"a count other than the stream's", chan(101 << 16 | 2, 0), 3, "L R", false},
        // In a `wave`, as QuickTime's version-1 descriptions keep it.
        {"in wave", box("wave", {chan(1 << 16, 0x0B)}), 3, "L R LFE", false},
    };
    // The same layout can be described correctly and still not match FLAC's order, as in the
    // swapped descriptions. A description that matches also fails when the count differs from the
    // stream's, as in the 2-channel tag on a 3-channel stream.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The wave case shows the box is found one level down, inside `wave`.
        const auto layout = channelLayoutOf(c.children);
        ASSERT_TRUE(layout);
        EXPECT_EQ(describeLayout(*layout), c.described);
        EXPECT_EQ(flacOrderMeans(*layout, c.channels), c.flacMeansIt);
    }
}

TEST(ChannelLayout, NoneWithoutABoxOrWithADamagedOne) {
    // An esds alone has no chan box, so there is no layout.
    EXPECT_FALSE(channelLayoutOf(box("esds", zeros(4))));
    // Eight zero bytes are shorter than the 16 bytes of fields before the descriptions.
    EXPECT_FALSE(channelLayoutOf(box("chan", zeros(8))));
    // The box declares 2 descriptions but holds 20 bytes, room for only one.
    EXPECT_FALSE(channelLayoutOf(box("chan", cat({u32(0), u32(0), u32(0), u32(2), zeros(20)}))));
}

}  // namespace
}  // namespace tavrelin::media::test
