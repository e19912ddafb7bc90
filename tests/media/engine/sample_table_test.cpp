/*
 * Feeds table payloads, written without their box headers, to the table readers and checks both
 * the values they decode and the exact failure each damaged payload gives. Chunk tables go through
 * sizes, then chunk offsets, then stsc runs checked against the chunk and description counts, and
 * finally the sums per chunk. Fragment boxes are read field by field as their flags announce, with
 * tfhd values laid over the defaults of trex. The last test reads whole movies built by
 * buildQuickTimeMovie, for the rules that sit above the single tables.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <tuple>

#include "box_bytes.h"
#include "quicktime_movie.h"
#include "platform/media/io/byte_source.h"
#include "platform/media/source/movie.h"
#include "platform/media/source/sample_table.h"
#include "platform/media/source/table_readers.h"

namespace tavrelin::media::test {
namespace {

// The chunk table through the typed readers, as the movie reader builds it.
Result<ChunkTable> chunkTableOf(const Bytes& sizes, bool compact, const Bytes& stsc, const Bytes& offsets, bool wide,
                                std::size_t descriptions = 1) {
    // Offsets are read before stsc because its runs are checked against the chunk count; the first
    // failure is returned as it stands, so its reason names the box that broke.
    auto sizeTable = readSampleSizes(sizes, compact);
    if (!sizeTable) return sizeTable.failure();
    auto offsetList = readChunkOffsets(offsets, wide);
    if (!offsetList) return offsetList.failure();
    auto runs = readSampleToChunk(stsc, offsetList->count(), descriptions);
    if (!runs) return runs.failure();
    return readChunkTable(*sizeTable, *runs, *offsetList);
}

TEST(SampleTable, SumsSampleSizesPerChunkThroughStscRuns) {
    // Chunks 1-2 hold two samples each, chunk 3 holds one.
    const Bytes stsz = cat({u32(0), u32(0), u32(5), u32(1), u32(2), u32(3), u32(4), u32(5)});
    // Each run is first chunk, samples per chunk, description: (1, 2, 1) then (3, 1, 1), the first
    // lasting until chunk 3.
    const Bytes stsc = cat({u32(0), u32(2), u32(1), u32(2), u32(1), u32(3), u32(1), u32(1)});
    const Bytes stco = cat({u32(0), u32(3), u32(100), u32(200), u32(300)});
    auto table = chunkTableOf(stsz, false, stsc, stco, false);
    ASSERT_TRUE(table) << table.failure().reason;
    EXPECT_EQ(table->offsets, (std::vector<std::uint64_t>{100, 200, 300}));
    // A sample size of 0 makes stsz list five sizes, 1 to 5, summed in stsc order: 1+2, 3+4 and 5.
    EXPECT_EQ(table->sizes, (std::vector<std::uint64_t>{3, 7, 5}));
    EXPECT_EQ(table->firstSampleSize, 1u);
}

TEST(SampleTable, ConstantSizeNeedsNoTableAndCo64IsRead) {
    // A nonzero size, 4, stands for all 1,000,000 samples, with no list after the count.
    const Bytes stsz = cat({u32(0), u32(4), u32(1000000)});
    const Bytes stsc = cat({u32(0), u32(1), u32(1), u32(500000), u32(1)});
    const Bytes co64 = cat({u32(0), u32(2), u64(0x100000000ull), u64(0x200000000ull)});
    auto table = chunkTableOf(stsz, false, stsc, co64, true);
    ASSERT_TRUE(table) << table.failure().reason;
    EXPECT_EQ(table->offsets[1], 0x200000000ull);
    // Each chunk holds 500,000 samples of 4 bytes, 2,000,000 bytes, and the co64 offsets above 32
    // bits come back whole.
    EXPECT_EQ(table->sizes, (std::vector<std::uint64_t>{2000000, 2000000}));
}

TEST(SampleTable, ReadsCompactSizesOfEveryFieldWidth) {
    const Bytes stsc = cat({u32(0), u32(1), u32(1), u32(3), u32(1)});
    const Bytes stco = cat({u32(0), u32(1), u32(8)});
    // 4-bit fields: sizes 1, 2, 3 packed as 0x12 0x30.
    const Bytes four = cat({u32(0), Bytes{0, 0, 0, 4}, u32(3), Bytes{0x12, 0x30}});
    // The field size is the last of the four bytes after the version word, after three reserved
    // bytes.
    const Bytes eight = cat({u32(0), Bytes{0, 0, 0, 8}, u32(3), Bytes{1, 2, 0xF0}});
    const Bytes sixteen = cat({u32(0), Bytes{0, 0, 0, 16}, u32(3), u16(1), u16(0x100), u16(3)});
    // Three sizes in one chunk, so the single chunk size is their total: 1+2+3 = 6, 1+2+240 = 243
    // and 1+256+3 = 260; the four-bit list pads its last nibble with zero.
    for (const auto& [stz2, total] : {std::pair{four, 6u}, std::pair{eight, 243u}, std::pair{sixteen, 260u}}) {
        auto table = chunkTableOf(stz2, true, stsc, stco, false);
        ASSERT_TRUE(table) << table.failure().reason;
        EXPECT_EQ(table->sizes, (std::vector<std::uint64_t>{total}));
    }
}

TEST(SampleTable, CountedTablesDecodeTheirEntriesByVersion) {
    // Two entries of count and delta: 3 samples of 10 and 1 of 7, 37 in all.
    const Bytes stts = cat({u32(0), u32(2), u32(3), u32(10), u32(1), u32(7)});
    auto times = readTimeToSample(stts);
    ASSERT_TRUE(times) << times.failure().reason;
    EXPECT_EQ(summedDurations(*times), 37u);

    // A version-1 composition offset is signed, a version-0 one is not.
    const Bytes ctts0 = cat({u32(0), u32(1), u32(1), u32(0xFFFFFFFF)});
    // The version is the top byte of the first word: 0x01000000 is version 1 with no flags.
    const Bytes ctts1 = cat({u32(0x01000000), u32(1), u32(1), u32(0xFFFFFFFF)});
    auto unsignedOffsets = readCompositionOffsets(ctts0);
    auto signedOffsets = readCompositionOffsets(ctts1);
    ASSERT_TRUE(unsignedOffsets && signedOffsets);
    EXPECT_EQ((*unsignedOffsets)[0].offset, 0xFFFFFFFFll);
    EXPECT_EQ((*signedOffsets)[0].offset, -1);

    // A version 0 edit holds a 32-bit duration and media time before the 16.16 rate, and its media
    // time 0xFFFFFFFF reads as -1; version 1 widens both to 64 bits.
    const Bytes elst0 = cat({u32(0), u32(1), u32(100), u32(0xFFFFFFFF), u32(0x10000)});
    const Bytes elst1 = cat({u32(0x01000000), u32(1), u64(0x100000000ull), u64(5), u32(0x10000)});
    auto edits0 = readEdits(elst0);
    auto edits1 = readEdits(elst1);
    ASSERT_TRUE(edits0 && edits1);
    EXPECT_EQ((*edits0)[0], (EditEntry{100, -1, 0x10000}));
    EXPECT_EQ((*edits1)[0], (EditEntry{0x100000000ull, 5, 0x10000}));

    const Bytes stss = cat({u32(0), u32(2), u32(1), u32(9)});
    auto sync = readSampleNumbers(stss);
    ASSERT_TRUE(sync);
    EXPECT_EQ((*sync)[1], 9u);
}

// The fragment boxes give the fields their flags announce, and nothing in
// place of those they leave out: the defaults of `trex` and `tfhd` apply.
TEST(SampleTable, FragmentBoxesDecodeTheFieldsTheirFlagsAnnounce) {
    // Track 2, then the default description 1, duration 40, size 10 and flags 0x01010000.
    auto trex = readTrackExtends(cat({u32(0), u32(2), u32(1), u32(40), u32(10), u32(0x01010000)}));
    ASSERT_TRUE(trex) << trex.failure().reason;
    EXPECT_EQ(trex->trackId, 2u);

    // Duration and size set, default-base-is-moof: the rest is the track's.
    auto own = readTrackFragmentHeader(cat({u32(0x020018), u32(2), u32(33), u32(7)}));
    ASSERT_TRUE(own) << own.failure().reason;
    EXPECT_TRUE(own->baseIsMoof);
    EXPECT_FALSE(own->baseDataOffset);
    const SampleDefaults d = own->over(trex->defaults);
    EXPECT_EQ(std::tuple(d.description, d.duration, d.size, d.flags), std::tuple(1u, 33u, 7u, 0x01010000u));
    // Every field: a 64-bit base, then description, duration, size, flags.
    auto all = readTrackFragmentHeader(
        cat({u32(0x00003B), u32(2), u64(1ull << 40), u32(3), u32(20), u32(30), u32(0x02000000)}));
    ASSERT_TRUE(all) << all.failure().reason;
    // Flags 0x3B are 0x01 base offset, 0x02 description, 0x08 duration, 0x10 size and 0x20 flags;
    // with a base offset given, baseIsMoof stays false.
    EXPECT_FALSE(all->baseIsMoof);
    EXPECT_EQ(all->baseDataOffset, std::optional<std::uint64_t>(1ull << 40));
    const SampleDefaults e = all->over(trex->defaults);
    EXPECT_EQ(std::tuple(e.description, e.duration, e.size, e.flags), std::tuple(3u, 20u, 30u, 0x02000000u));

    // The decode time is 32 bits in version 0 and 64 in version 1, here 2^33, past what 32 bits
    // hold.
    EXPECT_EQ(readDecodeTime(cat({u32(0), u32(90000)})).value(), 90000u);
    EXPECT_EQ(readDecodeTime(cat({u32(0x01000000), u64(1ull << 33)})).value(), 1ull << 33);

    // Data offset, first-sample flags and all four fields per sample; the
    // composition offset -40 read as version 1 (signed) and as version 0.
    const Bytes fields = cat({u32(2), u32(0xFFFFFFF8u), u32(0x02000000), u32(40), u32(5), u32(0), u32(80), u32(40), u32(6),
                              u32(0x01010000), u32(0xFFFFFFD8u)});
    // The runs are views: their bytes outlive them.
    const Bytes signedBytes = cat({u32(0x01000F05), fields}), unsignedBytes = cat({u32(0x00000F05), fields});
    // Flags 0xF05: 0x001 data offset, 0x004 first-sample flags, then 0x100, 0x200, 0x400 and 0x800
    // for each sample's duration, size, flags and composition offset; the two payloads differ only
    // in the version byte.
    auto signedRun = readTrackRun(signedBytes);
    auto unsignedRun = readTrackRun(unsignedBytes);
    ASSERT_TRUE(signedRun && unsignedRun);
    EXPECT_EQ(signedRun->count(), 2u);
    // The data offset is read signed: 0xFFFFFFF8 is -8.
    EXPECT_EQ(signedRun->dataOffset(), std::optional<std::int32_t>(-8));
    EXPECT_EQ(signedRun->firstSampleFlags(), std::optional<std::uint32_t>(0x02000000));
    // Sample 2 carries its own flags, 0x01010000, while the first-sample flags, 0x02000000, come
    // from the run itself.
    const RunSample second = (*signedRun)[1];
    EXPECT_EQ(std::tuple(second.duration, second.size, second.flags),
              std::tuple(std::optional(40u), std::optional(6u), std::optional(0x01010000u)));
    EXPECT_EQ((*signedRun)[1].compositionOffset, std::optional<std::int64_t>(-40));
    // 0xFFFFFFD8 is -40 as a signed 32-bit value and 4,294,967,256 when read unsigned.
    EXPECT_EQ((*unsignedRun)[1].compositionOffset, std::optional<std::int64_t>(0xFFFFFFD8ll));
    // Sizes only: nothing else is given.
    const Bytes sizesOnlyBytes = cat({u32(0x200), u32(1), u32(9)});
    auto sizesOnly = readTrackRun(sizesOnlyBytes);
    ASSERT_TRUE(sizesOnly);
    EXPECT_FALSE(sizesOnly->dataOffset());
    EXPECT_FALSE((*sizesOnly)[0].duration || (*sizesOnly)[0].flags || (*sizesOnly)[0].compositionOffset);
    EXPECT_EQ((*sizesOnly)[0].size, std::optional(9u));
}

// One row per check of the table readers: a payload that breaks exactly
// that check, and the clause the check gives.
struct TableRule {
    const char* name;
    std::function<Result<void>()> read;
    const char* reason;
};

// Keeps the failure of a failed result and drops the value of a successful one, so every row's
// lambda returns Result<void>.
template <class T>
Result<void> justFailure(const Result<T>& result) {
    if (result) return {};
    return result.failure();
}

// A well-formed set of one chunk of one sample; each row changes one box.
const Bytes OneSize = cat({u32(0), u32(0), u32(1), u32(5)});
// Starts at chunk 1 with one sample per chunk and description 1, covering OneSize's single sample
// in OneChunk's single chunk at offset 8.
const Bytes OneRun = cat({u32(0), u32(1), u32(1), u32(1), u32(1)});
const Bytes OneChunk = cat({u32(0), u32(1), u32(8)});

// The defaults give one description and the 32-bit stsz and stco forms; compact selects stz2 and
// wide selects co64.
Result<void> chunks(const Bytes& stsz, const Bytes& stsc, const Bytes& stco, std::size_t descriptions = 1,
                    bool compact = false, bool wide = false) {
    return justFailure(chunkTableOf(stsz, compact, stsc, stco, wide, descriptions));
}

class TableRules : public testing::TestWithParam<TableRule> {};

// Every failure must be Unreadable, not Incompatible, and its reason must match word for word.
TEST_P(TableRules, EachCheckGivesItsOwnReason) {
    const auto result = GetParam().read();
    ASSERT_FALSE(result) << GetParam().name;
    EXPECT_EQ(result.failure().kind, FailureKind::Unreadable);
    EXPECT_EQ(result.failure().reason, GetParam().reason);
}

// Most rows change one box of the OneSize, OneRun and OneChunk set. Stz2Overfull declares
// 0x7FFFFFFF sizes of 16 bits with none present, and Co64Overfull declares 0x20000000 eight-byte
// offsets, 2^32 bytes, while holding 8. StscDescriptionZero and StscNoDescription share a reason:
// index 0 is refused just as index 1 is when there are no descriptions. StscEmpty has no runs for
// one chunk, while StscPastTheChunks has a run but no chunks. TrunLongerThanItsSamples is refused
// for four bytes left over after its one sample.
INSTANTIATE_TEST_SUITE_P(
    Rules, TableRules,
    testing::Values(
        TableRule{"StszTruncated", [] { return chunks(cat({u32(0), u32(0)}), OneRun, OneChunk); },
                  "the 'stsz' box is truncated"},
        TableRule{"StszOverfull", [] { return chunks(cat({u32(0), u32(0), u32(2), u32(5)}), OneRun, OneChunk); },
                  "the 'stsz' box declares more samples than it holds"},
        TableRule{"Stz2Truncated", [] { return chunks(cat({u32(0), Bytes{0, 0, 0, 8}}), OneRun, OneChunk, 1, true); },
                  "the 'stz2' box is truncated"},
        TableRule{"Stz2FieldSize",
                  [] { return chunks(cat({u32(0), Bytes{0, 0, 0, 7}, u32(1), Bytes{0}}), OneRun, OneChunk, 1, true); },
                  "the 'stz2' box has an invalid field size"},
        TableRule{"Stz2Overfull",
                  [] { return chunks(cat({u32(0), Bytes{0, 0, 0, 16}, u32(0x7FFFFFFF)}), OneRun, OneChunk, 1, true); },
                  "the 'stz2' box declares more samples than it holds"},
        TableRule{"StcoTruncated", [] { return chunks(OneSize, OneRun, cat({u32(0), u16(1)})); },
                  "the 'stco' box is truncated"},
        TableRule{"StcoOverfull", [] { return chunks(OneSize, OneRun, cat({u32(0), u32(2), u32(8)})); },
                  "the 'stco' box declares more chunks than it holds"},
        TableRule{"Co64Overfull",
                  [] { return chunks(OneSize, OneRun, cat({u32(0), u32(0x20000000), u64(0)}), 1, false, true); },
                  "the 'co64' box declares more chunks than it holds"},
        TableRule{"StscTruncated", [] { return chunks(OneSize, u32(0), OneChunk); }, "the 'stsc' box is truncated"},
        TableRule{"StscOverfull", [] { return chunks(OneSize, cat({u32(0), u32(2), u32(1), u32(1), u32(1)}), OneChunk); },
                  "the 'stsc' box declares more entries than it holds"},
        TableRule{"StscEmpty", [] { return chunks(OneSize, cat({u32(0), u32(0)}), OneChunk); },
                  "the 'stsc' box is empty while the track has chunks"},
        TableRule{"StscNotFromChunkOne",
                  [] { return chunks(OneSize, cat({u32(0), u32(1), u32(2), u32(1), u32(1)}),
                                     cat({u32(0), u32(2), u32(8), u32(9)})); },
                  "the 'stsc' box does not start at the first chunk"},
        TableRule{"StscOutOfOrder",
                  [] {
                      // Three samples of size 1 over three chunks; the runs start at chunks 1, 3
                      // and 2, and 2 coming after 3 is what is refused.
                      return chunks(cat({u32(0), u32(1), u32(3)}),
                                    cat({u32(0), u32(3), u32(1), u32(1), u32(1), u32(3), u32(1), u32(1), u32(2),
                                         u32(1), u32(1)}),
                                    cat({u32(0), u32(3), u32(8), u32(9), u32(10)}));
                  },
                  "the 'stsc' box is out of order"},
        TableRule{"StscPastTheChunks", [] { return chunks(OneSize, cat({u32(0), u32(1), u32(1), u32(1), u32(1)}), cat({u32(0), u32(0)})); },
                  "the 'stsc' box refers to chunks that do not exist"},
        TableRule{"StscRunWithoutSamples", [] { return chunks(OneSize, cat({u32(0), u32(1), u32(1), u32(0), u32(1)}), OneChunk); },
                  "the 'stsc' box has a run without samples"},
        TableRule{"StscNoDescription", [] { return chunks(OneSize, OneRun, OneChunk, 0); },
                  "the 'stsc' box names a sample description that does not exist"},
        TableRule{"StscDescriptionZero", [] { return chunks(OneSize, cat({u32(0), u32(1), u32(1), u32(1), u32(0)}), OneChunk); },
                  "the 'stsc' box names a sample description that does not exist"},
        TableRule{"StscMoreSamplesThanSizes", [] { return chunks(OneSize, cat({u32(0), u32(1), u32(1), u32(2), u32(1)}), OneChunk); },
                  "the 'stsc' box asks for more samples than the track has"},
        TableRule{"StscFewerSamplesThanSizes",
                  [] { return chunks(cat({u32(0), u32(0), u32(2), u32(5), u32(6)}), OneRun, OneChunk); },
                  "the 'stsc' box does not cover every sample of the track"},
        TableRule{"SttsTruncated", [] { return justFailure(readTimeToSample(Bytes{0, 0, 0, 0, 0})); },
                  "the 'stts' box is truncated"},
        TableRule{"SttsOverfull", [] { return justFailure(readTimeToSample(cat({u32(0), u32(2), u32(1), u32(1)}))); },
                  "the 'stts' box declares more entries than it holds"},
        TableRule{"CttsOverfull", [] { return justFailure(readCompositionOffsets(cat({u32(0), u32(1), u32(1)}))); },
                  "the 'ctts' box declares more entries than it holds"},
        TableRule{"StssOverfull", [] { return justFailure(readSampleNumbers(cat({u32(0), u32(2), u32(1)}))); },
                  "the 'stss' box declares more entries than it holds"},
        TableRule{"StpsOverfull", [] { return justFailure(readSampleNumbers(cat({u32(0), u32(1)}), "stps")); },
                  "the 'stps' box declares more entries than it holds"},
        // 12 bytes hold one version-0 edit but not one of version 1.
        TableRule{"ElstVersion1Overfull",
                  [] { return justFailure(readEdits(cat({u32(0x01000000), u32(1), u32(1), u32(0), u32(0x10000)}))); },
                  "the 'elst' box declares more entries than it holds"},
        TableRule{"ElstTruncated", [] { return justFailure(readEdits(u32(0))); }, "the 'elst' box is truncated"},
        // The boxes of movie fragments: one of many, so "a" box.
        TableRule{"TrexTruncated",
                  [] { return justFailure(readTrackExtends(cat({u32(0), u32(1), u32(1), u32(40), u32(10)}))); },
                  "a 'trex' box is truncated"},
        // A base data offset announced, and not there.
        TableRule{"TfhdTruncated", [] { return justFailure(readTrackFragmentHeader(cat({u32(1), u32(1), u32(0)}))); },
                  "a track fragment header is truncated"},
        TableRule{"TfdtTruncated", [] { return justFailure(readDecodeTime(cat({u32(0x01000000), u32(5)}))); },
                  "a 'tfdt' box is truncated"},
        // A data offset announced, and not there.
        TableRule{"TrunTruncated", [] { return justFailure(readTrackRun(cat({u32(1), u32(1)}))); },
                  "a 'trun' box is truncated"},
        TableRule{"TrunOverfull", [] { return justFailure(readTrackRun(cat({u32(0x200), u32(2), u32(5)}))); },
                  "a 'trun' box declares more samples than it holds"},
        // A size per sample more than its flags announce.
        TableRule{"TrunLongerThanItsSamples",
                  [] { return justFailure(readTrackRun(cat({u32(0x200), u32(1), u32(5), u32(6)}))); },
                  "a 'trun' box's size does not match its samples"}),
    [](const auto& info) { return std::string(info.param.name); });

// The rules the movie reader keeps around the tables, each with its own
// reason: a copied table is read whole (here an `elst` through its track),
// and the top level holds at most 100,000 boxes besides fragments and media
// data.
TEST(MovieRules, EachGivesItsOwnReason) {
    // Its elst declares two entries but holds one 12-byte version 0 edit, and the reason names the
    // track by its number.
    MoviePlan overfullEdits;
    overfullEdits.tracks = {trackPlan("vide", avcEntry(), {10, 20}, 1, 0)};
    overfullEdits.tracks[0].extraTrackBoxes =
        box("edts", {fullBox("elst", 0, cat({u32(2), u32(100), u32(0), u32(0x10000)}))});

    MoviePlan plain;
    plain.tracks = {trackPlan("vide", avcEntry(), {10, 20}, 1, 0)};
    // ftyp, wide and moov count, mdat does not: 100,001 boxes with these.
    Bytes manyBoxes = buildQuickTimeMovie(plain);
    // 99,998 empty free boxes of 8 bytes each bring the counted boxes to 100,001, one past the
    // limit.
    for (int i = 0; i < 100'000 - 3 + 1; ++i) append(manyBoxes, box("free", Bytes{}));

    const std::pair<Bytes, const char*> cases[] = {
        {buildQuickTimeMovie(overfullEdits), "the 'elst' box of track 1 declares more entries than it holds"},
        {manyBoxes, "the file holds too many top-level boxes"},
    };
    // Each file is read from memory and must fail with exactly its own reason.
    for (const auto& [file, reason] : cases) {
        SCOPED_TRACE(reason);
        MemoryByteSource source(file);
        auto movie = readMovie(source);
        ASSERT_FALSE(movie);
        EXPECT_EQ(movie.failure().reason, reason);
    }
    // One box fewer, 100,000, is still a movie.
    manyBoxes.resize(manyBoxes.size() - 8);
    // Dropping 8 bytes removes the last empty free box whole, which leaves 100,000 counted boxes,
    // the limit itself.
    MemoryByteSource source(manyBoxes);
    auto movie = readMovie(source);
    EXPECT_TRUE(movie) << movie.failure().reason;
}

}  // namespace
}  // namespace tavrelin::media::test
