/*
 * Checks verifyOutput, which reads a laid-out movie header back and compares it with its source. A
 * QuickTime movie shaped like a phone's, or a late-starting fragmented movie, goes through
 * readMovie, readMetadata, buildMovie and layOut into a LaidOut. A Tampering then changes a field
 * of the laid-out header, or the list of expected items, and the test compares the failure kind
 * and the whole reason with an exact sentence built by differs or unreadable. headerField and
 * byteAfter find the field to change by reading the header back with payloadAt and trackBox, or by
 * searching for a box type. Other tests compare summarizeTrack of source and output and check that
 * an `edts` zero terminator is dropped.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "box_bytes.h"
#include "platform/media/export_session.h"
#include "platform/media/source/metadata_codec.h"
#include "platform/media/layout/mp4_layout.h"
#include "platform/media/verify/output_verifier.h"
#include "quicktime_movie.h"

namespace tavrelin::media::test {
namespace {

// A source movie, what the builder made of it, its layout and its metadata,
// ready to be checked after one of them has been tampered with.
struct LaidOut {
    // The source bytes, moved in before they are read.
    Bytes file;
    // The movie read from `file`. verifyOutput compares the output against it.
    std::unique_ptr<Movie> movie;
    MovieBuild build;
    Mp4Layout layout;
    // The metadata read from the source. Tamperings may add to or reorder this list to change what
    // verifyOutput expects.
    std::vector<MetadataItem> items;
};

// One edit: duration 100, media time 0 and rate 0x00010000, the same triple
// TrackSummariesOfSourceAndOutputAgree expects in the video summary.
const Bytes kEditList = fullBox("elst", 0, cat({u32(1), u32(100), u32(0), u32(0x00010000)}));

// The file is laid out as the export lays it out, into `laid` (ASSERT_NO_FATAL_FAILURE).
void layOut(Bytes file, LaidOut& laid) {
    // Each step fills one field and stops at the first failure; the ASSERTs only return from this
    // function, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    laid.file = std::move(file);
    MemoryByteSource source(laid.file);
    auto movie = readMovie(source);
    ASSERT_TRUE(movie) << movie.failure().reason;
    laid.movie = std::move(*movie);
    auto items = readMetadata(*laid.movie);
    ASSERT_TRUE(items) << items.failure().reason;
    laid.items = std::move(*items);
    // The build is given the items read from the source, so the output rewrites the same metadata
    // that verifyOutput later expects.
    auto build = buildMovie(*laid.movie, laid.items);
    ASSERT_TRUE(build) << build.failure().reason;
    laid.build = std::move(*build);
    auto layout = layOut(*laid.movie, laid.build, 4096);
    ASSERT_TRUE(layout) << layout.failure().reason;
    laid.layout = std::move(*layout);
}

// `edts`: the video track's edit list box.
void layOutPhoneLikeMovie(LaidOut& laid, const Bytes& edts = box("edts", {kEditList})) {
    MoviePlan plan;
    // Four video samples of 100, 50, 70 and 30 bytes (250 in all) at two per chunk give two
    // chunks.
    TrackPlan video = trackPlan("vide", avcEntry(), {100, 50, 70, 30}, 2, 0x7FFF);
    video.extraTrackBoxes = edts;
    // Three audio samples at three per chunk give a single chunk.
    plan.tracks = {video, trackPlan("soun", soundEntryV1WithWave(esdsBox()), {7, 8, 9}, 3, 2)};
    // The movie-level `meta` holds two items and the `udta` one holds two more, which makes the
    // four items the tests assert.
    plan.extraMoovBoxes = cat({phoneQuickTimeMetadata(), box("udta", cat({iTunesUserDataMeta()}))});
    layOut(buildQuickTimeMovie(plan), laid);
}

// Where the payload of a box of the laid-out moov starts in the header.
std::size_t payloadAt(const Bytes& header, const std::function<const Box*(const Movie&)>& pick) {
    // The laid-out header is parsed as a movie on its own, so box positions come from the output
    // rather than from the source.
    MemoryByteSource source(header);
    auto movie = readMovie(source);
    // If reading fails or `pick` finds nothing, the EXPECT records a failure and the function
    // returns 0.
    const Box* box = movie ? pick(**movie) : nullptr;
    EXPECT_NE(box, nullptr);
    // The box's offset is added to moov's and its header is skipped, so the result indexes the
    // box's payload, starting at the version and flags of a full box, within `header` itself.
    return box ? std::size_t((*movie)->moovHeader.offset + box->header.offset + box->header.headerSize) : 0;
}

// Packs the four characters big-endian with the first one highest, through uint8_t so that a
// character at or above 0x80 does not sign-extend into the upper bytes.
FourCC fourcc(const char* type) {
    return FourCC(std::uint32_t(std::uint8_t(type[0])) << 24 | std::uint32_t(std::uint8_t(type[1])) << 16 |
                  std::uint32_t(std::uint8_t(type[2])) << 8 | std::uint8_t(type[3]));
}

// The parents are searched in the order stbl, mdia, trak and then edts, and the first match wins,
// so `elst` is found inside `edts`. Null parents are skipped, but `t.trak` itself must not be
// null.
const Box* trackBox(const Movie& movie, std::size_t track, const char* type) {
    const auto& t = movie.tracks[track];
    for (const Box* parent : {t.stbl, t.mdia, t.trak, t.trak->child(FourCC("edts"))})
        if (const Box* box = parent ? parent->child(fourcc(type)) : nullptr) return box;
    return nullptr;
}

// Writes `value` big-endian at `at`; the caller keeps `at + 4` within `bytes`.
void put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    const Bytes v = u32(value);
    std::copy(v.begin(), v.end(), bytes.begin() + std::ptrdiff_t(at));
}

// Changes one 32-bit field of a box of track `track` in the laid-out header.
std::function<void(LaidOut&)> headerField(std::size_t track, const char* type, std::size_t offset, std::uint32_t add) {
    // The captures are by value, because the returned function runs after the arguments have gone.
    return [=](LaidOut& laid) {
        auto& header = laid.layout.header;
        // `offset` counts from the payload start, version and flags included. For `mdhd` version
        // 0, for example, 12 is the time scale and 16 the duration.
        const std::size_t at = payloadAt(header, [&](const Movie& m) { return trackBox(m, track, type); }) + offset;
        // The addition wraps modulo 2^32, so `add` of uint32_t(-1) subtracts one. Adding 0x10000
        // to the word covering a 16-bit field raises that field by one.
        put32(header, at, std::uint32_t(header[at] << 24 | header[at + 1] << 16 | header[at + 2] << 8 | header[at + 3]) + add);
    };
}

struct Tampering {
    const char* name;
    std::function<void(LaidOut&)> tamper;
    std::optional<FailureKind> kind;  // none: the output passes
    std::string reason;  // the whole reason
};

// Tampers with a laid-out header and checks what the read-back says of it.
void expectVerdict(LaidOut& laid, const Tampering& t) {
    // The tampering runs before verification, so it can change either the header or the items
    // verifyOutput expects.
    t.tamper(laid);
    const auto verified = verifyOutput(*laid.movie, laid.layout, laid.items);
    // Without an expected kind, the case must verify cleanly, and any failure reason is printed.
    if (!t.kind) {
        EXPECT_TRUE(verified) << verified.failure().reason;
        return;
    }
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.failure().kind, *t.kind);
    EXPECT_EQ(verified.failure().reason, t.reason);
}

// The full sentence verifyOutput gives when the read-back differs from the source, so reasons are
// compared whole.
std::string differs(const std::string& what) {
    return "The converted movie would not match its source (" + what + "), so it was not saved.";
}
// The full sentence given when the header cannot be read back; `clause` is the reader's own
// reason.
std::string unreadable(const std::string& clause) {
    return "The converted movie could not be read back (" + clause + "), so it was not saved.";
}

// Changes a byte of the laid-out header: the `at`th after the first `text`.
std::function<void(LaidOut&)> byteAfter(const std::string& text, std::size_t at) {
    return [=](LaidOut& laid) {
        auto& header = laid.layout.header;
        // Only the first occurrence counts, so the text must be a box type that appears first
        // where the tampering is meant to land.
        const auto found = std::search(header.begin(), header.end(), text.begin(), text.end());
        ASSERT_NE(found, header.end()) << text;
        // Flipping the low bit always changes the byte. `at` counts from the first letter of the
        // type, so for `avcC` 5 is the second payload byte, and for the `esds` full box 12 is the
        // fifth byte after its version and flags.
        found[std::ptrdiff_t(at)] ^= 1;
    };
}

// Offsets in the payload of `stsd`: its first entry's type, width (video) and
// channel count (audio). (A data reference index the track lacks is refused
// by the reader already.)
constexpr std::size_t EntryType = 8 + 4, EntryWidth = 8 + 32, EntryChannels = 8 + 24;

// Offsets here include version and flags. `stsz` 12 is the first sample size. `stsz` 8 is the
// sample count, and raising the audio track's 3 to 4 claims more samples than the box holds, so
// the header becomes unreadable. `stts` 12 is the first duration, `elst` 12 the first media time
// and `stco` 8 the first chunk offset. Adding 0x10000 raises the video width from 64 to 65 and the
// channel count from 2 to 3. The item of the user-data format passes, because the writer leaves it
// out and it is not expected back.
const std::vector<Tampering> kTamperings{
    {"nothing", [](LaidOut&) {}, std::nullopt, ""},
    {"an item the writer leaves out is not expected back",
     [](LaidOut& l) { l.items.push_back({MetadataFormatQuickTimeUserData, "abc", 0, 0, text("x")}); }, std::nullopt, ""},
    {"a sample size", headerField(0, "stsz", 12, 1), FailureKind::IO, differs("the size of the samples of track 1")},
    {"a sample count", headerField(1, "stsz", 8, 1), FailureKind::IO,
     unreadable("in track 2, the 'stsz' box declares more samples than it holds")},
    {"a sample duration", headerField(0, "stts", 12, 1), FailureKind::IO, differs("the sample durations of track 1")},
    {"the media duration", headerField(1, "mdhd", 16, 1), FailureKind::IO, differs("the media duration of track 2")},
    {"an edit", headerField(0, "elst", 12, 1), FailureKind::IO, differs("the edit list of track 1")},
    {"a chunk offset", headerField(1, "stco", 8, 1), FailureKind::IO, differs("the chunk positions of track 2")},
    {"a sample entry's type", headerField(1, "stsd", EntryType, 1), FailureKind::IO,
     differs("the sample descriptions of track 2")},
    {"a picture width", headerField(0, "stsd", EntryWidth, 0x10000), FailureKind::IO,
     differs("the sample descriptions of track 1")},
    {"a channel count", headerField(1, "stsd", EntryChannels, 0x10000), FailureKind::IO,
     differs("the sample descriptions of track 2")},
    {"the avcC", byteAfter("avcC", 5), FailureKind::IO, differs("the sample descriptions of track 1")},
    {"the esds moved out of wave", byteAfter("esds", 12), FailureKind::IO, differs("the sample descriptions of track 2")},
    {"the movie header",
     [](LaidOut& l) {
         // In `mvhd` version 0, byte 16 of the payload is the highest byte of the movie duration;
         // flipping it here is reported as "the movie header".
         const std::size_t at = payloadAt(l.layout.header, [](const Movie& m) { return m.moov.child(FourCC("mvhd")); });
         // The flip stays inside the payload, because payloadAt's result already points past the
         // box header.
         l.layout.header[at + 16] ^= 1;
     },
     FailureKind::IO, differs("the movie header")},
    {"an item given but not written",
     [](LaidOut& l) { l.items.push_back({MetadataFormatiTunesMetadata, "\251day", 1, 0, text("2024")}); }, FailureKind::IO,
     differs("the movie's metadata items")},
    {"the order of the items of a format", [](LaidOut& l) { std::swap(l.items[0], l.items[1]); }, FailureKind::IO,
     differs("the movie's metadata items")},
    {"a keys count the box cannot hold",
     [](LaidOut& l) {
         // The laid-out moov must carry a movie-level `meta` with `keys`, or this dereference has
         // nothing to point at.
         const std::size_t at = payloadAt(l.layout.header, [](const Movie& m) {
             return m.moov.child(FourCC("meta"))->child(FourCC("keys"));
         });
         // The `keys` count follows the four bytes of version and flags; setting it to the maximum
         // gives the same clause as the reading test's damage.
         put32(l.layout.header, at + 4, 0xFFFFFFFFu);
     },
     FailureKind::IO, unreadable("the 'keys' box declares more keys than it holds")},
};

// Each case lays out a fresh movie, because a tampering changes the header or the items in place.
TEST(OutputVerifier, ReadsTheHeaderBackAndNamesWhatDiffers) {
    for (const auto& t : kTamperings) {
        SCOPED_TRACE(t.name);
        LaidOut laid;
        ASSERT_NO_FATAL_FAILURE(layOutPhoneLikeMovie(laid));
        // Two items from the moov `meta` and two from the `udta` one.
        ASSERT_EQ(laid.items.size(), 4u);
        expectVerdict(laid, t);
    }
}

// Source and output are summarised by one function; the output differs only
// in the sample entries the builder translated (the QuickTime sound entry:
// version 1 with `wave` and `chan`, which keeps its type, channel count, rate
// and `esds`).
TEST(OutputVerifier, TrackSummariesOfSourceAndOutputAgree) {
    LaidOut laid;
    ASSERT_NO_FATAL_FAILURE(layOutPhoneLikeMovie(laid));
    MemoryByteSource header(laid.layout.header);
    auto output = readMovie(header);
    ASSERT_TRUE(output);
    // Both tracks' summaries must be equal between source and output.
    for (std::size_t t = 0; t < 2; ++t) {
        const auto source = summarizeTrack(*laid.movie, laid.movie->tracks[t]);
        EXPECT_EQ(source, summarizeTrack(**output, (*output)->tracks[t])) << "track " << t + 1;
        // Only the video entry is carried byte for byte; the audio entry is translated, so its
        // bytes must differ while its summary does not.
        EXPECT_EQ(std::ranges::equal(laid.movie->tracks[t].entries[0].bytes, (*output)->tracks[t].entries[0].bytes),
                  t == 0)
            << "track " << t + 1;
    }
    // The values are traced from the plan: 4 samples; 100+50+70+30 = 250 bytes; each `stts`
    // duration is 1, giving a total of 4; the `mdhd` time scale is 600 and its duration equals the
    // sample count of 4; and avcEntry's width is 64.
    const auto video = summarizeTrack(*laid.movie, laid.movie->tracks[0]);
    EXPECT_EQ(video.sampleCount, 4u);
    EXPECT_EQ(video.sampleBytes, 250u);
    EXPECT_EQ(video.sampleDuration, 4u);
    EXPECT_EQ(video.timescale, 600u);
    EXPECT_EQ(video.mediaDuration, 4u);
    ASSERT_TRUE(video.editList);
    EXPECT_EQ(video.editList->edits, (std::vector<EditEntry>{{100, 0, 0x00010000}}));
    ASSERT_EQ(video.sampleEntries.size(), 1u);
    EXPECT_EQ(video.sampleEntries[0].width, 64u);
    EXPECT_EQ(video.sampleEntries[0].configurations.size(), 1u) << "the avcC";
    const auto audio = summarizeTrack(*laid.movie, laid.movie->tracks[1]);
    ASSERT_EQ(audio.sampleEntries.size(), 1u);
    EXPECT_EQ(audio.sampleEntries[0].channelCount, 2u);
    // The rate is read as 16.16 fixed point straight from the entry's rate word.
    EXPECT_EQ(audio.sampleEntries[0].sampleRate, 48000u << 16);
    // The `esds` sits inside `wave`, but the summary must still find it as the one configuration.
    EXPECT_EQ(audio.sampleEntries[0].configurations, std::vector<Bytes>{esdsBox()}) << "the esds inside wave";
}

// QuickTime may close `edts` with a 32-bit zero; the output carries the box
// without it, and the edits are the same.
TEST(OutputVerifier, AnEditListClosedByAZeroTerminatorStaysTheSame) {
    LaidOut laid;
    // The same phone-like movie, with four zero bytes closing `edts` after the edit list.
    ASSERT_NO_FATAL_FAILURE(layOutPhoneLikeMovie(laid, box("edts", cat({kEditList, zeros(4)}))));
    const auto verified = verifyOutput(*laid.movie, laid.layout, laid.items);
    EXPECT_TRUE(verified) << verified.failure().reason;
    // The output has to contain `edts` holding only the edit list, its size shrunk by the four
    // dropped bytes.
    const Bytes carried = box("edts", {kEditList});
    EXPECT_NE(std::search(laid.layout.header.begin(), laid.layout.header.end(), carried.begin(), carried.end()),
              laid.layout.header.end())
        << "the terminator is dropped";
}

// A fragmented movie of one track whose first fragment starts at 400: the
// output states its durations anew (an empty edit of 400, then the 2000 of
// its 50 samples), which must agree with each other and with the samples.
Bytes lateFragmentedMovie() {
    // The handler type is `vide` and the rest is zero, so the name is empty.
    const Bytes hdlr = fullBox("hdlr", 0, cat({u32(0), text("vide"), zeros(13)}));
    const Bytes stsd = fullBox("stsd", 0, cat({u32(1), avcEntry()}));
    // The sample tables are empty: count 0 everywhere, so every sample comes from the fragment.
    const Bytes stbl = box("stbl", {stsd, fullBox("stts", 0, u32(0)), fullBox("stsc", 0, u32(0)),
                                    fullBox("stsz", 0, cat({u32(0), u32(0)})), fullBox("stco", 0, u32(0))});
    const Bytes dinf = box("dinf", {fullBox("dref", 0, cat({u32(1), fullBox("url ", 1, {})}))});
    // The time scale is 1000 and the duration 0. The later tampered durations come from the
    // rebuilt header, not from this box.
    const Bytes mdhd = fullBox("mdhd", 0, cat({u32(0), u32(0), u32(1000), u32(0), u16(0x55C4), u16(0)}));
    // The second argument to fullBox is version and flags in one word (compare tfdt's 0x01000000
    // below): version 0 with flags 3, and track ID 1.
    const Bytes tkhd = fullBox("tkhd", 3, cat({u32(0), u32(0), u32(1), u32(0), u32(0), zeros(60)}));
    const Bytes mvhd = fullBox("mvhd", 0, cat({u32(0), u32(0), u32(1000), u32(0), zeros(80)}));
    // Defaults for track 1: sample description 1, duration 40 and size 10. So 50 samples last 50 ×
    // 40 = 2000 and fill 50 × 10 = 500 bytes, exactly the `mdat` payload.
    const Bytes trex = fullBox("trex", 0, cat({u32(1), u32(1), u32(40), u32(10), u32(0)}));
    const Bytes moov = box("moov", {mvhd, box("trak", {tkhd, box("mdia", {mdhd, hdlr, box("minf", {dinf, stbl})})}),
                                    box("mvex", {trex})});
    // tfdt version 1 holds a 64-bit decode time of 400. trun flag 0x001 means a data offset
    // follows the sample count of 50.
    auto moof = [](std::uint32_t dataOffset) {
        return box("moof", {fullBox("mfhd", 0, u32(1)),
                            box("traf", {fullBox("tfhd", 0, u32(1)), fullBox("tfdt", 0x01000000, u64(400)),
                                         fullBox("trun", 0x001, cat({u32(50), u32(dataOffset)}))})});
    };
    // The moof's size does not depend on the offset value, so a probe built with 0 measures it.
    const std::size_t moofSize = moof(0).size();
    // `mdat` follows `moof` directly, so the moof size plus mdat's 8-byte header is the first
    // sample byte, counted from the start of `moof`.
    return cat({box("ftyp", cat({text("isom"), u32(0), text("isom")})), moov, moof(std::uint32_t(moofSize + 8)),
                box("mdat", zeros(500))});
}

TEST(OutputVerifier, RebuiltDurationsAgreeWithEachOtherAndTheSamples) {
    // `elst` 8 is the first edit's duration, and `tkhd` 20 the version-0 track duration, which is
    // reported as an edit-duration mismatch. Subtracting one from the media duration falls short
    // of the 2000 the samples last, and adding one goes past it. In `mvhd`, byte 19 of the payload
    // is the lowest byte of the duration and byte 99 the lowest byte of the next track ID.
    const Tampering cases[]{
        {"nothing", [](LaidOut&) {}, std::nullopt, ""},
        {"an edit's duration", headerField(0, "elst", 8, 1), FailureKind::IO, differs("the edit durations of track 1")},
        {"the track duration", headerField(0, "tkhd", 20, 1), FailureKind::IO, differs("the edit durations of track 1")},
        {"a media duration short of the samples", headerField(0, "mdhd", 16, std::uint32_t(-1)), FailureKind::IO,
         differs("the media duration of track 1")},
        {"a media duration past the samples", headerField(0, "mdhd", 16, 1), FailureKind::IO,
         differs("the media duration of track 1")},
        {"the media time scale", headerField(0, "mdhd", 12, 1), FailureKind::IO, differs("the media duration of track 1")},
        {"the movie duration",
         [](LaidOut& l) {
             const std::size_t at = payloadAt(l.layout.header, [](const Movie& m) { return m.moov.child(FourCC("mvhd")); });
             l.layout.header[at + 19] ^= 1;
         },
         FailureKind::IO, differs("the movie duration")},
        {"the movie's next track ID",
         [](LaidOut& l) {
             const std::size_t at = payloadAt(l.layout.header, [](const Movie& m) { return m.moov.child(FourCC("mvhd")); });
             l.layout.header[at + 99] ^= 1;
         },
         FailureKind::IO, differs("the movie header")},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        LaidOut laid;
        ASSERT_NO_FATAL_FAILURE(layOut(lateFragmentedMovie(), laid));
        // Checking that the source is fragmented makes sure these verdicts come from the rebuilt
        // durations.
        ASSERT_TRUE(laid.movie->fragmented());
        expectVerdict(laid, t);
    }
}

}  // namespace
}  // namespace tavrelin::media::test
