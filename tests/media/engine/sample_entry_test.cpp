/*
 * Builds sample entries byte by byte and checks what the sample entry readers make of them: the
 * sound description of each version, the visual entry's fields and children, the data reference
 * index of short entries, and the configuration box a video entry must carry. The cut entries show
 * that a reader keeps what it read before the end and reports the entry as incomplete.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "box_bytes.h"
#include "platform/media/codecs/codec_table.h"
#include "platform/media/source/sample_entry.h"

namespace tavrelin::media::test {
namespace {

// The fields every sample entry starts with: six reserved bytes and the data
// reference index.
Bytes entryStart(std::uint16_t dataReference) { return cat({zeros(6), u16(dataReference)}); }

// A sound description's fields of version 0, 1 or 2 (QuickTime's layout).
Bytes soundFields(std::uint16_t version, std::uint16_t channels, std::uint32_t rate1616) {
    // Eight bytes of entry start, then version, revision, a four-byte vendor, channels, a sample
    // size of 16, two zero fields and the 16.16 rate: 28 bytes, which the version 1 and 2 rows
    // extend.
    return cat({entryStart(1), u16(version), u16(0), zeros(4), u16(channels), u16(16), u16(0), u16(0),
                u32(rate1616)});
}
// The 36 bytes a version 2 entry adds: a 72, the rate as the bit pattern of the double, the
// channel count and five fixed words.
Bytes v2Extension(double hz, std::uint32_t channels) {
    return cat({u32(72), u64(std::bit_cast<std::uint64_t>(hz)), u32(channels), u32(0x7F000000), u32(16), u32(0),
                u32(0), u32(0)});
}

// rate1616 is the raw 16.16 field, v2Rate is checked only for version 2, and childBytes counts the
// bytes after the fields.
struct SoundCase {
    const char* name;
    Bytes entry;
    std::uint16_t version;
    std::uint32_t channels;
    std::uint32_t rate1616;
    double v2Rate;
    std::size_t childBytes;
    bool complete;
};

TEST(SampleEntryReaders, SoundDescriptionOfEachVersion) {
    const Bytes esds = box("esds", zeros(4));
    // The version 2 row gives its base fields 3 channels and a rate of 1.0, yet expects 6 channels
    // from its extension, while sampleRate keeps the raw 0x00010000.
    const SoundCase cases[] = {
        {"ISO / version 0", box("mp4a", cat({soundFields(0, 2, 48000u << 16), esds})), 0, 2, 48000u << 16, 0,
         esds.size(), true},
        {"version 1: 16 bytes of packet sizes", box(".mp3", cat({soundFields(1, 2, 44100u << 16), zeros(16), esds})),
         1, 2, 44100u << 16, 0, esds.size(), true},
        {"version 2: its own rate and channel count",
         box("lpcm", cat({soundFields(2, 3, 0x00010000), v2Extension(96000.0, 6), esds})), 2, 6, 0x00010000, 96000.0,
         esds.size(), true},
        {"an unknown version reads as version 0", box("mp4a", cat({soundFields(7, 1, 8000u << 16), esds})), 7, 1,
         8000u << 16, 0, esds.size(), true},
        {"version 1 cut in its packet sizes", box(".mp3", cat({soundFields(1, 2, 44100u << 16), zeros(10)})), 1, 2,
         44100u << 16, 0, 0, false},
        {"cut before the rate", box("mp4a", cat({entryStart(1), u16(0), u16(0), zeros(4), u16(2)})), 0, 2, 0, 0, 0,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SoundDescription sound = readSoundDescription(c.entry);
        EXPECT_EQ(sound.complete, c.complete);
        EXPECT_EQ(sound.version, c.version);
        EXPECT_EQ(sound.channelCount, c.channels);
        EXPECT_EQ(sound.sampleRate, c.rate1616);
        if (c.version == 2) {
            EXPECT_EQ(soundDescriptionRate(sound), c.v2Rate);
        }
        EXPECT_EQ(sound.children.size(), c.childBytes);
        if (c.complete) {
            EXPECT_EQ(sound.reservedAndIndex.size(), 8u);
        }
    }
}

TEST(SampleEntryReaders, VisualEntryHeader) {
    const Bytes name = cat({Bytes{5}, text("codec"), zeros(26)});
    const Bytes fields = cat({entryStart(3), u16(1), u16(1), text("FFMP"), u32(0x200), u32(0x200), u16(1920),
                              u16(1080), u32(0x00480000), u32(0x00480000), zeros(4), u16(1), name, u16(24),
                              u16(0xFFFF)});
    // VisualEntryFieldsEnd counts from the start of the box, its 8-byte header included, so these
    // 78 bytes of fields end at 86.
    ASSERT_EQ(fields.size(), VisualEntryFieldsEnd - 8);
    const Bytes avcC = box("avcC", zeros(7));
    // The four zero bytes after avcC stay among the children, making 15 + 4 = 19 bytes.
    const Bytes entry = box("avc1", cat({fields, avcC, u32(0)}));

    const VisualEntry visual = readVisualEntry(entry);
    EXPECT_TRUE(visual.complete);
    EXPECT_EQ(visual.width, 1920);
    EXPECT_EQ(visual.height, 1080);
    EXPECT_EQ(visual.horizontalResolution, 0x00480000u);
    EXPECT_EQ(visual.frameCount, 1);
    EXPECT_EQ(visual.depth, 24);
    EXPECT_TRUE(std::ranges::equal(visual.compressorName, name));
    EXPECT_EQ(visual.children.size(), avcC.size() + 4);  // the terminator is the translations' business
    EXPECT_TRUE(std::ranges::equal(visualEntryChildren(entry), visual.children));
    EXPECT_EQ(dataReferenceIndex(entry), 3);

    // Cut inside the fields: what is there still reads, nothing past it.
    const Bytes cut(entry.begin(), entry.begin() + 34);
    // The 34 bytes end right after the width at offsets 32 and 33, so the height that would start
    // at 34 stays 0.
    const VisualEntry partial = readVisualEntry(cut);
    EXPECT_FALSE(partial.complete);
    EXPECT_EQ(partial.width, 1920);
    EXPECT_EQ(partial.height, 0);
    EXPECT_TRUE(partial.children.empty());
    EXPECT_TRUE(visualEntryChildren(cut).empty());
}

// The index fills bytes 14 and 15 of the box; a 15-byte box lacks its second byte and an empty
// span has neither, and both give 0.
TEST(SampleEntryReaders, DataReferenceIndexOfShortEntries) {
    EXPECT_EQ(dataReferenceIndex(box("tmcd", entryStart(2))), 2);
    EXPECT_EQ(dataReferenceIndex(box("tmcd", zeros(7))), 0);
    EXPECT_EQ(dataReferenceIndex(Bytes{}), 0);
}

// The reader refuses a video entry without the configuration its type
// cannot be decoded without; the codec table names the same box for it.
TEST(SampleEntryReaders, RequiredConfigurationsAgreeWithTheCodecTable) {
    // Counts the video rows whose entry type needs a configuration, and pins that set at six.
    std::size_t required = 0;
    for (const auto& row : codecTable()) {
        if (row.kind != TrackKind::Video) continue;
        const FourCC box = requiredConfiguration(row.entry);
        if (box == FourCC()) continue;
        ++required;
        EXPECT_EQ(box, row.configuration) << row.entry.printable();
    }
    EXPECT_EQ(required, 6u);  // avc1, avc3, dva1, dvav, hvc1, hev1
    EXPECT_EQ(requiredConfiguration(FourCC("mp4v")), FourCC());
}

}  // namespace
}  // namespace tavrelin::media::test
