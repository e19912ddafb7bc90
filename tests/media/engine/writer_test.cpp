/*
 * Tests the MOV-to-MP4 writer: chunk offset tables that widen from stco to co64, where layOut
 * places the media data and its padding, and whole conversions through planMp4 and writeMp4. Each
 * whole-movie test reads a movie with readMovie and gathers its metadata with readMetadata. It
 * then runs buildMovie and layOut, or planMp4 and writeMp4, and reads the output back with
 * readMovie to compare it with the source. SparseSource lets a movie larger than 4 GiB be laid out
 * without a file. convert runs the real file path in a per-process temporary folder, which it
 * removes afterwards.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "box_bytes.h"
#include "platform/media/boxes/byte_cursor.h"
#include "platform/media/export_session.h"
#include "platform/media/source/language_codes.h"
#include "platform/media/source/metadata_codec.h"
#include "platform/media/layout/mp4_layout.h"
#include "platform/media/write/mp4_writer.h"
#include "quicktime_movie.h"

namespace tavrelin::media::test {
namespace {

TEST(ChunkOffsets, PromotionToCo64GoesThroughTheTable) {
    ChunkOffsetTable table({8, 16});
    EXPECT_FALSE(table.promoteIfNeeded());
    // The 16 bytes are the full-box header and the entry count; while narrow, each of the two
    // offsets takes 4 bytes, giving 24.
    EXPECT_EQ(table.boxSize(), 16u + 2 * 4);
    // 0x100000000 is 2^32, one past the largest 32-bit value, so this single entry forces the
    // whole table to 64-bit entries.
    table.setOffset(1, 0x100000000ull);
    EXPECT_TRUE(table.promoteIfNeeded());
    EXPECT_FALSE(table.promoteIfNeeded()) << "promotes once";
    // The same two entries now take 8 bytes each: 16 + 16 = 32.
    EXPECT_EQ(table.boxSize(), 16u + 2 * 8);
    Bytes out;
    table.write(out);
    EXPECT_EQ(out, fullBox("co64", 0, cat({u32(2), u64(8), u64(0x100000000ull)})));
    // Even after the offset falls back below 4 GiB, the table keeps its 32-byte size, so a later
    // layout pass sees no change in header size.
    table.setOffset(1, 20);
    EXPECT_FALSE(table.promoteIfNeeded());
    EXPECT_TRUE(table.wide()) << "never goes back, so layouts converge";
}

// Bytes at a few offsets of a large, otherwise zero source: lays out a movie
// of several GiB without a file.
class SparseSource final : public ByteSource {
public:
    SparseSource(std::uint64_t size, std::map<std::uint64_t, Bytes> regions) : size_(size), regions_(std::move(regions)) {}
    std::uint64_t size() const override { return size_; }
    Result<void> read(std::uint64_t offset, std::span<std::uint8_t> out) const override {
        // Checking offset against size_ first means size_ - offset cannot wrap, and offset +
        // out.size() is never computed, so huge offsets cannot overflow.
        if (offset > size_ || out.size() > size_ - offset) return Failure{FailureKind::Unreadable, "past end"};
        std::fill(out.begin(), out.end(), 0);
        // Copies only the region bytes that land inside the requested window. For example, a
        // 4-byte region at 8 read from offset 10 fills out[0] and out[1] with its bytes 2 and 3.
        for (const auto& [at, bytes] : regions_)
            for (std::size_t i = 0; i < bytes.size(); ++i)
                if (at + i >= offset && at + i < offset + out.size()) out[at + i - offset] = bytes[i];
        return {};
    }

private:
    std::uint64_t size_;
    std::map<std::uint64_t, Bytes> regions_;
};

// Builds a trak with one chunk holding one 10-byte sample at offset; stsz gives sample size 10 and
// count 1, and stsc puts one sample in each chunk, starting from chunk 1.
Bytes trakWithOneChunk(const std::string& handler, const Bytes& entry, std::uint64_t offset, bool wide) {
    const Bytes hdlr = fullBox("hdlr", 0, cat({u32(0), text(handler), zeros(13)}));
    // The stco form truncates offset to 32 bits, so callers pass wide for offsets at or above 4
    // GiB.
    const Bytes offsets = wide ? fullBox("co64", 0, cat({u32(1), u64(offset)})) : fullBox("stco", 0, cat({u32(1), u32(std::uint32_t(offset))}));
    const Bytes stbl = box("stbl", {fullBox("stsd", 0, cat({u32(1), entry})), fullBox("stsz", 0, cat({u32(10), u32(1)})),
                                    fullBox("stsc", 0, cat({u32(1), u32(1), u32(1), u32(1)})), offsets});
    const Bytes mdhd = fullBox("mdhd", 0, cat({zeros(16), u16(0x55C4), u16(0)}));
    return box("trak", {box("mdia", {mdhd, hdlr, box("minf", {stbl})})});
}

TEST(Layout, PromotesOnlyTracksWhoseOffsetsPassFourGiB) {
    const Bytes ftyp = box("ftyp", {text("qt  "), u32(0), text("qt  "), text("qt  ")});
    // far is 5 << 30, 5 GiB, well past the 32-bit limit; payloadStart skips the 16-byte mdat
    // header that follows ftyp.
    const std::uint64_t payloadStart = ftyp.size() + 16, far = 5ull << 30;
    // A size field of 1 means a 64-bit size follows the type. 16 + far + 10 covers the header, the
    // gap up to the audio chunk, and its 10-byte sample.
    const Bytes mdatHeader = cat({u32(1), text("mdat"), u64(16 + far + 10)});
    const Bytes moov = box("moov", {fullBox("mvhd", 0, zeros(96)),
                                    trakWithOneChunk("vide", avcEntry(), payloadStart, false),
                                    trakWithOneChunk("soun", soundEntryV1WithWave(esdsBox()), payloadStart + far, true)});
    // moov sits right after the mdat, so the layout has to move it ahead of the media.
    const std::uint64_t moovAt = payloadStart + far + 10;
    // Only ftyp, the mdat header and moov carry bytes; the 5 GiB between them read as zeros.
    SparseSource source(moovAt + moov.size(), {{0, ftyp}, {ftyp.size(), mdatHeader}, {moovAt, moov}});
    auto movie = readMovie(source);
    ASSERT_TRUE(movie) << movie.failure().reason;
    auto build = buildMovie(**movie, {});
    ASSERT_TRUE(build) << build.failure().reason;
    auto layout = layOut(**movie, *build, 4096);
    ASSERT_TRUE(layout) << layout.failure().reason;

    // Even after moov moves in front of the media, the video chunk stays below 4 GiB, so only the
    // audio table is widened.
    EXPECT_FALSE(build->chunkOffsets[0]->wide());
    EXPECT_TRUE(build->chunkOffsets[1]->wide());
    EXPECT_EQ(layout->mediaDataHeaderSize, 16u) << "payload above 4 GiB";
    ASSERT_EQ(layout->mediaSpans.size(), 1u);
    const auto& span = layout->mediaSpans[0];
    EXPECT_EQ(span.sourceOffset, payloadStart);
    // One span carries the whole mdat payload, from the video chunk to the end of the audio
    // sample.
    EXPECT_EQ(span.length, far + 10);
    EXPECT_EQ(span.outputOffset % 4096, payloadStart % 4096) << "payload aligned with its source";
    // Both chunk offsets shift by the same amount, outputOffset - payloadStart, so the 5 GiB
    // distance between them is kept.
    EXPECT_EQ(build->chunkOffsets[0]->offsets()[0], span.outputOffset);
    EXPECT_EQ(build->chunkOffsets[1]->offsets()[0], span.outputOffset + far);
    // The header ends where the padding starts; padding and the mdat header are not part of it.
    EXPECT_EQ(layout->header.size(), layout->paddingOffset);
    EXPECT_EQ(layout->totalSize, span.outputOffset + span.length);

    // The laid-out header reads back with the new offsets.
    MemoryByteSource header(layout->header);
    // readBoxList draws each box it reads from this budget.
    std::size_t budget = MaxBoxCount;
    auto boxes = readBoxList(header, 0, layout->header.size(), 0, budget);
    ASSERT_TRUE(boxes) << boxes.failure().reason;
    // Only ftyp and moov: the header holds no padding and no mdat.
    ASSERT_EQ(boxes->size(), 2u);
    const Box& outMoov = (*boxes)[1];
    // children[0] is mvhd, so children[1] is the video trak and children[2] the audio trak.
    const Box* stbl2 = outMoov.children[2].child(FourCC("mdia"))->child(FourCC("minf"))->child(FourCC("stbl"));
    ASSERT_NE(stbl2->child(FourCC("co64")), nullptr);
    EXPECT_EQ(outMoov.children[1].child(FourCC("mdia"))->child(FourCC("minf"))->child(FourCC("stbl"))->child(FourCC("co64")),
              nullptr);
}

TEST(Layout, RejectsChunksOutsideMediaData) {
    MoviePlan plan;
    plan.tracks.push_back(trackPlan("vide", avcEntry(), {10, 20}, 1, 0));
    plan.chunkOffsetSkew = 10000;
    const Bytes file = buildQuickTimeMovie(plan);
    MemoryByteSource source(file);
    auto movie = readMovie(source);
    ASSERT_TRUE(movie);
    auto build = buildMovie(**movie, {});
    ASSERT_TRUE(build);
    auto layout = layOut(**movie, *build, 4096);
    // readMovie and buildMovie accept this movie; only layOut checks chunk positions against the
    // media data.
    ASSERT_FALSE(layout);
    EXPECT_NE(layout.failure().reason.find("lies outside the media data"), std::string::npos);
}

TEST(Layout, PaddingIsAFreeBoxWhateverTheBlockSize) {
    MoviePlan plan;
    plan.tracks.push_back(trackPlan("vide", avcEntry(), {10, 20}, 1, 0));
    const Bytes file = buildQuickTimeMovie(plan);
    MemoryByteSource source(file);
    // Block sizes 3, 5 and 7 can leave an alignment gap of a few bytes, smaller than the 8-byte
    // header a free box needs; the padding must then be 0 or grow to at least 8.
    for (std::uint64_t blockSize : {1, 3, 5, 7, 512, 4096, 65536}) {
        // layOut writes the new chunk offsets into build, so the movie and the build are made
        // fresh for each block size.
        auto movie = readMovie(source);
        ASSERT_TRUE(movie);
        auto build = buildMovie(**movie, {});
        ASSERT_TRUE(build);
        auto layout = layOut(**movie, *build, blockSize);
        ASSERT_TRUE(layout) << layout.failure().reason;
        EXPECT_TRUE(layout->paddingSize == 0 || layout->paddingSize >= 8) << "block size " << blockSize;
        EXPECT_EQ(layout->mediaSpans.at(0).outputOffset % blockSize, layout->mediaSpans.at(0).sourceOffset % blockSize);
    }
}

// Writes `file` to disk, converts it (planMp4, writeMp4), returns the output bytes.
Bytes convert(const Bytes& file, const std::vector<MetadataItem>* items, std::uint64_t blockSize) {
    // The process id in the folder name keeps test processes running side by side from sharing
    // files.
    const auto dir = std::filesystem::temp_directory_path() / ("tavrelin-writer-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto in = dir / "in.mov", out = dir / "out.mp4";
    {
        // The source goes to disk because FileByteSource and writeMp4 work on file descriptors.
        const int fd = ::open(in.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_EQ(::write(fd, file.data(), file.size()), ssize_t(file.size()));
        ::close(fd);
    }
    const int src = ::open(in.c_str(), O_RDONLY);
    const int dst = ::open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    FileByteSource source(src);
    auto movie = readMovie(source);
    // Each failure is carried forward into written, so the single EXPECT below reports whichever
    // step failed first.
    auto sourceItems = movie ? readMetadata(**movie) : Result<std::vector<MetadataItem>>(movie.failure());
    Result<void> written = sourceItems.ok() ? Result<void>() : Result<void>(sourceItems.failure());
    if (written) {
        // The movies here hold no PCM to store as FLAC.
        auto plan = planMp4(**movie, {}, items ? *items : *sourceItems, blockSize);
        WriteControl control;
        control.blockSize = blockSize;
        written = plan ? writeMp4(*plan, src, dst, control) : Result<void>(plan.failure());
    }
    // Reported, not dereferenced: the caller then compares an empty output.
    EXPECT_TRUE(written) << written.failure().reason;
    // The output size is taken from the end of the file, and the bytes are read back before the
    // folder is removed.
    Bytes result(std::size_t(::lseek(dst, 0, SEEK_END)));
    EXPECT_EQ(::pread(dst, result.data(), result.size(), 0), ssize_t(result.size()));
    ::close(src);
    ::close(dst);
    std::filesystem::remove_all(dir);
    return result;
}

MoviePlan phoneLikeMovie() {
    MoviePlan plan;
    // The video track gets an extra load box, which the round trip expects dropped, and a tapt
    // box, which it expects kept.
    TrackPlan video = trackPlan("vide", avcEntry(), {100, 50, 70, 30}, 2, 0x7FFF);
    video.extraTrackBoxes = cat({box("load", zeros(16)), box("tapt", {fullBox("clef", 0, zeros(8))})});
    // A version-1 sound entry with esds inside a wave box, which the writer must rewrite as an ISO
    // entry.
    TrackPlan audio = trackPlan("soun", soundEntryV1WithWave(esdsBox()), {7, 8, 9}, 3, 2);
    audio.handlerName = "Core Media Audio";
    TrackPlan meta = trackPlan("meta", box("mebx", cat({zeros(6), u16(1)})), {5, 5}, 1, 0);
    plan.tracks = {video, audio, meta};
    // QuickTime metadata plus a udta holding a user-data item and iTunes metadata, so all three
    // metadata formats pass through.
    plan.extraMoovBoxes = cat({phoneQuickTimeMetadata(),
                               box("udta", cat({box("\251xyz", cat({u16(3), u16(0x15C7), text("abc")})),
                                                iTunesUserDataMeta()}))});
    return plan;
}

class WholeMovie : public ::testing::TestWithParam<std::tuple<bool, std::uint64_t>> {};

TEST_P(WholeMovie, RoundTripsThroughTheWriter) {
    auto [moovFirst, blockSize] = GetParam();
    MoviePlan plan = phoneLikeMovie();
    plan.moovFirst = moovFirst;
    const Bytes source = buildQuickTimeMovie(plan);
    const Bytes output = convert(source, nullptr, blockSize);

    MemoryByteSource sourceBytes(source), outputBytes(output);
    auto before = readMovie(sourceBytes);
    auto after = readMovie(outputBytes);
    // The failure reason is shown only for the output, the side under test.
    ASSERT_TRUE(before && after) << (after ? "" : after.failure().reason);

    // Layout: ftyp, moov, free (padding), mdat; mdat payload aligned with its source.
    std::vector<std::string> types;
    for (const auto& h : (*after)->topLevel) types.push_back(h.type.bytes());
    EXPECT_EQ(types.front(), "ftyp");
    EXPECT_EQ(types[1], "moov");
    EXPECT_EQ(types.back(), "mdat");
    // The mdat payload keeps its position modulo the block size.
    EXPECT_EQ((*after)->mediaData[0].begin % blockSize, (*before)->mediaData[0].begin % blockSize);

    // Every chunk holds the same bytes as before.
    ASSERT_EQ((*after)->tracks.size(), 3u);
    // For each track, the chunk sizes must match and every chunk's source bytes must reappear at
    // its new offset.
    for (std::size_t t = 0; t < 3; ++t) {
        const auto& a = (*before)->tracks[t].chunks;
        const auto& b = (*after)->tracks[t].chunks;
        ASSERT_EQ(a.sizes, b.sizes);
        for (std::size_t i = 0; i < a.offsets.size(); ++i)
            EXPECT_TRUE(std::equal(source.begin() + std::ptrdiff_t(a.offsets[i]),
                                   source.begin() + std::ptrdiff_t(a.offsets[i] + a.sizes[i]),
                                   output.begin() + std::ptrdiff_t(b.offsets[i])));
    }
    // Translations: ISO audio entry, handler names, language, dref, dropped boxes.
    const auto& audio = (*after)->tracks[1];
    // The expected mp4a has data reference index 1 and 2 channels of 16 bits. Its rate 48000 is in
    // 16.16 fixed point, and the esds sits directly in the entry, no longer inside wave.
    EXPECT_EQ(Bytes(audio.entries[0].bytes.begin(), audio.entries[0].bytes.end()),
              box("mp4a", cat({zeros(6), u16(1), u16(0), u16(0), zeros(4), u16(2), u16(16), u16(0), u16(0),
                               u32(48000u << 16), esdsBox()})));
    const auto mdhd = (*after)->payloadOf(*audio.mdia->child(FourCC("mdhd")));
    // In a version-0 mdhd payload, 4 bytes of version and flags plus four 32-bit fields put the
    // language at bytes 20 and 21.
    EXPECT_EQ(std::uint16_t(mdhd[20] << 8 | mdhd[21]), packLanguage("ger"));
    // Bytes 4 to 7 are the creation time, after the version and flags.
    EXPECT_EQ(std::uint32_t(mdhd[4] << 24 | mdhd[5] << 16 | mdhd[6] << 8 | mdhd[7]), 0x12345678u) << "dates kept";
    const auto hdlr = (*after)->payloadOf(*audio.mdia->child(FourCC("hdlr")));
    // The name starts at byte 24, after version and flags, pre_defined, the handler type and 12
    // reserved bytes; it must end in a NUL.
    EXPECT_EQ(std::string(hdlr.begin() + 24, hdlr.end()), std::string("Core Media Audio") + '\0');
    EXPECT_EQ(audio.minf->child(FourCC("hdlr")), nullptr);
    const auto dref = (*after)->payloadOf(*audio.minf->child(FourCC("dinf"))->child(FourCC("dref")));
    // The data reference holds one url entry with flags 1, meaning the media is in the same file.
    EXPECT_EQ(Bytes(dref.begin(), dref.end()), cat({u32(0), u32(1), box("url ", u32(1))}));
    const auto& video = (*after)->tracks[0];
    EXPECT_EQ(video.trak->child(FourCC("load")), nullptr);
    EXPECT_NE(video.trak->child(FourCC("tapt")), nullptr);
    EXPECT_EQ(Bytes(video.entries[0].bytes.begin(), video.entries[0].bytes.end()), avcEntry());

    // Metadata comes back item for item; the mdta meta stays in QuickTime layout.
    EXPECT_EQ(readMetadata(**after).value(), readMetadata(**before).value());
    EXPECT_EQ(readMetadata(**after).value().size(), 5u);
    const Box* meta = (*after)->moov.child(FourCC("meta"));
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->childOffset, 0u);
}

// Four cases: moov before or after the media, crossed with block sizes 4096 and 512.
INSTANTIATE_TEST_SUITE_P(Layouts, WholeMovie,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(4096u, 512u)));

TEST(WholeMovie, BrandsFollowTheTracks) {
    MoviePlan plan = phoneLikeMovie();
    const Bytes output = convert(buildQuickTimeMovie(plan), nullptr, 4096);
    // 32 bytes is the whole ftyp: an 8-byte header, the major brand, the minor version 512, and
    // four compatible brands.
    EXPECT_EQ(Bytes(output.begin(), output.begin() + 32),
              box("ftyp", {text("isom"), u32(512), text("isom"), text("iso2"), text("avc1"), text("mp41")}));
}

// Cancel is seen while the metadata boxes are built, before a byte is written.
TEST(WholeMovie, CancelDuringTheMetadataBuildWritesNothing) {
    MoviePlan plan = phoneLikeMovie();
    // 2000 keys make the metadata build long enough for a cancel check to matter.
    plan.extraMoovBoxes = manyKeysQuickTimeMetadata(2'000);
    const Bytes file = buildQuickTimeMovie(plan);
    MemoryByteSource source(file);
    auto movie = readMovie(source);
    ASSERT_TRUE(movie);
    const auto items = readMetadata(**movie).value();
    const auto dir = std::filesystem::temp_directory_path() / ("tavrelin-cancel-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const int out = ::open((dir / "out.mp4").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    // The flag is set before the call, so the first check planMp4 makes already sees it.
    const std::atomic<bool> cancelled{true};
    auto planned = planMp4(**movie, {}, items, 4096, &cancelled);
    ASSERT_FALSE(planned);
    EXPECT_EQ(planned.failure().kind, FailureKind::Cancelled);
    // planMp4 fails, so writeMp4 is never reached and the output file stays empty.
    EXPECT_EQ(::lseek(out, 0, SEEK_END), 0) << "the header was written before cancel was seen";
    ::close(out);
    std::filesystem::remove_all(dir);
}

TEST(WholeMovie, WritesTheItemsItIsGiven) {
    MoviePlan plan = phoneLikeMovie();
    const Bytes source = buildQuickTimeMovie(plan);
    // Two titles differ only in their fourth field; the read-back must keep both, in this order.
    const std::vector<MetadataItem> items = {
        {MetadataFormatQuickTimeMetadata, "com.apple.quicktime.title", 1, 0, text("A")},
        {MetadataFormatQuickTimeMetadata, "com.apple.quicktime.title", 1, 0x656E0000, text("B")},
        {MetadataFormatQuickTimeUserData, "\251nam", 0, 0, cat({u16(1), u16(0), text("T")})},
        {MetadataFormatiTunesMetadata, "\251ART", 1, 0, text("Someone")},
    };
    // These items replace the source's own metadata in the output.
    const Bytes output = convert(source, &items, 4096);
    MemoryByteSource outputBytes(output);
    auto after = readMovie(outputBytes);
    ASSERT_TRUE(after);
    auto read = readMetadata(**after).value();
    // File order: the QuickTime metadata box comes before udta.
    EXPECT_EQ(read, items);
}

}  // namespace
}  // namespace tavrelin::media::test
