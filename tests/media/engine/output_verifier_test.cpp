#include <gtest/gtest.h>

#include <functional>

#include "box_bytes.h"
#include "platform/media/export_session.h"
#include "platform/media/metadata_codec.h"
#include "platform/media/mp4_layout.h"
#include "platform/media/output_verifier.h"
#include "quicktime_movie.h"

namespace tavrelin::media::test {
namespace {

// A source movie, what the builder made of it, its layout and its metadata,
// ready to be checked after one of them has been tampered with.
struct LaidOut {
    Bytes file;
    std::unique_ptr<Movie> movie;
    MovieBuild build;
    Mp4Layout layout;
    std::vector<MetadataItem> items;
};

LaidOut layOutPhoneLikeMovie() {
    MoviePlan plan;
    TrackPlan video = trackPlan("vide", avcEntry(), {100, 50, 70, 30}, 2, 0x7FFF);
    video.extraTrackBoxes = box("edts", {fullBox("elst", 0, cat({u32(1), u32(100), u32(0), u32(0x00010000)}))});
    plan.tracks = {video, trackPlan("soun", soundEntryV1WithWave(esdsBox()), {7, 8, 9}, 3, 2)};
    plan.extraMoovBoxes = cat({phoneQuickTimeMetadata(), box("udta", cat({iTunesUserDataMeta()}))});
    LaidOut laid;
    laid.file = buildQuickTimeMovie(plan);
    MemoryByteSource source(laid.file);
    auto movie = readMovie(source);
    EXPECT_TRUE(movie) << movie.failure().reason;
    laid.movie = std::move(*movie);
    laid.items = readMetadata(*laid.movie).value();
    auto build = buildMovie(*laid.movie, laid.items);
    EXPECT_TRUE(build) << build.failure().reason;
    laid.build = std::move(*build);
    auto layout = layOut(*laid.movie, laid.build, 4096);
    EXPECT_TRUE(layout) << layout.failure().reason;
    laid.layout = std::move(*layout);
    return laid;
}

// Where the payload of a box of the laid-out moov starts in the header.
std::size_t payloadAt(const Bytes& header, const std::function<const Box*(const Movie&)>& pick) {
    MemoryByteSource source(header);
    auto movie = readMovie(source);
    const Box* box = movie ? pick(**movie) : nullptr;
    EXPECT_NE(box, nullptr);
    return box ? std::size_t((*movie)->moovHeader.offset + box->header.offset + box->header.headerSize) : 0;
}

FourCC fourcc(const char* type) {
    return FourCC(std::uint32_t(std::uint8_t(type[0])) << 24 | std::uint32_t(std::uint8_t(type[1])) << 16 |
                  std::uint32_t(std::uint8_t(type[2])) << 8 | std::uint8_t(type[3]));
}

const Box* trackBox(const Movie& movie, std::size_t track, const char* type) {
    const auto& t = movie.tracks[track];
    for (const Box* parent : {t.stbl, t.mdia, t.trak->child(FourCC("edts"))})
        if (const Box* box = parent ? parent->child(fourcc(type)) : nullptr) return box;
    return nullptr;
}

void put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    const Bytes v = u32(value);
    std::copy(v.begin(), v.end(), bytes.begin() + std::ptrdiff_t(at));
}

// Changes one 32-bit field of a box of track `track` in the laid-out header.
std::function<void(LaidOut&)> headerField(std::size_t track, const char* type, std::size_t offset, std::uint32_t add) {
    return [=](LaidOut& laid) {
        auto& header = laid.layout.header;
        const std::size_t at = payloadAt(header, [&](const Movie& m) { return trackBox(m, track, type); }) + offset;
        put32(header, at, std::uint32_t(header[at] << 24 | header[at + 1] << 16 | header[at + 2] << 8 | header[at + 3]) + add);
    };
}

struct Tampering {
    const char* name;
    std::function<void(LaidOut&)> tamper;
    long code;           // 0: the output passes
    std::string reason;  // the whole reason
};

std::string differs(const std::string& what) {
    return "The converted movie would not match its source (" + what + "), so it was not saved.";
}

const std::vector<Tampering> kTamperings{
    {"nothing", [](LaidOut&) {}, 0, ""},
    {"an item the writer leaves out is not expected back",
     [](LaidOut& l) { l.items.push_back({MetadataFormatQuickTimeUserData, "abc", 0, 0, text("x")}); }, 0, ""},
    {"a sample size", headerField(0, "stsz", 12, 1), MediaErrorIO, differs("the size of the samples of track 1")},
    {"a sample count", headerField(1, "stsz", 8, 1), MediaErrorUnreadable,
     "in track 2, the 'stsz' box declares more samples than it holds"},
    {"a sample duration", headerField(0, "stts", 12, 1), MediaErrorIO, differs("the sample durations of track 1")},
    {"the media duration", headerField(1, "mdhd", 16, 1), MediaErrorIO, differs("the media duration of track 2")},
    {"an edit", headerField(0, "elst", 12, 1), MediaErrorIO, differs("the edit list of track 1")},
    {"a chunk offset", headerField(1, "stco", 8, 1), MediaErrorIO, differs("the chunk positions of track 2")},
    {"a built sample entry", [](LaidOut& l) { l.build.sampleDescriptions[1][0].back() ^= 1; }, MediaErrorIO,
     differs("the sample descriptions of track 2")},
    {"the movie header",
     [](LaidOut& l) {
         const std::size_t at = payloadAt(l.layout.header, [](const Movie& m) { return m.moov.child(FourCC("mvhd")); });
         l.layout.header[at + 16] ^= 1;
     },
     MediaErrorIO, differs("the movie header")},
    {"an item given but not written",
     [](LaidOut& l) { l.items.push_back({MetadataFormatiTunesMetadata, "\251day", 1, 0, text("2024")}); }, MediaErrorIO,
     differs("the movie's metadata items")},
    {"the order of the items of a format", [](LaidOut& l) { std::swap(l.items[0], l.items[1]); }, MediaErrorIO,
     differs("the movie's metadata items")},
    {"a keys count the box cannot hold",
     [](LaidOut& l) {
         const std::size_t at = payloadAt(l.layout.header, [](const Movie& m) {
             return m.moov.child(FourCC("meta"))->child(FourCC("keys"));
         });
         put32(l.layout.header, at + 4, 0xFFFFFFFFu);
     },
     MediaErrorUnreadable, "the 'keys' box declares more keys than it holds"},
};

TEST(OutputVerifier, ReadsTheHeaderBackAndNamesWhatDiffers) {
    for (const auto& t : kTamperings) {
        SCOPED_TRACE(t.name);
        LaidOut laid = layOutPhoneLikeMovie();
        ASSERT_EQ(laid.items.size(), 4u);
        t.tamper(laid);
        const auto verified = verifyOutput(*laid.movie, laid.build, laid.layout, laid.items);
        if (t.code == 0) {
            EXPECT_TRUE(verified) << verified.failure().reason;
            continue;
        }
        ASSERT_FALSE(verified);
        EXPECT_EQ(verified.failure().code, t.code);
        EXPECT_EQ(verified.failure().reason, t.reason);
    }
}

// Source and output are summarised by one function; the output differs only
// in the sample entries the builder translated (the QuickTime sound entry).
TEST(OutputVerifier, TrackSummariesOfSourceAndOutputAgree) {
    LaidOut laid = layOutPhoneLikeMovie();
    MemoryByteSource header(laid.layout.header);
    auto output = readMovie(header);
    ASSERT_TRUE(output);
    for (std::size_t t = 0; t < 2; ++t) {
        auto source = summarizeTrack(*laid.movie, laid.movie->tracks[t]);
        const auto written = summarizeTrack(**output, (*output)->tracks[t]);
        EXPECT_EQ(source.sampleDescriptions != written.sampleDescriptions, t == 1) << "track " << t + 1;
        source.sampleDescriptions = written.sampleDescriptions;
        EXPECT_EQ(source, written) << "track " << t + 1;
    }
    const auto video = summarizeTrack(*laid.movie, laid.movie->tracks[0]);
    EXPECT_EQ(video.sampleCount, 4u);
    EXPECT_EQ(video.sampleBytes, 250u);
    EXPECT_EQ(video.sampleDuration, 4u);
    EXPECT_EQ(video.timescale, 600u);
    EXPECT_EQ(video.mediaDuration, 4u);
    EXPECT_FALSE(video.editList.empty());
}

}  // namespace
}  // namespace tavrelin::media::test
