// The sample tables built from fragments: what each box says, for the
// values that sit at the edges of what the boxes can hold.
#include <gtest/gtest.h>

#include <cstdint>

#include "box_bytes.h"
#include "platform/media/source/built_sample_table.h"
#include "platform/media/boxes/chunk_offsets.h"
#include "written_box.h"

namespace tavrelin::media::test {
namespace {

std::uint32_t word(const Bytes& bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 | std::uint32_t(bytes[at + 2]) << 8 |
           bytes[at + 3];
}

// The written box of that type among the table's boxes; empty when absent.
Bytes tableBox(const BuiltSampleTable& table, const char* type) {
    for (const auto& box : table.boxes(std::make_shared<ChunkOffsetTable>(std::vector<std::uint64_t>{0}))) {
        Bytes bytes = written(box);
        if (bytes.size() >= 8 && std::string(bytes.begin() + 4, bytes.begin() + 8) == type) return bytes;
    }
    return {};
}

BuiltSampleTable tableOfSizes(std::initializer_list<std::uint32_t> sizes) {
    BuiltSampleTable table;
    for (auto size : sizes) table.add({40, size, 0, true});
    table.endChunk(1);
    return table;
}

// The stts entries (count, duration) of a table.
std::vector<std::pair<std::uint32_t, std::uint32_t>> durationRuns(const BuiltSampleTable& table) {
    const Bytes stts = tableBox(table, "stts");
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
    for (std::size_t at = 16; at + 8 <= stts.size(); at += 8) runs.push_back({word(stts, at), word(stts, at + 4)});
    return runs;
}

// A fragment that starts before the previous one ends: the last samples
// give up all but a tick each, from the last one back, so that as few
// samples as can be move; what they cannot give up is refused, and leaves
// the table as it was.
TEST(BuiltSampleTable, AnOverlapShortensTheLastSamplesDownToATick) {
    using Runs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    struct Case {
        std::uint64_t overlap;
        bool absorbed;
        Runs runs;
    };
    for (const auto& c : {Case{5, true, Runs{{3, 40}, {1, 35}}}, Case{39, true, Runs{{3, 40}, {1, 1}}},
                          Case{70, true, Runs{{2, 40}, {1, 9}, {1, 1}}}, Case{39 * 3 + 30, true, Runs{{1, 10}, {3, 1}}},
                          Case{39 * 4, true, Runs{{4, 1}}}, Case{39 * 4 + 1, false, Runs{{4, 40}}}}) {
        SCOPED_TRACE("overlap " + std::to_string(c.overlap));
        BuiltSampleTable table = tableOfSizes({1, 2, 3, 4});
        EXPECT_EQ(table.shortenLastSamples(c.overlap), c.absorbed);
        EXPECT_EQ(durationRuns(table), c.runs);
        EXPECT_EQ(table.mediaDuration(), 160 - (c.absorbed ? c.overlap : 0));
    }
}

// A constant sample size of 0 tells readers that a size per sample follows:
// samples that all have no bytes are listed one by one.
TEST(BuiltSampleTable, SamplesWithoutBytesAreListedOneByOne) {
    const Bytes stsz = tableBox(tableOfSizes({0, 0, 0}), "stsz");
    ASSERT_EQ(stsz.size(), 20u + 3 * 4);
    EXPECT_EQ(word(stsz, 12), 0u) << "sample size: per sample";
    EXPECT_EQ(word(stsz, 16), 3u) << "sample count";
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(word(stsz, 20 + 4 * i), 0u);
}

TEST(BuiltSampleTable, EqualSizesAreOneConstantSize) {
    const Bytes stsz = tableBox(tableOfSizes({7, 7, 7}), "stsz");
    ASSERT_EQ(stsz.size(), 20u);
    EXPECT_EQ(word(stsz, 12), 7u);
    EXPECT_EQ(word(stsz, 16), 3u);
}

TEST(BuiltSampleTable, DifferentSizesAreListed) {
    const Bytes stsz = tableBox(tableOfSizes({0, 5}), "stsz");
    ASSERT_EQ(stsz.size(), 28u);
    EXPECT_EQ(word(stsz, 12), 0u);
    EXPECT_EQ(word(stsz, 20), 0u);
    EXPECT_EQ(word(stsz, 24), 5u);
}

// Version 0 of ctts holds offsets up to 2^32 - 1, version 1 (needed for a
// negative one) only up to INT32_MAX: the two together fit neither.
TEST(BuiltSampleTable, AnOffsetAboveInt32NextToANegativeOneIsUnwritable) {
    for (bool negativeFirst : {false, true}) {
        BuiltSampleTable table;
        const std::int64_t large = std::int64_t(INT32_MAX) + 1;
        table.add({40, 1, negativeFirst ? -40 : large, true});
        table.add({40, 1, negativeFirst ? large : -40, true});
        EXPECT_TRUE(table.hasUnwritableOffsets()) << "negative first: " << negativeFirst;
    }
}

TEST(BuiltSampleTable, OffsetsThatOneVersionHoldsAreWritable) {
    BuiltSampleTable unsignedOnly;
    unsignedOnly.add({40, 1, std::int64_t(UINT32_MAX), true});
    unsignedOnly.add({40, 1, 0, true});
    EXPECT_FALSE(unsignedOnly.hasUnwritableOffsets());
    EXPECT_FALSE(unsignedOnly.hasNegativeOffsets());
    EXPECT_EQ(word(tableBox(unsignedOnly, "ctts"), 8), 0u) << "version 0";

    BuiltSampleTable signedOnly;
    signedOnly.add({40, 1, INT32_MAX, true});
    signedOnly.add({40, 1, INT32_MIN, true});
    EXPECT_FALSE(signedOnly.hasUnwritableOffsets());
    EXPECT_EQ(word(tableBox(signedOnly, "ctts"), 8), 1u << 24) << "version 1";

    BuiltSampleTable beyond;
    beyond.add({40, 1, std::int64_t(UINT32_MAX) + 1, true});
    EXPECT_TRUE(beyond.hasUnwritableOffsets());
}

}  // namespace
}  // namespace tavrelin::media::test
