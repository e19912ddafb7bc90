// The sample tables of fragmented movies, built from hand-made fragments
// whose every field is known; and the fragments that must be refused.
#include <gtest/gtest.h>

#include <atomic>

#include "box_bytes.h"
#include "platform/media/io/byte_source.h"
#include "platform/media/export_session.h"
#include "platform/media/source/fragment_reader.h"
#include "platform/media/header/moov_builder.h"
#include "platform/media/source/movie.h"

namespace tavrelin::media::test {
namespace {

// A movie header whose one track (ID `id`, media time scale 1000) has empty
// sample tables, or with `oneSampleAt` one sample of 4 bytes there; `mvex`
// gives the track defaults: description 1, duration 40, size 10, sync flags.
Bytes emptyMoov(std::uint32_t id = 1, bool withMvex = true, std::uint32_t oneSampleAt = 0, const Bytes& edts = {}) {
    const Bytes hdlr = fullBox("hdlr", 0, cat({u32(0), text("vide"), zeros(13)}));
    const Bytes stsd = fullBox("stsd", 0, cat({u32(1), box("tst1", cat({zeros(6), u16(1), zeros(78)}))}));
    const Bytes stbl =
        oneSampleAt ? box("stbl", {stsd, fullBox("stts", 0, cat({u32(1), u32(1), u32(40)})),
                                   fullBox("stsc", 0, cat({u32(1), u32(1), u32(1), u32(1)})),
                                   fullBox("stsz", 0, cat({u32(4), u32(1)})), fullBox("stco", 0, cat({u32(1), u32(oneSampleAt)}))})
                    : box("stbl", {stsd, fullBox("stts", 0, u32(0)), fullBox("stsc", 0, u32(0)),
                                   fullBox("stsz", 0, cat({u32(0), u32(0)})), fullBox("stco", 0, u32(0))});
    const Bytes mdhd = fullBox("mdhd", 0, cat({u32(0), u32(0), u32(1000), u32(0), u16(0x55C4), u16(0)}));
    const Bytes tkhd = fullBox("tkhd", 3, cat({u32(0), u32(0), u32(id), u32(0), u32(0), zeros(60)}));
    const Bytes mvhd = fullBox("mvhd", 0, cat({u32(0), u32(0), u32(1000), u32(0), zeros(80)}));
    const Bytes trex = fullBox("trex", 0, cat({u32(id), u32(1), u32(40), u32(10), u32(0)}));
    return box("moov", {mvhd, box("trak", {tkhd, edts, box("mdia", {mdhd, hdlr, box("minf", {stbl})})}),
                        withMvex ? box("mvex", {trex}) : Bytes{}});
}

// tfhd with only a track ID: the base is implicit.
Bytes tfhd(std::uint32_t id, std::uint32_t flags = 0, const Bytes& fields = {}) {
    return fullBox("tfhd", flags, cat({u32(id), fields}));
}
Bytes tfdt(std::uint64_t time) { return fullBox("tfdt", 0x01000000, u64(time)); }
// trun with `count` samples and nothing per sample (the defaults apply).
Bytes trun(std::uint32_t count, std::uint32_t flags = 0, const Bytes& fields = {}) {
    return fullBox("trun", flags, cat({u32(count), fields}));
}

const Bytes mfhd = fullBox("mfhd", 0, u32(1));

Result<std::unique_ptr<Movie>> read(const Bytes& file) {
    MemoryByteSource source(file);
    return readMovie(source);
}

TEST(FragmentReader, AnEmptyMvexWithoutFragmentsIsAPlainMovie) {
    const std::size_t moovSize = emptyMoov(1, true, 1).size();
    auto movie = read(cat({emptyMoov(1, true, std::uint32_t(moovSize + 8)), box("mdat", zeros(4))}));
    ASSERT_TRUE(movie) << movie.failure().reason;
    EXPECT_FALSE((*movie)->fragmented());
    EXPECT_EQ((*movie)->tracks[0].fragmentSamples, nullptr);
    EXPECT_EQ((*movie)->tracks[0].chunks.offsets, std::vector<std::uint64_t>{moovSize + 8});
}

// Announced fragments, none written, no sample anywhere: a recording that
// stopped before its first fragment, not an empty movie to call converted.
TEST(FragmentReader, AnnouncedFragmentsThatNeverCameAreRefused) {
    auto movie = read(cat({emptyMoov(), box("mdat", zeros(4))}));
    ASSERT_FALSE(movie);
    EXPECT_EQ(movie.failure().reason, IncompleteFragmentReason);
}

// Two fragments; the second has two runs, the second of which follows the
// first without a data offset; the second fragment starts 60 later than the
// first one ends (a gap the last sample before it absorbs).
TEST(FragmentReader, BuildsChunksFromRunsAndBasesFromTheMoof) {
    const Bytes moov = emptyMoov();
    const Bytes ftyp = box("ftyp", cat({text("isom"), u32(0)}));
    // Fragment 1: default-base-is-moof, data offset to its mdat payload, sizes per sample.
    auto fragment1 = [&](std::uint32_t dataOffset) {
        return box("moof", {fullBox("mfhd", 0, u32(1)),
                            box("traf", {tfhd(1, 0x020000), tfdt(0),
                                         trun(3, 0x201, cat({u32(dataOffset), u32(5), u32(6), u32(7)}))})});
    };
    const std::size_t moof1Size = fragment1(0).size();
    const Bytes moof1 = fragment1(std::uint32_t(moof1Size + 8));
    const Bytes mdat1 = box("mdat", zeros(18));
    // Fragment 2: the first traf's base is the moof (implicit); two runs of
    // defaults, the second continuing after the first.
    // A second traf, for the same track, starts where the first one's data ends.
    auto fragment2 = [&](std::uint32_t dataOffset) {
        return box("moof", {fullBox("mfhd", 0, u32(2)),
                            box("traf", {tfhd(1), tfdt(180), trun(2, 0x001, u32(dataOffset)), trun(1)}),
                            box("traf", {tfhd(1), trun(1)})});
    };
    const std::size_t moof2Size = fragment2(0).size();
    const Bytes moof2 = fragment2(std::uint32_t(moof2Size + 8));
    const Bytes mdat2 = box("mdat", zeros(40));
    const Bytes file = cat({ftyp, moov, moof1, mdat1, moof2, mdat2});
    auto movie = read(file);
    ASSERT_TRUE(movie) << movie.failure().reason;
    const Track& track = (*movie)->tracks[0];
    const std::uint64_t payload1 = ftyp.size() + moov.size() + moof1.size() + 8;
    const std::uint64_t payload2 = payload1 + mdat1.size() - 8 + moof2.size() + 8;
    EXPECT_EQ(track.chunks.offsets, (std::vector<std::uint64_t>{payload1, payload2, payload2 + 20, payload2 + 30}));
    EXPECT_EQ(track.chunks.sizes, (std::vector<std::uint64_t>{18, 20, 10, 10}));
    ASSERT_TRUE(track.fragmentSamples);
    EXPECT_EQ(track.fragmentSamples->sampleCount(), 7u);
    // 3 × 40 + 60 of gap + 4 × 40.
    EXPECT_EQ(track.fragmentSamples->mediaDuration(), 340u);

    // The whole output header builds, and the mvex is gone from it.
    auto build = buildMovie(**movie, {});
    ASSERT_TRUE(build) << build.failure().reason;
    std::vector<std::uint8_t> bytes;
    build->moov.write(bytes);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.find("mvex"), std::string::npos);
    EXPECT_EQ(text.find("stss"), std::string::npos) << "every sample is a sync sample";
}

// A second fragment that starts 70 before the first one ends keeps its
// time: the first fragment's last samples end sooner (40, 40, 40 become
// 40, 9, 1), and the track lasts until the second one ends.
TEST(FragmentReader, AFragmentThatStepsBackKeepsItsTime) {
    const Bytes mfhd = fullBox("mfhd", 0, u32(1));
    const Bytes moov = emptyMoov();
    auto fragment = [&](std::uint64_t start, std::uint32_t dataOffset) {
        return box("moof", {mfhd, box("traf", {tfhd(1, 0x020000), tfdt(start), trun(3, 0x1, u32(dataOffset))})});
    };
    const std::uint32_t payload = std::uint32_t(fragment(0, 0).size() + 8);
    auto movie = read(cat({moov, fragment(0, payload), box("mdat", zeros(30)), fragment(50, payload),
                           box("mdat", zeros(30))}));
    ASSERT_TRUE(movie) << movie.failure().reason;
    EXPECT_EQ((*movie)->tracks[0].fragmentSamples->mediaDuration(), 50u + 3 * 40);
}

// Each run with a data offset lies that far from the traf's base, not from
// the previous run's end: another track's runs may lie between them.
TEST(FragmentReader, RunOffsetsCountFromTheBase) {
    auto fragment = [&](std::uint32_t dataOffset) {
        return box("moof", {fullBox("mfhd", 0, u32(1)),
                            box("traf", {tfhd(1, 0x020000), trun(1, 0x1, u32(dataOffset)),
                                         trun(1, 0x1, u32(dataOffset + 30)), trun(1)})});
    };
    const Bytes moov = emptyMoov();
    const std::uint32_t payload = std::uint32_t(fragment(0).size() + 8);
    auto movie = read(cat({moov, fragment(payload), box("mdat", zeros(50))}));
    ASSERT_TRUE(movie) << movie.failure().reason;
    const std::uint64_t at = moov.size() + payload;
    EXPECT_EQ((*movie)->tracks[0].chunks.offsets, (std::vector<std::uint64_t>{at, at + 30, at + 40}));
}

// The elst entries of an output moov: (duration, media time).
std::vector<std::pair<std::uint32_t, std::int32_t>> editsOf(const std::vector<std::uint8_t>& moov) {
    const std::string text(moov.begin(), moov.end());
    const auto at = text.find("elst");
    if (at == std::string::npos) return {};
    auto word = [&](std::size_t i) {
        return std::uint32_t(moov[i]) << 24 | std::uint32_t(moov[i + 1]) << 16 | std::uint32_t(moov[i + 2]) << 8 |
               moov[i + 3];
    };
    std::vector<std::pair<std::uint32_t, std::int32_t>> edits;
    for (std::uint32_t e = 0, count = word(at + 8); e < count; ++e)
        edits.push_back({word(at + 12 + 12 * e), std::int32_t(word(at + 16 + 12 * e))});
    return edits;
}

// A track whose first fragment starts at 400 (`tfdt`): its own edit list
// (enter the media at 1000, "to the end") moves with the samples, which now
// decode from 0; without one, an empty edit keeps the start.
TEST(FragmentReader, ALateFirstFragmentMovesTheEdits) {
    auto file = [](const Bytes& edts) {
        const Bytes moov = emptyMoov(1, true, 0, edts);
        auto fragment = [&](std::uint32_t dataOffset) {
            return box("moof", {fullBox("mfhd", 0, u32(1)),
                                box("traf", {tfhd(1), tfdt(400), trun(50, 0x001, u32(dataOffset))})});
        };
        const std::size_t moofSize = fragment(0).size();
        return cat({moov, fragment(std::uint32_t(moofSize + 8)), box("mdat", zeros(500))});
    };
    // 50 samples of 40: 2000 of media, in a movie time scale equal to the media's.
    const Bytes ownEdits = box("edts", {fullBox("elst", 0, cat({u32(1), u32(0), u32(1000), u32(0x00010000)}))});
    struct Case {
        Bytes edts;
        std::vector<std::pair<std::uint32_t, std::int32_t>> expected;
    };
    for (const auto& c : {Case{ownEdits, {{1400, 600}}}, Case{Bytes{}, {{400, -1}, {2000, 0}}}}) {
        auto movie = read(file(c.edts));
        ASSERT_TRUE(movie) << movie.failure().reason;
        EXPECT_EQ((*movie)->tracks[0].firstDecodeTime, 400u);
        auto build = buildMovie(**movie, {});
        ASSERT_TRUE(build) << build.failure().reason;
        std::vector<std::uint8_t> bytes;
        build->moov.write(bytes);
        EXPECT_EQ(editsOf(bytes), c.expected);
    }
}

// An edit of the source is moved with the samples; only an empty one has a
// media time below 0 (-1), and one below that names no place in the media.
TEST(FragmentReader, AnEditBelowTheMediaIsRefused) {
    auto edits = [](std::int32_t mediaTime) {
        return box("edts", {fullBox("elst", 0, cat({u32(1), u32(100), u32(std::uint32_t(mediaTime)), u32(0x10000)}))});
    };
    for (const std::int32_t mediaTime : {-1, -2, INT32_MIN}) {
        SCOPED_TRACE(mediaTime);
        const Bytes moov = emptyMoov(1, true, 0, edits(mediaTime));
        auto fragment = [&](std::uint32_t dataOffset) {
            return box("moof", {fullBox("mfhd", 0, u32(1)), box("traf", {tfhd(1), trun(1, 0x001, u32(dataOffset))})});
        };
        auto movie = read(cat({moov, fragment(std::uint32_t(fragment(0).size() + 8)), box("mdat", zeros(10))}));
        ASSERT_TRUE(movie) << movie.failure().reason;
        auto build = buildMovie(**movie, {});
        if (mediaTime == -1) {
            ASSERT_TRUE(build) << build.failure().reason;
            std::vector<std::uint8_t> bytes;
            build->moov.write(bytes);
            EXPECT_EQ(editsOf(bytes), (std::vector<std::pair<std::uint32_t, std::int32_t>>{{100, -1}}));
        } else {
            ASSERT_FALSE(build);
            EXPECT_EQ(build.failure().reason, "the edit list of track 1 is damaged");
        }
    }
}

// The sync samples of a movie whose moov describes the first samples itself
// (`-movflags frag_keyframe`): its own `stss` for those, each run's sample
// flags for the rest (the first-sample flags for the first one).
TEST(FragmentReader, SyncSamplesComeFromTheMoovAndTheRuns) {
    auto moovAt = [](std::uint32_t chunkAt) {
        const Bytes hdlr = fullBox("hdlr", 0, cat({u32(0), text("vide"), zeros(13)}));
        const Bytes stsd = fullBox("stsd", 0, cat({u32(1), box("tst1", cat({zeros(6), u16(1), zeros(78)}))}));
        // Three samples of 4 bytes in one chunk; the first and the third are sync samples.
        const Bytes stbl = box("stbl", {stsd, fullBox("stts", 0, cat({u32(1), u32(3), u32(40)})),
                                        fullBox("stss", 0, cat({u32(2), u32(1), u32(3)})),
                                        fullBox("stsc", 0, cat({u32(1), u32(1), u32(3), u32(1)})),
                                        fullBox("stsz", 0, cat({u32(4), u32(3)})),
                                        fullBox("stco", 0, cat({u32(1), u32(chunkAt)}))});
        const Bytes mdhd = fullBox("mdhd", 0, cat({u32(0), u32(0), u32(1000), u32(0), u16(0x55C4), u16(0)}));
        const Bytes tkhd = fullBox("tkhd", 3, cat({u32(0), u32(0), u32(1), u32(0), u32(0), zeros(60)}));
        const Bytes mvhd = fullBox("mvhd", 0, cat({u32(0), u32(0), u32(1000), u32(0), zeros(80)}));
        const Bytes trex = fullBox("trex", 0, cat({u32(1), u32(1), u32(40), u32(10), u32(0x01010000)}));
        return box("moov", {mvhd, box("trak", {tkhd, box("mdia", {mdhd, hdlr, box("minf", {stbl})})}),
                            box("mvex", {trex})});
    };
    const std::size_t moovSize = moovAt(0).size();
    const Bytes own = cat({moovAt(std::uint32_t(moovSize + 8)), box("mdat", zeros(12))});
    // Three samples after them: a sync sample by its first-sample flags, then
    // two that are not, one by the defaults of `trex`, one by its own flags
    // (a run with flags per sample), and a sync sample by its own.
    auto fragment = [](std::uint32_t dataOffset) {
        return cat({box("moof", {mfhd, box("traf", {tfhd(1, 0x020000), tfdt(120),
                                                    trun(2, 0x005, cat({u32(dataOffset), u32(0x02000000)})),
                                                    trun(2, 0x400, cat({u32(0x00010000), u32(0)}))})}),
                    box("mdat", zeros(40))});
    };
    const std::uint32_t payload = std::uint32_t(fragment(0).size() - 40);
    auto movie = read(cat({own, fragment(payload)}));
    ASSERT_TRUE(movie) << movie.failure().reason;
    auto build = buildMovie(**movie, {});
    ASSERT_TRUE(build) << build.failure().reason;
    std::vector<std::uint8_t> bytes;
    build->moov.write(bytes);
    const std::string text(bytes.begin(), bytes.end());
    const auto at = text.find("stss");
    ASSERT_NE(at, std::string::npos);
    auto word = [&](std::size_t i) {
        return std::uint32_t(bytes[i]) << 24 | std::uint32_t(bytes[i + 1]) << 16 | std::uint32_t(bytes[i + 2]) << 8 |
               bytes[i + 3];
    };
    std::vector<std::uint32_t> sync;
    for (std::uint32_t e = 0, count = word(at + 8); e < count; ++e) sync.push_back(word(at + 12 + 4 * e));
    EXPECT_EQ(sync, (std::vector<std::uint32_t>{1, 3, 4, 7}));
}

// Each run with samples is a chunk of the output and charged against the
// chunks a movie index may hold; one past them is refused.
TEST(FragmentReader, RunsAreChargedAgainstTheChunkBudget) {
    auto fragment = [&](std::uint32_t dataOffset) {
        return box("moof", {mfhd, box("traf", {tfhd(1, 0x020000), trun(1, 0x1, u32(dataOffset)), trun(0), trun(1)})});
    };
    const Bytes file = cat({emptyMoov(), fragment(std::uint32_t(fragment(0).size() + 8)), box("mdat", zeros(20))});
    MemoryByteSource source(file);
    for (const std::uint64_t budget : {2u, 1u}) {
        SCOPED_TRACE(budget);
        // Only the descriptions: the fragments are read here, on the budget.
        auto movie = readMovie(source, ReadScope::Descriptions);
        ASSERT_TRUE(movie) << movie.failure().reason;
        std::uint64_t left = budget;
        auto read = readFragments(source, **movie, left);
        if (budget == 2) {
            ASSERT_TRUE(read) << read.failure().reason;
            EXPECT_EQ(left, 0u) << "an empty run is no chunk";
            EXPECT_EQ((*movie)->tracks[0].chunks.offsets.size(), 2u);
        } else {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.failure().reason, "the movie's fragments hold more runs than a movie index may hold");
        }
    }
}

