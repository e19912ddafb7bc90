#include <gtest/gtest.h>

#include "box_bytes.h"
#include "platform/media/source/sample_table.h"

namespace tavrelin::media::test {
namespace {

TEST(SampleTable, SumsSampleSizesPerChunkThroughStscRuns) {
    // Chunks 1-2 hold two samples each, chunk 3 holds one.
    const Bytes stsz = cat({u32(0), u32(0), u32(5), u32(1), u32(2), u32(3), u32(4), u32(5)});
    const Bytes stsc = cat({u32(0), u32(2), u32(1), u32(2), u32(1), u32(3), u32(1), u32(1)});
    const Bytes stco = cat({u32(0), u32(3), u32(100), u32(200), u32(300)});
    auto table = readChunkTable({stsz, false, stsc, stco, false, 1});
    ASSERT_TRUE(table) << table.failure().reason;
    EXPECT_EQ(table->offsets, (std::vector<std::uint64_t>{100, 200, 300}));
    EXPECT_EQ(table->sizes, (std::vector<std::uint64_t>{3, 7, 5}));
}

TEST(SampleTable, ConstantSizeNeedsNoTableAndCo64IsRead) {
    const Bytes stsz = cat({u32(0), u32(4), u32(1000000)});
    const Bytes stsc = cat({u32(0), u32(1), u32(1), u32(500000), u32(1)});
    const Bytes co64 = cat({u32(0), u32(2), u64(0x100000000ull), u64(0x200000000ull)});
    auto table = readChunkTable({stsz, false, stsc, co64, true, 1});
    ASSERT_TRUE(table) << table.failure().reason;
    EXPECT_EQ(table->offsets[1], 0x200000000ull);
    EXPECT_EQ(table->sizes, (std::vector<std::uint64_t>{2000000, 2000000}));
}

TEST(SampleTable, ReadsCompactSizes) {
    // stz2 with 4-bit fields: sizes 1, 2, 3 packed as 0x12 0x30.
    const Bytes stz2 = cat({u32(0), Bytes{0, 0, 0, 4}, u32(3), Bytes{0x12, 0x30}});
    const Bytes stsc = cat({u32(0), u32(1), u32(1), u32(3), u32(1)});
    const Bytes stco = cat({u32(0), u32(1), u32(8)});
    auto table = readChunkTable({stz2, true, stsc, stco, false, 1});
    ASSERT_TRUE(table) << table.failure().reason;
    EXPECT_EQ(table->sizes, (std::vector<std::uint64_t>{6}));
}

TEST(SampleTable, RejectsCountsTheBoxesCannotHold) {
    const Bytes stsc = cat({u32(0), u32(1), u32(1), u32(1), u32(1)});
    const Bytes stco = cat({u32(0), u32(1), u32(8)});
    const Bytes hugeStz2 = cat({u32(0), Bytes{0, 0, 0, 16}, u32(0x7FFFFFFF)});
    EXPECT_FALSE(readChunkTable({hugeStz2, true, stsc, stco, false, 1}));
    const Bytes badField = cat({u32(0), Bytes{0, 0, 0, 7}, u32(1), Bytes{0}});
    EXPECT_FALSE(readChunkTable({badField, true, stsc, stco, false, 1}));
    const Bytes stsz = cat({u32(0), u32(1), u32(1)});
    const Bytes hugeCo64 = cat({u32(0), u32(0x20000000), u64(0)});
    EXPECT_FALSE(readChunkTable({stsz, false, stsc, hugeCo64, true, 1}));
    const Bytes emptyStsc = cat({u32(0), u32(0)});
    EXPECT_FALSE(readChunkTable({stsz, false, emptyStsc, stco, false, 1}));
    const Bytes stscFromTwo = cat({u32(0), u32(1), u32(2), u32(1), u32(1)});
    EXPECT_FALSE(readChunkTable({stsz, false, stscFromTwo, stco, false, 1}));
    EXPECT_FALSE(readChunkTable({stsz, false, stsc, stco, false, 0}));  // names description 1 of none
    const Bytes twoChunks = cat({u32(0), u32(2), u32(8), u32(9)});
    const Bytes twoSamples = cat({u32(0), u32(1), u32(2)});
    EXPECT_TRUE(readChunkTable({twoSamples, false, stsc, twoChunks, false, 1, 2}));
    EXPECT_FALSE(readChunkTable({twoSamples, false, stsc, twoChunks, false, 1, 1}));  // past the chunk budget
}

}  // namespace
}  // namespace tavrelin::media::test
