// The codec table: the same in the code and in docs/codecs.md, what it
// refuses and with which sentence, and the descriptions it rebuilds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "box_bytes.h"
#include "written_box.h"
#include "platform/media/io/byte_source.h"
#include "platform/media/codecs/codec_policy.h"
#include "platform/media/codecs/codec_table.h"
#include "platform/media/codecs/esds_builder.h"
#include "platform/media/source/metadata_codec.h"
#include "platform/media/header/moov_builder.h"
#include "translated_entry.h"
#include "quicktime_movie.h"

namespace tavrelin::media::test {
namespace {

// Writes each of the four type bytes as a character, but writes a zero byte as the two characters
// backslash and 0, as the documentation table spells it.
std::string entryName(FourCC type) {
    std::string name;
    for (char c : type.bytes()) name += c == 0 ? std::string("\\0") : std::string(1, c);
    return name;
}

// For example, 107 becomes "0x6B". The buffer holds exactly "0x", two hex digits and the
// terminator.
std::string hexByte(std::uint8_t v) {
    char text[5];
    std::snprintf(text, sizeof text, "0x%02X", v);
    return text;
}

// A row as docs/codecs.md shows it: the cells joined by '|'.
std::string documented(const CodecRow& row) {
    // The object type cell stays an em dash unless the row converts to mp4v or mp4a.
    std::string output, objectType = "\u2014";
    switch (row.handling) {
        case CodecHandling::Pass:
            // A Pass row names its required box if it has one, then notes a configuration box that
            // is built from the first frame when it is missing.
            output = row.requiredBox == FourCC() ? "as it is" : "as it is, with `" + row.requiredBox.printable() + "` only";
            if (row.configurationFromStream)
                output += "; `" + row.configuration.printable() + "` built from the first frame when missing";
            break;
        case CodecHandling::ToMp4v:
            output = "`mp4v` + `esds`";
            objectType = hexByte(row.objectType);
            break;
        case CodecHandling::ToMp4a:
            output = "`mp4a` + `esds`";
            // The mp4a cell lists both object types: the usual one, then the one used for rates
            // below 32 kHz.
            objectType = hexByte(row.objectType) + "; " + hexByte(row.lowRateObjectType) + " below 32 kHz";
            break;
        case CodecHandling::ToFlac: output = "`fLaC` + `dfLa` when PCM is kept as FLAC, else refused"; break;
        case CodecHandling::Refuse: output = "refused"; break;
    }
    // Any kind other than Video is written as audio. The six cells are joined by a bare '|' to
    // match what documentedRows produces.
    return "`" + entryName(row.entry) + "`|" + (row.kind == TrackKind::Video ? "video" : "audio") + "|" + output + "|" +
           objectType + "|" + row.format + "|" + row.reference;
}

// Reads the documentation file named by TAVRELIN_CODEC_TABLE_DOC. A file that cannot be opened
// yields no rows, so the comparison test then fails on the mismatch.
std::vector<std::string> documentedRows() {
    std::vector<std::string> rows;
    std::ifstream in(TAVRELIN_CODEC_TABLE_DOC);
    for (std::string line; std::getline(in, line);) {
        // Only table rows whose first cell starts with a backquote are kept, which skips the
        // header and separator rows. The size check keeps size() - 4 from wrapping on a short
        // line.
        if (line.rfind("| `", 0) != 0 || line.size() < 4) continue;
        // Drops the leading "| " and the trailing " |". For example, "| `x` | video | refused |"
        // becomes "`x` | video | refused", and the loop below turns each " | " into '|'.
        const std::string inner = line.substr(2, line.size() - 4);
        std::string cells;
        for (std::size_t at = 0; at < inner.size();) {
            const bool separator = inner.compare(at, 3, " | ") == 0;
            cells += separator ? '|' : inner[at];
            at += separator ? 3 : 1;
        }
        rows.push_back(cells);
    }
    return rows;
}

TEST(CodecTable, IsTheTableTheDocumentationShows) {
    std::vector<std::string> inCode;
    for (const auto& row : codecTable()) inCode.push_back(documented(row));
    // Compared as ordered vectors, so the documentation must list the rows in the code's order.
    EXPECT_EQ(documentedRows(), inCode);
}

// A minimal QuickTime visual entry of `type` with these child boxes.
Bytes visualEntry(const std::string& type, const Bytes& children = {}) {
    // Six reserved bytes and data reference 1, then version 1, revision 2, the vendor and the two
    // quality words. The ISO form zeroes those 16 bytes, as isoFields shows. Then come width 160
    // and height 120, the two resolution words, a zero word, frame count 1, a compressor name of
    // length 5 padded to 32 bytes, depth 24 and 0xFFFF.
    return box(type, cat({zeros(6), u16(1), u16(1), u16(2), text("FFMP"), u32(0x200), u32(0x200), u16(160),
                          u16(120), u32(0x00480000), u32(0x00480000), zeros(4), u16(1),
                          cat({Bytes{5}, text("codec"), zeros(26)}), u16(24), u16(0xFFFF), children}));
}

// A QuickTime version-1 sound entry as ffmpeg writes MP3: one packet per frame.
Bytes soundEntry(FourCC type, std::uint32_t rate, const Bytes& children = {}) {
    // The declared size is the 8-byte header, 28 bytes of fields through the rate, 16 bytes of
    // version-1 fields, and the children. The rate is 16.16 fixed point, so 44100 is stored as
    // 44100 << 16.
    return cat({u32(std::uint32_t(8 + 28 + 16 + children.size())), u32(type.value()),
                zeros(6), u16(1), u16(1), u16(0), zeros(4), u16(2), u16(16), u16(0xFFFE), u16(0), u32(rate << 16),
                u32(1152), u32(0), u32(0), u32(2), children});
}

// Builds a one-track movie around `entry` and reads only its descriptions. It returns nullopt when
// the policy accepts the track, "code: reason" when it refuses it, and "unreadable: ..." when the
// movie cannot be read at all.
std::optional<std::string> verdict(const std::string& handler, const Bytes& entry, bool indexedByBytes = false) {
    MoviePlan plan;
    plan.tracks.push_back(trackPlan(handler, entry, {10, 10}, 1, 0));
    Bytes file = buildQuickTimeMovie(plan);
    if (indexedByBytes) {
        const std::string stsz = "stsz";
        // Finds the first occurrence of "stsz", which is the type of the track's only sample size
        // box.
        const auto at = std::search(file.begin(), file.end(), stsz.begin(), stsz.end()) - file.begin();
        // After the type come 4 bytes of version/flags and then the 4-byte constant sample size.
        // Offset 11 from the type is that size's low byte, so writing 1 there gives a constant
        // size of 1.
        file[std::size_t(at) + 11] = 1;  // constant sample size 1
    }
    MemoryByteSource source(file);
    auto movie = readMovie(source, ReadScope::Descriptions);
    if (!movie) return "unreadable: " + movie.failure().reason;
    auto refused = incompatibilityOf(**movie);
    if (!refused) return std::nullopt;
    return std::string(refusalCode(refused->code())) + ": " + refused->reason;
}

// A `sentence` of nullopt means the entry must be accepted.
struct Verdict {
    const char* handler;
    Bytes entry;
    std::optional<std::string> sentence;
};

// The refusal with the sentence that names what is in the way.
std::string refusedVideo(const std::string& type, const std::string& format) {
    // Each helper rebuilds the exact refusal text, code prefix included, so a change to either
    // shows up here.
    return "incompatible_video: Its video is " + format + " ('" + type + "'), which MP4 players do not read.";
}
std::string refusedAudio(const std::string& type, const std::string& format,
                         const std::string& obstacle = "MP4 players do not read") {
    return "incompatible_audio: Its sound is " + format + " ('" + type + "'), which " + obstacle + ".";
}
// Integer PCM, which the FLAC route would take.
std::string refusedPcm(const std::string& type, const std::string& format) {
    return "pcm_needs_option: Its sound is " + format + " ('" + type + "'), which MP4 players do not read.";
}
// The format phrase used for entry types the table does not know.
const std::string Unknown = "in a format MP4 does not define";

TEST(CodecPolicy, RefusesWhatHasNoHomeWithOneSentenceAndTakesTheRest) {
    // With this esds the mp4v entry is accepted. The same entry without it is refused.
    const Bytes esds = fullBox("esds", 0, Bytes{0x03, 0x19, 0x00, 0x01, 0x00, 0x04, 0x11, 0x20, 0x11});
    const std::vector<Verdict> cases{
        {"vide", visualEntry("apco"), refusedVideo("apco", "Apple ProRes 422 Proxy")},
        {"vide", visualEntry("dvc "), refusedVideo("dvc ", "DV NTSC")},
        {"vide", visualEntry("dvh1"), "incompatible_video: Its video ('dvh1') has no 'hvcC' box, which MP4 players need to decode it."},  // DVCPRO HD: no hvcC
        {"vide", visualEntry("mjpb"), refusedVideo("mjpb", "Motion JPEG format B (not a JPEG bitstream)")},
        {"vide", visualEntry("raw "), refusedVideo("raw ", "uncompressed RGB")},
        {"vide", visualEntry("rle "), refusedVideo("rle ", "Animation")},
        {"vide", visualEntry("SVQ3"), refusedVideo("SVQ3", "Sorenson Video 3")},
        {"vide", visualEntry("cvid"), refusedVideo("cvid", "Cinepak")},
        {"vide", visualEntry("h263"), refusedVideo("h263", "H.263")},
        {"vide", visualEntry("Hap1"), refusedVideo("Hap1", "HAP")},
        {"vide", visualEntry("icod"), refusedVideo("icod", "Apple Intermediate Codec (AIC)")},
        {"vide", visualEntry("zzzz"), refusedVideo("zzzz", Unknown)},
        {"vide", visualEntry("mp4v"), "incompatible_video: Its video ('mp4v') has no 'esds' box, which MP4 players need to decode it."},  // no esds: nothing to decode it with
        {"vide", visualEntry("mp4v", esds), std::nullopt},
        {"vide", visualEntry("jpeg"), std::nullopt},
        {"vide", visualEntry("mjpa"), std::nullopt},
        {"vide", visualEntry("xd5b"), std::nullopt},
        {"vide", visualEntry("mx5p"), std::nullopt},
        {"vide", visualEntry("m2v1"), std::nullopt},
        {"vide", visualEntry("m1v "), std::nullopt},
        {"soun", soundEntry(FourCC("lpcm"), 48000), refusedPcm("lpcm", "PCM, integer (floating point refused)")},
        {"soun", soundEntry(FourCC("sowt"), 48000), refusedPcm("sowt", "PCM little-endian")},
        {"soun", soundEntry(FourCC("twos"), 48000), refusedPcm("twos", "PCM big-endian")},
        {"soun", soundEntry(FourCC("raw "), 8000), refusedPcm("raw ", "PCM 8-bit unsigned")},
        {"soun", soundEntry(FourCC("ulaw"), 8000), refusedAudio("ulaw", "\u00b5-law")},
        {"soun", soundEntry(FourCC("alaw"), 8000), refusedAudio("alaw", "A-law")},
        {"soun", soundEntry(FourCC("ima4"), 44100), refusedAudio("ima4", "IMA 4:1")},
        {"soun", soundEntry(FourCC("QDM2"), 44100), refusedAudio("QDM2", "QDesign Music 2")},
        {"soun", soundEntry(FourCC("zzzz"), 44100), refusedAudio("zzzz", Unknown)},
        {"soun", soundEntry(FourCC("fl32"), 48000), refusedAudio("fl32", "32-bit floating-point PCM", "FLAC cannot hold")},
        {"soun", soundEntry(FourCC("in32"), 48000), refusedAudio("in32", "32-bit integer PCM", "FLAC players do not read")},
        {"soun", soundEntry(FourCC(".mp3"), 44100), std::nullopt},
        {"soun", soundEntry(FourCC(0x6D730055u), 44100), std::nullopt},
        {"soun", soundEntry(FourCC(".mp2"), 48000), std::nullopt},
        {"soun", soundEntryV1WithWave(esdsBox()), std::nullopt},
    };
    for (const auto& c : cases) {
        // Each trace names the handler and the entry's type, which sits in bytes 4 to 7.
        SCOPED_TRACE(std::string(c.handler) + " " + std::string(c.entry.begin() + 4, c.entry.begin() + 8));
        EXPECT_EQ(verdict(c.handler, c.entry), c.sentence);
    }
}

TEST(CodecPolicy, RefusesMpegAudioIndexedByteByByte) {
    // The same .mp3 entry that is accepted with per-sample sizes is refused once stsz gives one
    // constant size of 1 byte.
    EXPECT_EQ(verdict("soun", soundEntry(FourCC(".mp3"), 44100), true),
              "incompatible_audio: The audio format '.mp3' is indexed byte by byte here, which MP4 cannot describe "
              "without re-encoding.");
}

// Integer PCM (`sowt`, version 0, 16 bits) at `rate` hertz; the movie's
// media time scale is 600.
Bytes pcmEntry(std::uint32_t rate, std::uint16_t channels = 2, const Bytes& children = {}) {
    // Six reserved bytes, data reference 1, version 0, revision 0, a zero vendor, the channel
    // count, 16 bits, two zero words, then the rate as 16.16.
    return box("sowt", cat({zeros(6), u16(1), u16(0), u16(0), zeros(4), u16(channels), u16(16), u16(0), u16(0),
                            u32(rate << 16), children}));
}

// The PCM-as-FLAC rules of the policy, a row each with its own sentence.
TEST(CodecPolicy, PcmAsFlacRefusalsEachSayTheirReason) {
    // Every refusal shares this frame; only the middle phrase differs.
    const auto refused = [](const std::string& why) {
        return "The audio format 'sowt' " + why + " cannot be stored in MP4 without re-encoding.";
    };
    // L R LFE as a Core Audio channel bitmap.
    const Bytes chan = fullBox("chan", 0, cat({u32(1u << 16), u32(0x0B), u32(0)}));
    struct Row {
        const char* name;
        Bytes entries;
        std::uint32_t entryCount;
        std::optional<std::string> sentence;
    };
    // A rate of 600 equals the media time scale, so that row is stored; 48000 differs. The L R LFE
    // bitmap on 3 channels is refused. The six-channel bitmap 0x3F is accepted because FLAC's
    // order means it.
    const Row rows[] = {
        {"stored", pcmEntry(600), 1, std::nullopt},
        {"rate other than the time scale", pcmEntry(48000), 1,
         refused("with a time scale other than its sample rate")},
        {"two descriptions", cat({pcmEntry(600), pcmEntry(600)}), 2,
         refused("with more than one sample description")},
        {"layout FLAC would relabel", pcmEntry(600, 3, chan), 1,
         refused("with the channel layout L R LFE, which FLAC's channel order does not express,")},
        {"layout FLAC means", pcmEntry(600, 6, fullBox("chan", 0, cat({u32(1u << 16), u32(0x3F), u32(0)}))), 1,
         std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MoviePlan plan;
        plan.tracks.push_back(trackPlan("soun", row.entries, {12, 12}, 1, 0));
        // Makes stsd declare as many entries as `entries` holds, here 2 for the two-description
        // row.
        plan.tracks.back().entryCount = row.entryCount;
        const Bytes file = buildQuickTimeMovie(plan);
        MemoryByteSource source(file);
        auto movie = readMovie(source);
        ASSERT_TRUE(movie) << movie.failure().reason;
        // Refusals are checked only with PCM stored as FLAC, and all of them carry the
        // IncompatibleAudio code.
        const auto why = incompatibilityOf(**movie, PcmHandling::StoreAsFlac);
        // Whether a refusal happened must match before its sentence is compared.
        ASSERT_EQ(why.has_value(), row.sentence.has_value());
        if (why) {
            EXPECT_EQ(why->reason, *row.sentence);
            EXPECT_EQ(why->code(), Refusal::IncompatibleAudio);
        }
    }
}

// `ctts` version 1 (signed offsets) is ISO's iso4 feature, which the brands
// must announce; version 0 is not.
TEST(MovieBuild, SignedCompositionOffsetsAskForIso4) {
    for (std::uint32_t version : {0u, 1u}) {
        SCOPED_TRACE(version);
        MoviePlan plan;
        plan.tracks.push_back(trackPlan("vide", avcEntry(), {10, 20}, 1, 0));
        // The version is the top byte of version/flags. The table holds one entry covering 2
        // samples with offset 0, so only the version differs between the two runs.
        plan.tracks.back().extraSampleTableBoxes = fullBox("ctts", version << 24, cat({u32(1), u32(2), u32(0)}));
        const Bytes file = buildQuickTimeMovie(plan);
        MemoryByteSource source(file);
        auto movie = readMovie(source);
        ASSERT_TRUE(movie) << movie.failure().reason;
        auto build = buildMovie(**movie, {});
        ASSERT_TRUE(build) << build.failure().reason;
        // Only version 1 sets hasIso4Features.
        EXPECT_EQ(build->hasIso4Features, version == 1);
    }
}

// An MPEG-4 ES descriptor (tag 0x03, 21 bytes) holds a zero ES id and flags. It also holds a
// decoder config descriptor (tag 0x04, 13 bytes): the object type, the stream byte and 11 zero
// bytes. Last comes an SL config descriptor (tag 0x06) holding 2. There is no decoder-specific
// descriptor. The lengths add up: 3 + (2 + 13) + 3 = 21.
Bytes expectedEsds(std::uint8_t objectType, std::uint8_t streamByte) {
    return fullBox("esds", 0, Bytes{0x03, 21, 0, 0, 0, 0x04, 13, objectType, streamByte, 0, 0, 0, 0, 0, 0, 0,
                                    0, 0, 0, 0, 0x06, 1, 2});
}

TEST(Esds, DescribesTheStreamWithoutDecoderSpecificInfo) {
    // The stream byte is 0x15 for audio and 0x11 for visual.
    EXPECT_EQ(written(buildEsds(0x6B, EsdsStream::Audio)), expectedEsds(0x6B, 0x15));
    EXPECT_EQ(written(buildEsds(0x61, EsdsStream::Visual)), expectedEsds(0x61, 0x11));
}

TEST(SampleEntryTranslation, MpegVideoAndJpegGoBehindMp4vWithTheirExtensions) {
    const Bytes fiel = box("fiel", Bytes{1, 0});
    const Bytes pasp = box("pasp", cat({u32(1), u32(1)}));
    // fiel and pasp are expected in the output, and gama is expected to be gone.
    const Bytes gama = box("gama", u32(0x00023333));
    // Source: QuickTime fields (vendor, quality), a QuickTime-only box, a terminator.
    const Bytes source = visualEntry("xd5b", cat({fiel, gama, pasp, zeros(4)}));
    // The same fields as visualEntry, with the 16 bytes after the data reference zeroed.
    const Bytes isoFields = cat({zeros(6), u16(1), zeros(16), u16(160), u16(120), u32(0x00480000), u32(0x00480000),
                                 zeros(4), u16(1), cat({Bytes{5}, text("codec"), zeros(26)}), u16(24), u16(0xFFFF)});
    const struct {
        const char* type;
        std::uint8_t objectType;
    } cases[] = {{"xd5b", 0x65}, {"mx3n", 0x65}, {"m2v1", 0x61}, {"hdv2", 0x61}, {"xdv7", 0x61},
                 {"mp1v", 0x6A}, {"m1v ", 0x6A}, {"jpeg", 0x6C}, {"mjpa", 0x6C}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Bytes entry = source;
        // Replaces only the type bytes, so the declared size and the fields stay as in `source`.
        std::copy(c.type, c.type + 4, entry.begin() + 4);
        auto out = translatedSampleEntryBytes(FourCC("vide"), entry);
        ASSERT_TRUE(out) << out.failure().reason;
        // The translated entry keeps fiel and pasp, in their order, after the new esds. gama and
        // the terminator are gone.
        EXPECT_EQ(*out, box("mp4v", cat({isoFields, expectedEsds(c.objectType, 0x11), fiel, pasp})));
    }
    // The child declares 99 bytes where only 8 follow, so translation must fail rather than copy
    // it.
    EXPECT_FALSE(translateSampleEntry(FourCC("vide"), visualEntry("jpeg", cat({u32(99), text("pasp")}))))
        << "children that do not read as boxes";
}

TEST(SampleEntryTranslation, MpegAudioGoesBehindMp4aWithTheObjectTypeOfItsRate) {
    const Bytes chan = fullBox("chan", 0, zeros(12));
    const Bytes btrt = box("btrt", zeros(12));
    // A rate of 32000 or more gets 0x6B, and a rate below 32 kHz gets 0x69, the low-rate object
    // type in the table.
    const struct {
        FourCC type;
        std::uint32_t rate;
        std::uint8_t objectType;
    } cases[] = {{FourCC(".mp3"), 44100, 0x6B}, {FourCC(".mp3"), 32000, 0x6B}, {FourCC(".mp3"), 24000, 0x69},
                 {FourCC(".mp3"), 22050, 0x69}, {FourCC(0x6D730055u), 48000, 0x6B}, {FourCC(".mp2"), 16000, 0x69}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate));
        auto out = translatedSampleEntryBytes(FourCC("soun"), soundEntry(c.type, c.rate, cat({chan, btrt})));
        ASSERT_TRUE(out) << out.failure().reason;
        // The output is a version-0 entry: the version-1 words are gone and chan is dropped. btrt
        // is kept after the esds.
        EXPECT_EQ(*out, box("mp4a", cat({zeros(6), u16(1), zeros(8), u16(2), u16(16), u16(0), u16(0), u32(c.rate << 16),
                                        expectedEsds(c.objectType, 0x15), btrt})));
    }
}

TEST(Terminators, VisualEntriesLoseTheirsAndKeepEverythingElse) {
    const Bytes avc = avcEntry();
    Bytes terminated = cat({avc, zeros(4)});
    // Adds 4 to the low byte of the declared size, so the terminator falls inside the entry.
    terminated[3] = std::uint8_t(terminated[3] + 4);
    auto out = translatedSampleEntryBytes(FourCC("vide"), terminated);
    ASSERT_TRUE(out) << out.failure().reason;
    // The terminator is removed and the rest matches the unterminated entry exactly.
    EXPECT_EQ(*out, avc);
    auto same = translatedSampleEntryBytes(FourCC("vide"), avc);
    ASSERT_TRUE(same);
    EXPECT_EQ(*same, avc) << "an entry without a terminator is carried byte for byte";
}

// Every container the reader walks in `box` is filled by its children exactly.
void expectNoTrailingBytes(const Box& box) {
    // Counting starts at the child offset, for example the 4-byte word before an ISO meta's
    // children.
    std::uint64_t used = box.childOffset;
    for (const auto& child : box.children) {
        used += child.header.size;
        expectNoTrailingBytes(child);
    }
    // Boxes whose children the reader does not walk have none to sum, so they are skipped.
    if (!box.children.empty()) {
        EXPECT_EQ(used, box.header.payloadSize()) << "'" << box.header.type.printable() << "' ends in stray bytes";
    }
}

TEST(Terminators, UserDataAndSampleEntriesOfAWholeMovieLoseThem) {
    const Bytes item = box("\251xyz", cat({u16(8), u16(0x55C4), text("+48+002/")}));
    const Bytes terminatedUdta = box("udta", cat({item, zeros(4)}));
    Bytes terminatedAvc = cat({avcEntry(), zeros(4)});
    terminatedAvc[3] = std::uint8_t(terminatedAvc[3] + 4);
    MoviePlan plan;
    plan.tracks.push_back(trackPlan("vide", terminatedAvc, {10, 20}, 1, 0));
    // The terminated udta is placed both in the track and in moov, next to a QuickTime-layout
    // meta.
    plan.tracks[0].extraTrackBoxes = terminatedUdta;
    plan.extraMoovBoxes = cat({terminatedUdta, phoneQuickTimeMetadata()});
    const Bytes file = buildQuickTimeMovie(plan);
    MemoryByteSource source(file);
    auto movie = readMovie(source);
    ASSERT_TRUE(movie) << movie.failure().reason;
    auto items = readMetadata(**movie);
    ASSERT_TRUE(items) << items.failure().reason;
    auto build = buildMovie(**movie, *items);
    ASSERT_TRUE(build) << build.failure().reason;
    const Bytes moov = written(build->moov);

    MemoryByteSource output(moov);
    // Reads the built moov back with the full box budget, to check its own structure.
    std::size_t budget = MaxBoxCount;
    auto boxes = readBoxList(output, 0, moov.size(), 0, budget);
    ASSERT_TRUE(boxes) << boxes.failure().reason;
    // The written bytes must be exactly one box, the moov.
    ASSERT_EQ(boxes->size(), 1u);
    expectNoTrailingBytes(boxes->front());
    const auto contains = [&](const Bytes& part) {
        return std::search(moov.begin(), moov.end(), part.begin(), part.end()) != moov.end();
    };
    // The avc entry comes out without its terminator and with its size restored.
    EXPECT_TRUE(contains(avcEntry()));
    EXPECT_TRUE(contains(box("udta", item))) << "user data without its terminator";
    EXPECT_TRUE(contains(phoneQuickTimeMetadata())) << "moov/meta keeps its QuickTime layout";
}

}  // namespace
}  // namespace tavrelin::media::test