struct BadFragment {
    const char* name;
    Bytes tail;  // what follows the moov
    FailureKind kind;
    const char* reason;
};

class FragmentReaderRefuses : public ::testing::TestWithParam<BadFragment> {};

TEST_P(FragmentReaderRefuses, WithAReason) {
    auto movie = read(cat({emptyMoov(), GetParam().tail}));
    ASSERT_FALSE(movie);
    EXPECT_EQ(movie.failure().kind, GetParam().kind) << movie.failure().reason;
    EXPECT_NE(movie.failure().reason.find(GetParam().reason), std::string::npos) << movie.failure().reason;
}

INSTANTIATE_TEST_SUITE_P(
    Table, FragmentReaderRefuses,
    ::testing::Values(
        BadFragment{"UnknownTrack", box("moof", {mfhd, box("traf", {tfhd(7), trun(1)})}), FailureKind::Unreadable,
                    "track ID 7"},
        // 2^32-1 samples of default size: refused before anything is allocated for them.
        BadFragment{"HugeSampleCount", box("moof", {mfhd, box("traf", {tfhd(1), trun(0xFFFFFFFF)})}),
                    FailureKind::Unreadable, "more samples than a movie index may hold"},
        BadFragment{"CountPastItsBox", box("moof", {mfhd, box("traf", {tfhd(1), trun(1000, 0x200, u32(5))})}),
                    FailureKind::Unreadable, "declares more samples than it holds"},
        BadFragment{"NoSuchDescription",
                    box("moof", {mfhd, box("traf", {tfhd(1, 0x02, u32(2)), trun(1)})}), FailureKind::Unreadable,
                    "sample description"},
        // The run's 10 bytes would start after the moof, where the file ends.
        BadFragment{"RunPastTheEnd", box("moof", {mfhd, box("traf", {tfhd(1), trun(1, 0x1, u32(200))})}),
                    FailureKind::Incompatible, IncompleteFragmentReason},
        BadFragment{"CutMoof", cat({u32(500), text("moof"), mfhd}), FailureKind::Incompatible,
                    IncompleteFragmentReason},
        // The moof takes 68 bytes: its two samples start in the mdat after it, which holds only 4.
        BadFragment{"CutMdat",
                    cat({box("moof", {mfhd, box("traf", {tfhd(1), trun(2, 0x1, u32(76))})}), u32(100),
                         text("mdat"), zeros(4)}),
                    FailureKind::Incompatible, IncompleteFragmentReason},
        // One or two bytes into the next moof: its size field begins with zeros.
        BadFragment{"CutOneByteIntoTheNextMoof",
                    cat({box("moof", {mfhd, box("traf", {tfhd(1), trun(0)})}), Bytes{0}}),
                    FailureKind::Incompatible, IncompleteFragmentReason},
        BadFragment{"CutTwoBytesIntoTheNextMoof",
                    cat({box("moof", {mfhd, box("traf", {tfhd(1), trun(0)})}), Bytes{0, 0}}),
                    FailureKind::Incompatible, IncompleteFragmentReason},
        // A size per sample more than the flags announce (as when the
        // composition-offset flag of a trun is lost).
        BadFragment{"RunLongerThanItsFlags",
                    box("moof", {mfhd, box("traf", {tfhd(1), trun(1, 0x200, cat({u32(5), u32(6)}))})}),
                    FailureKind::Unreadable, "a 'trun' box's size does not match its samples"},
        // Damaged timing (media time scale 1000, samples of 40 unless given).
        BadFragment{"FirstFragmentADayLate",
                    box("moof", {mfhd, box("traf", {tfhd(1), tfdt(86'400'001), trun(1)})}),
                    FailureKind::Unreadable, "the first fragment of track 1 starts more than a day into the movie"},
        BadFragment{"GapOfMoreThanAnHour",
                    cat({box("moof", {mfhd, box("traf", {tfhd(1), tfdt(0), trun(1)})}),
                         box("moof", {mfhd, box("traf", {tfhd(1), tfdt(3'600'041), trun(1)})})}),
                    FailureKind::Unreadable, "starts more than an hour after the previous one ends"},
        // The two samples before it can end 78 sooner, not 79.
        BadFragment{"BackFurtherThanItsSamplesMakeRoom",
                    cat({box("moof", {mfhd, box("traf", {tfhd(1), tfdt(0), trun(2)})}),
                         box("moof", {mfhd, box("traf", {tfhd(1), tfdt(1), trun(1)})})}),
                    FailureKind::Unreadable,
                    "a fragment of track 1 starts earlier than the samples before it can make room for"},
        BadFragment{"BackInTime",
                    cat({box("moof", {mfhd, box("traf", {tfhd(1), tfdt(0), trun(1, 0x100, u32(5000))})}),
                         box("moof", {mfhd, box("traf", {tfhd(1), tfdt(3999), trun(1)})})}),
                    FailureKind::Unreadable, "a fragment of track 1 starts before the previous one ends"},
        BadFragment{"FarCompositionOffset",
                    box("moof", {mfhd, box("traf", {tfhd(1), trun(2, 0x800, cat({u32(80), u32(10'001)}))})}),
                    FailureKind::Unreadable, "a composition offset of track 1 lies far beyond its frame durations"},
        BadFragment{"CutInTheNextHeader",
                    cat({box("moof", {mfhd, box("traf", {tfhd(1), trun(0)})}), Bytes{0, 0, 1}}),
                    FailureKind::Incompatible, IncompleteFragmentReason},
        // A 64-bit base data offset that the run's data offset would carry
        // past 2^64, round to byte 89 of the file.
        BadFragment{"WrappingDataOffset",
                    box("moof", {mfhd, box("traf", {tfhd(1, 0x1, u64(UINT64_MAX - 10)), trun(1, 0x1, u32(100))})}),
                    FailureKind::Unreadable, "a track run begins past any file"},
        // A version 0 offset above INT32_MAX, then a negative one (version 1):
        // no ctts version holds both. Both runs lie in the moof itself.
        BadFragment{"OffsetsNoCttsHolds",
                    // Samples of 2^27 (so long that such offsets are plausible).
                    box("moof", {mfhd, box("traf", {tfhd(1), trun(1, 0x900, cat({u32(1u << 27), u32(0x80000000u)})),
                                                    fullBox("trun", 0x01000900,
                                                            cat({u32(1), u32(1u << 27), u32(0xFFFFFFD8u)}))})}),
                    FailureKind::Unreadable, "a composition offset of track 1 is out of range"}),
    [](const auto& info) { return std::string(info.param.name); });

// An edit that runs "to the end" (duration 0, media time 80: FFmpeg's
// `delay_moov`) lasts until the last frame shown ends, which composition
// offsets put past the sum of the durations: else that frame would be cut.
// The duration field of the first mdhd (version 0) of an output moov.
std::uint32_t mediaDurationOf(const std::vector<std::uint8_t>& moov) {
    const std::string text(moov.begin(), moov.end());
    const auto at = text.find("mdhd");
    if (at == std::string::npos) return 0;
    return std::uint32_t(moov[at + 20]) << 24 | std::uint32_t(moov[at + 21]) << 16 |
           std::uint32_t(moov[at + 22]) << 8 | moov[at + 23];
}

// B-frames decoded at 0, 40, 80, 120 and shown at 80, 200, 120, 160: the
// durations add up to 160, the first frame shown starts at 80 and the last
// one ends at 240. The media lasts the sum of the durations; the edit enters
// it at the first frame shown and lasts until the last one ends. A source
// that says so ("to the end" from 80) shows its first frame at 0; one that
// says nothing shows it at 80, after the composition delay, and a late first
// fragment (400) that much later: an empty edit in front keeps either.
TEST(FragmentReader, BFramesAreShownWhenTheSourceShowsThem) {
    const Bytes toTheEnd = box("edts", {fullBox("elst", 0, cat({u32(1), u32(0), u32(80), u32(0x00010000)}))});
    struct Case {
        Bytes edts;
        std::uint64_t start;
        std::vector<std::pair<std::uint32_t, std::int32_t>> expected;
    };
    for (const auto& c : {Case{toTheEnd, 0, {{160, 80}}}, Case{Bytes{}, 0, {{80, -1}, {160, 80}}},
                          Case{Bytes{}, 400, {{480, -1}, {160, 80}}}}) {
        const Bytes moov = emptyMoov(1, true, 0, c.edts);
        auto fragment = [&](std::uint32_t dataOffset) {
            return box("moof", {mfhd, box("traf", {tfhd(1), tfdt(c.start),
                                                   trun(4, 0x801, cat({u32(dataOffset), u32(80), u32(160), u32(40),
                                                                       u32(40)}))})});
        };
        const std::size_t moofSize = fragment(0).size();
        auto movie = read(cat({moov, fragment(std::uint32_t(moofSize + 8)), box("mdat", zeros(40))}));
        ASSERT_TRUE(movie) << movie.failure().reason;
        auto build = buildMovie(**movie, {});
        ASSERT_TRUE(build) << build.failure().reason;
        std::vector<std::uint8_t> bytes;
        build->moov.write(bytes);
        EXPECT_EQ(editsOf(bytes), c.expected) << "starting at " << c.start;
        EXPECT_EQ(mediaDurationOf(bytes), 160u) << "starting at " << c.start;
    }
}

// The fragments are read in pieces; a set cancel flag ends the read.
TEST(FragmentReader, ACancelledReadStops) {
    auto fragment = [&](std::uint32_t dataOffset) {
        return box("moof", {mfhd, box("traf", {tfhd(1), trun(2, 0x1, u32(dataOffset))})});
    };
    const Bytes file = cat({emptyMoov(), fragment(std::uint32_t(fragment(0).size() + 8)), box("mdat", zeros(20))});
    MemoryByteSource source(file);
    std::atomic<bool> cancelled{false};
    auto movie = readMovie(source, ReadScope::Everything, &cancelled);
    ASSERT_TRUE(movie) << movie.failure().reason;
    EXPECT_EQ((*movie)->tracks[0].fragmentSamples->sampleCount(), 2u);
    cancelled = true;
    movie = readMovie(source, ReadScope::Everything, &cancelled);
    ASSERT_FALSE(movie);
    EXPECT_EQ(movie.failure().kind, FailureKind::Cancelled);
}

// A flood of empty fragments costs a bounded count of headers: the movie
// keeps no `moof` among its top-level boxes, and one fragment more than
// MaxFragmentCount is refused, at either scope, with a sentence.
TEST(FragmentReader, FragmentsAreCounted) {
    const Bytes emptyMoof = box("moof", Bytes{});
    Bytes file = cat({emptyMoov(), box("moof", {mfhd, box("traf", {tfhd(1), trun(0)})})});
    file.reserve(file.size() + (MaxFragmentCount + 1) * emptyMoof.size());
    for (std::uint64_t i = 1; i < MaxFragmentCount; ++i) append(file, emptyMoof);
    {
        MemoryByteSource source(file);
        auto movie = readMovie(source, ReadScope::Everything);
        ASSERT_TRUE(movie) << movie.failure().reason;
        EXPECT_EQ((*movie)->fragments.size(), MaxFragmentCount);
        EXPECT_EQ((*movie)->topLevel.size(), 1u) << "only the moov";
    }
    append(file, emptyMoof);
    MemoryByteSource source(file);
    for (auto scope : {ReadScope::Descriptions, ReadScope::Everything}) {
        auto movie = readMovie(source, scope);
        ASSERT_FALSE(movie);
        EXPECT_EQ(movie.failure().kind, FailureKind::Incompatible);
        EXPECT_EQ(movie.failure().reason, TooManyFragmentsReason);
    }
}

// What the export would refuse without reading a fragment, opening the movie
// for its descriptions refuses too: a dry run then says what the real run does.
TEST(FragmentReader, DescriptionsAlreadySeeAnInterruptedRecording) {
    // The moof takes 68 bytes: its two samples start in the mdat after it,
    // which declares 100 bytes and holds 4.
    const Bytes cutMdat = cat({emptyMoov(), box("moof", {mfhd, box("traf", {tfhd(1), trun(2, 0x1, u32(76))})}),
                               u32(100), text("mdat"), zeros(4)});
    // Fragments announced, none written, no sample of its own.
    const Bytes noFragment = cat({emptyMoov(), box("mdat", zeros(4))});
    for (const Bytes* file : {&cutMdat, &noFragment}) {
        MemoryByteSource source(*file);
        for (auto scope : {ReadScope::Descriptions, ReadScope::Everything}) {
            auto movie = readMovie(source, scope);
            ASSERT_FALSE(movie);
            EXPECT_EQ(movie.failure().kind, FailureKind::Incompatible);
            EXPECT_EQ(movie.failure().reason, IncompleteFragmentReason);
        }
    }
}

// A recording cut anywhere in its last fragment (its moof header, its body,
// its mdat header or data) keeps exactly the fragments before it; how long
// the lost one was is its own length once its moof is whole, before that
// the length of the fragment before it.
TEST(FragmentReader, ACutRecordingKeepsItsCompleteFragments) {
    const Bytes moov = emptyMoov();
    auto fragment = [&](std::uint32_t sequence, std::uint64_t time) {
        auto moof = [&](std::uint32_t dataOffset) {
            return box("moof", {fullBox("mfhd", 0, u32(sequence)),
                                box("traf", {tfhd(1, 0x020000), tfdt(time), trun(2, 0x1, u32(dataOffset))})});
        };
        return cat({moof(std::uint32_t(moof(0).size() + 8)), box("mdat", zeros(20))});
    };
    const Bytes complete = cat({moov, fragment(1, 0)});
    const Bytes file = cat({complete, fragment(2, 80)});
    const std::size_t moofEnd = complete.size() + fragment(2, 80).size() - 28;
    for (std::size_t cut = complete.size() + 1; cut < file.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const Bytes prefix(file.begin(), file.begin() + std::ptrdiff_t(cut));
        MemoryByteSource source(prefix);
        auto opened = readMovie(source, ReadScope::Descriptions);
        ASSERT_TRUE(opened) << opened.failure().reason;
        // Only a cut right after a whole moof needs its runs read to be seen.
        if (cut != moofEnd) {
            EXPECT_TRUE((*opened)->interruption);
        }
        auto movie = readMovie(source);
        ASSERT_TRUE(movie) << movie.failure().reason;
        ASSERT_TRUE((*movie)->interruption);
        const Track& track = (*movie)->tracks[0];
        EXPECT_EQ(track.fragmentSamples->sampleCount(), 2u);
        EXPECT_EQ(track.chunks.offsets, (std::vector<std::uint64_t>{complete.size() - 20}));
        EXPECT_EQ((*movie)->interruption->lostSeconds, std::optional<double>(0.08));
    }
    for (const Bytes* whole : {&complete, &file}) {
        auto movie = read(*whole);
        ASSERT_TRUE(movie) << movie.failure().reason;
        EXPECT_FALSE((*movie)->interruption);
    }
    // Four zero bytes after the last fragment are a terminator, not a cut.
    auto padded = read(cat({file, zeros(4)}));
    ASSERT_TRUE(padded) << padded.failure().reason;
    EXPECT_FALSE((*padded)->interruption);
}

// A recording whose last blocks were never written ends in zeros where its
// boxes should be: cut anywhere from the end of its first fragment on and
// filled with zeros past where the second would end, it keeps exactly the
// first fragment and says so, whatever the zeros make of the moof, trun or
// mdat they fill; cut inside the first fragment, nothing can be recovered.
// Zeros inside whole boxes are samples, and a few after them padding.
TEST(FragmentReader, AZeroFilledTailEndsTheRecording) {
    const Bytes moov = emptyMoov();
    auto fragment = [&](std::uint32_t sequence, std::uint64_t time, std::uint8_t fill) {
        auto moof = [&](std::uint32_t dataOffset) {
            return box("moof", {fullBox("mfhd", 0, u32(sequence)),
                                box("traf", {tfhd(1, 0x020000), tfdt(time), trun(2, 0x1, u32(dataOffset))})});
        };
        return cat({moof(std::uint32_t(moof(0).size() + 8)), box("mdat", Bytes(20, fill))});
    };
    const Bytes complete = cat({moov, fragment(1, 0, 0xAB)});
    const Bytes file = cat({complete, fragment(2, 80, 0xCD)});
    for (std::size_t cut = complete.size(); cut < file.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        Bytes filled(file.begin(), file.begin() + std::ptrdiff_t(cut));
        filled.resize(file.size() + 64, 0);
        MemoryByteSource source(filled);
        auto movie = readMovie(source);
        ASSERT_TRUE(movie) << movie.failure().reason;
        ASSERT_TRUE((*movie)->interruption);
        EXPECT_EQ((*movie)->interruption->lostSeconds, std::optional<double>(0.08));
        const Track& track = (*movie)->tracks[0];
        EXPECT_EQ(track.fragmentSamples->sampleCount(), 2u);
        EXPECT_EQ(track.chunks.offsets, (std::vector<std::uint64_t>{complete.size() - 20}));
    }
    for (std::size_t cut = moov.size(); cut < complete.size(); cut += 7) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        Bytes filled(complete.begin(), complete.begin() + std::ptrdiff_t(cut));
        filled.resize(file.size() + 64, 0);
        auto movie = read(filled);
        ASSERT_FALSE(movie);
        EXPECT_EQ(movie.failure().reason, IncompleteFragmentReason);
    }
    const Bytes silent = cat({complete, fragment(2, 80, 0)});
    for (const Bytes& whole : {silent, cat({silent, zeros(7)})}) {
        auto movie = read(whole);
        ASSERT_TRUE(movie) << movie.failure().reason;
        EXPECT_FALSE((*movie)->interruption);
        EXPECT_EQ((*movie)->tracks[0].fragmentSamples->sampleCount(), 4u);
    }
}

// Opening a file only for its descriptions does not read the fragments.
TEST(FragmentReader, DescriptionsLeaveTheFragmentsUnread) {
    const Bytes file = cat({emptyMoov(), box("moof", {mfhd, box("traf", {tfhd(7), trun(1)})})});
    MemoryByteSource source(file);
    auto movie = readMovie(source, ReadScope::Descriptions);
    ASSERT_TRUE(movie) << movie.failure().reason;
    EXPECT_TRUE((*movie)->fragmented());
    EXPECT_FALSE(readMovie(source, ReadScope::Everything));
}

}  // namespace
}  // namespace tavrelin::media::test
