// Converts every movie that may become MP4 and proves with independent readers
// that nothing but the container changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>

#include "media/files/support/atomicparsley_reader.h"
#include "media/files/support/box_walk.h"
#include "media/files/support/conversion_workspace.h"
#include "media/files/support/export_runner.h"
#include "media/files/support/gstreamer_reader.h"
#include "media/files/support/independent_readers.h"
#include "media/files/support/mkvmerge_reader.h"

namespace tavrelin::mediatests {
namespace {

namespace fs = std::filesystem;

const std::string kSampleEntries = "moov/trak/mdia/minf/stbl/stsd/";

// A source sample entry the output describes anew (the samples stay as they are).
struct Translation {
    std::string from;
    std::string to;
    int objectType;  // of the esds built for it
};

struct ConvertibleMovie {
    const char* name;
    FixtureSource source;
    // Boxes the output must hold, beyond what every conversion checks.
    std::vector<std::string> requiredOutputBoxes = {};
    int mebxTracks = 0;
    // moov/meta must stay in QuickTime layout (no version/flags).
    bool quickTimeMoovMeta = false;
    // Compatible brands the output's ftyp must list for these streams.
    std::vector<std::string> requiredBrands = {};
    std::vector<Translation> translations = {};
    // ffprobe's codec names of the output streams, when not the source's.
    std::vector<std::string> outputCodecNames = {};
};

void PrintTo(const ConvertibleMovie& movie, std::ostream* os) { *os << movie.name; }

const std::vector<std::string> kAvc{"avc1"};

const std::vector<ConvertibleMovie> kMovies{
    {"gen_h264_aac.mov", FixtureSource::Generated, {}, 0, false, kAvc},
    {"gen_h264_aac_faststart.mov", FixtureSource::Generated, {}, 0, false, kAvc},
    {"gen_hevc_hvc1_aac.mov", FixtureSource::Generated, {kSampleEntries + "hvc1/hvcC"}},
    {"gen_two_audio_languages.mov", FixtureSource::Generated, {}, 0, false, kAvc},
    {"gen_timecode.mov", FixtureSource::Generated, {kSampleEntries + "tmcd", "moov/trak/tref/tmcd"}, 0, false, kAvc},
    {"gen_bframes_edit_list.mov", FixtureSource::Generated, {"moov/trak/edts/elst", "moov/trak/mdia/minf/stbl/ctts"},
     0, false, kAvc},
    {"gen_rotation_90.mov", FixtureSource::Generated, {}, 0, false, kAvc},
    {"gen_udta_location.mov", FixtureSource::Generated, {"moov/udta"}, 0, false, kAvc},
    {"gen_mdta_keys.mov", FixtureSource::Generated, {"moov/udta/meta"}, 0, false, kAvc},
    {"gen_audio_only.mov", FixtureSource::Generated},
    {"quirk_sound_v2_wave.mov", FixtureSource::Committed, {kSampleEntries + "mp4a/esds"}, 0, false, kAvc},
    {"quirk_alis_dref.mov", FixtureSource::Committed, {"moov/trak/mdia/minf/dinf/dref/url "}, 0, false, kAvc},
    {"quirk_self_reference_dref.mov", FixtureSource::Committed, {"moov/trak/mdia/minf/dinf/dref/url "}, 0, false, kAvc},
    {"quirk_quicktime_moov_meta.mov", FixtureSource::Committed, {}, 0, true, kAvc},
    {"quirk_mdat_64bit_header.mov", FixtureSource::Committed, {}, 0, false, kAvc},
    {"quirk_several_mdats.mov", FixtureSource::Committed, {}, 0, false, kAvc},
    {"quirk_mebx_track.mov", FixtureSource::Committed, {"moov/trak/tref/cdsc"}, 1, false, kAvc},
    {"quirk_empty_mvex.mov", FixtureSource::Committed, {}, 0, false, kAvc},
    {"ios_iphone6_with-gps.mov", FixtureSource::Real, {"moov/trak/tref/cdsc"}, 2, true, kAvc},
    {"ios_iphone14pro_dolbyvision_hevc.mov", FixtureSource::Real, {kSampleEntries + "hvc1/dvvC"}, 3, true, {"dby1"}},
    {"apple_coremedia_h264i_tmcd_2997.mov", FixtureSource::Real, {kSampleEntries + "tmcd"}, 0, false, kAvc},
    {"ios_replaykit_screenrecording.mov", FixtureSource::Real, {}, 0, false, kAvc},
    {"cam_sony_clie_mqv_mp4v_aac_prfl.mov", FixtureSource::Real, {kSampleEntries + "mp4v/esds"}},
    {"gen_mpeg4_aac.mov", FixtureSource::Generated, {kSampleEntries + "mp4v/esds"}},
    {"gen_mp3_44k.mov", FixtureSource::Generated, {}, 0, false, {}, {{".mp3", "mp4a", 0x6B}}},
    {"gen_mp3_22k.mov", FixtureSource::Generated, {}, 0, false, {}, {{".mp3", "mp4a", 0x69}}},
    {"gen_mp3_24k.mov", FixtureSource::Generated, {}, 0, false, {}, {{".mp3", "mp4a", 0x69}}},
    // ffprobe names every stream of object type 0x6B "mp3", layer II too (in
    // the MP4 files ffmpeg writes as well); MediaInfo tells the layer.
    {"gen_mpeg2_mp2.mov", FixtureSource::Generated, {kSampleEntries + "mp4v/pasp"}, 0, false, {},
     {{"m2v1", "mp4v", 0x61}, {".mp2", "mp4a", 0x6B}}, {"mpeg2video", "mp3"}},
    {"gen_mpeg2_422_xd5b.mov", FixtureSource::Generated, {kSampleEntries + "mp4v/fiel"}, 0, false, {},
     {{"xd5b", "mp4v", 0x65}}},
    {"gen_mpeg1.mov", FixtureSource::Generated, {}, 0, false, {}, {{"m1v ", "mp4v", 0x6A}}},
    {"gen_mjpeg_mp3.mov", FixtureSource::Generated, {}, 0, false, {}, {{"jpeg", "mp4v", 0x6C}, {".mp3", "mp4a", 0x6B}}},
    {"gen_mjpa.mov", FixtureSource::Generated, {}, 0, false, {}, {{"mjpa", "mp4v", 0x6C}}},
    {"ios_iphone4s_sideways.mov", FixtureSource::Real, {}, 0, true, kAvc},
};

// ffprobe shows a QuickTime handler name with its Pascal length byte in a
// file it does not take for QuickTime (brand 'mqt '); the output holds the name.
std::string withoutLengthByte(const std::string& name) {
    if (!name.empty() && static_cast<unsigned char>(name[0]) == name.size() - 1) return name.substr(1);
    return name;
}

std::string translated(const ConvertibleMovie& movie, const std::string& type) {
    for (const auto& t : movie.translations)
        if (t.from == type) return t.to;
    return type;
}

std::vector<std::string> translated(const ConvertibleMovie& movie, std::vector<std::string> types) {
    for (auto& type : types) type = translated(movie, type);
    return types;
}

// The objectTypeIndication of an esds this engine builds (one-byte
// descriptor lengths): header, version/flags, ES_Descriptor tag, length,
// ES_ID, flags, DecoderConfigDescriptor tag and length, then the type.
int builtObjectType(const std::vector<unsigned char>& esds) { return esds.size() > 19 ? esds[19] : -1; }

std::vector<std::string> sampleEntryTypes(const std::vector<BoxInfo>& boxes) {
    std::vector<std::string> types;
    for (const auto& box : boxes)
        if (box.path.rfind(kSampleEntries, 0) == 0 && box.path.find('/', kSampleEntries.size()) == std::string::npos)
            types.push_back(box.path.substr(kSampleEntries.size()));
    return types;
}

// Children of the video sample entries ("hvc1/dvvC", "avc1/colr", …): kept byte-exact, so kept in number.
// Entries rebuilt for a translation are left out.
std::vector<std::string> videoEntryChildren(const std::vector<BoxInfo>& boxes, const ConvertibleMovie& movie) {
    static const std::vector<std::string> kVideo{"avc1/", "avc3/", "hvc1/", "hev1/", "dvh1/", "dvhe/", "mp4v/"};
    std::vector<std::string> children;
    for (const auto& box : boxes) {
        if (box.path.rfind(kSampleEntries, 0) != 0) continue;
        const auto rest = box.path.substr(kSampleEntries.size());
        for (const auto& entry : kVideo) {
            const bool rebuilt = std::any_of(movie.translations.begin(), movie.translations.end(),
                                             [&](const Translation& t) { return t.to + "/" == entry; });
            if (rest.rfind(entry, 0) == 0 && !rebuilt) children.push_back(rest);
        }
    }
    return children;
}

// Boxes that pass through unchanged, byte for byte. moov/meta by its
// children: the iPhone 4S pads it with a `free` box, which is not carried.
const std::vector<std::string> kKeptBoxes{
    "moov/udta", "moov/meta/hdlr", "moov/meta/keys", "moov/meta/ilst", "moov/trak/tref", "moov/trak/tapt", "moov/trak/edts/elst", "moov/trak/udta",
    "moov/trak/mdia/minf/stbl/ctts", "moov/trak/mdia/minf/stbl/cslg", "moov/trak/mdia/minf/stbl/sdtp",
    "moov/trak/mdia/minf/stbl/sgpd", "moov/trak/mdia/minf/stbl/sbgp",
};

// "path: hex bytes" for every kept box, in file order.
std::vector<std::string> keptBoxes(const fs::path& file, const std::vector<BoxInfo>& boxes) {
    static const char* const kHex = "0123456789abcdef";
    std::vector<std::string> result;
    for (const auto& box : boxes) {
        if (std::find(kKeptBoxes.begin(), kKeptBoxes.end(), box.path) == kKeptBoxes.end()) continue;
        std::string text = box.path + ":";
        for (const unsigned char byte : boxBytes(file, box)) {
            text += kHex[byte >> 4];
            text += kHex[byte & 15];
        }
        result.push_back(text);
    }
    return result;
}

std::vector<std::string> exifMetadataGroups(const std::vector<ExifEntry>& entries) {
    std::vector<std::string> result;
    for (const char* group : {"Keys", "UserData", "ItemList"})
        for (const auto& line : exifGroup(entries, group)) result.push_back(std::string(group) + ":" + line);
    return result;
}

class WholeFileConversion : public ::testing::TestWithParam<ConvertibleMovie> {};

TEST_P(WholeFileConversion, ChangesOnlyTheContainer) {
    const auto& movie = GetParam();
    ConversionWorkspace work(movie.source, movie.name);
    if (!work.ready()) {
        if (movie.source == FixtureSource::Real) GTEST_SKIP() << work.why();
        FAIL() << work.why();
    }
    std::string why;
    const auto sourceStreams = probeStreams(work.source(), why);
    ASSERT_FALSE(sourceStreams.empty()) << why;
    const auto sourceExif = exifEntries(work.source(), why);
    ASSERT_FALSE(sourceExif.empty()) << why;
    const auto sourceBoxes = movieBoxes(work.source(), why);
    ASSERT_TRUE(sourceBoxes) << why;
    const auto sourceStreamHashes = streamHashes(work.source());
    const auto sourcePacketHashes = packetHashes(work.source());
    ASSERT_EQ(sourceStreamHashes.rfind("ERROR:", 0), std::string::npos) << sourceStreamHashes;
    ASSERT_EQ(sourcePacketHashes.rfind("ERROR:", 0), std::string::npos) << sourcePacketHashes;

    const auto outcome = exportToMPEG4(work.source(), work.output());

    EXPECT_EQ(sha256OfFile(work.source()), work.sourceHash()) << "the source was written to";
    EXPECT_EQ(folderListing(work.source().parent_path()), work.sourceFolderBefore());
    ASSERT_EQ(outcome.status, ExportStatus::Completed) << describe(outcome);
    EXPECT_FALSE(outcome.error) << describe(outcome);
    EXPECT_EQ(folderListing(work.outputFolder()), std::vector<std::string>{work.output().filename().string()})
        << "only the output may be left in its folder";
    ASSERT_TRUE(fs::is_regular_file(work.output()));

    // Streams: bit for bit, packet by packet, with the same timing.
    EXPECT_EQ(streamHashes(work.output()), sourceStreamHashes);
    EXPECT_EQ(packetHashes(work.output()), sourcePacketHashes);

    // Stream facts: codec tags (hvc1 stays hvc1), channels, handler names,
    // languages, timecode, rotation.
    const auto outputStreams = probeStreams(work.output(), why);
    ASSERT_EQ(outputStreams.size(), sourceStreams.size()) << why;
    for (std::size_t i = 0; i < outputStreams.size(); ++i) {
        SCOPED_TRACE("stream " + std::to_string(i));
        const auto& out = outputStreams[i];
        const auto& in = sourceStreams[i];
        EXPECT_EQ(out.codecType, in.codecType);
        EXPECT_EQ(out.codecTag, translated(movie, in.codecTag));
        if (movie.outputCodecNames.empty()) {
            EXPECT_EQ(out.codecName, in.codecName);
        } else if (i < movie.outputCodecNames.size()) {
            EXPECT_EQ(out.codecName, movie.outputCodecNames[i]);
        }
        EXPECT_EQ(out.channels, in.channels);
        EXPECT_EQ(out.language, in.language);
        EXPECT_EQ(out.timecode, in.timecode);
        EXPECT_EQ(out.rotation, in.rotation);
        EXPECT_EQ(out.handlerName, withoutLengthByte(in.handlerName));
        EXPECT_TRUE(out.handlerName.empty() || !std::iscntrl(static_cast<unsigned char>(out.handlerName[0])))
            << "handler name starts with a control character";
    }

    // Metadata and recorded dates, as ExifTool reads them.
    const auto outputExif = exifEntries(work.output(), why);
    ASSERT_FALSE(outputExif.empty()) << why;
    EXPECT_EQ(exifMetadataGroups(outputExif), exifMetadataGroups(sourceExif));
    EXPECT_EQ(exifDatesAndMatrices(outputExif), exifDatesAndMatrices(sourceExif));

    // Fast start and a plain MP4 file type.
    EXPECT_EQ(mediainfoStreamable(work.output()), "Yes");
    const auto top = topLevelBoxes(work.output(), why);
    ASSERT_TRUE(top) << why;
    ASSERT_FALSE(top->empty());
    EXPECT_EQ(top->front().path, "ftyp");
    const auto moov = std::find_if(top->begin(), top->end(), [](const BoxInfo& b) { return b.path == "moov"; });
    const auto mdat = std::find_if(top->begin(), top->end(), [](const BoxInfo& b) { return b.path == "mdat"; });
    EXPECT_NE(moov, top->end());
    EXPECT_LT(moov - top->begin(), mdat - top->begin()) << "moov must come before the media data";
    const auto brands = fileTypeBrands(work.output());
    ASSERT_FALSE(brands.empty());
    EXPECT_EQ(std::count(brands.begin(), brands.end(), "qt  "), 0) << "QuickTime brand in ftyp";
    EXPECT_EQ(brands.front(), "isom");
    for (const auto& brand : movie.requiredBrands)
        EXPECT_NE(std::find(brands.begin() + 1, brands.end(), brand), brands.end()) << "no brand " << brand;

    // Every audio stream's channel count is readable.
    const auto channels = mediainfoChannels(work.output());
    const auto audioStreams = std::count_if(sourceStreams.begin(), sourceStreams.end(),
                                            [](const StreamFacts& s) { return s.codecType == "audio"; });
    ASSERT_EQ(channels.size(), static_cast<std::size_t>(audioStreams));
    std::size_t audio = 0;
    for (const auto& stream : sourceStreams) {
        if (stream.codecType == "audio") {
            EXPECT_EQ(channels[audio++], stream.channels);
        }
    }

    // Boxes: same sample entries, video extensions kept, QuickTime-only sound
    // boxes and alias references gone, and whatever this movie must keep.
    const auto outputBoxes = movieBoxes(work.output(), why);
    ASSERT_TRUE(outputBoxes) << why;
    EXPECT_EQ(sampleEntryTypes(*outputBoxes), translated(movie, sampleEntryTypes(*sourceBoxes)));
    EXPECT_EQ(videoEntryChildren(*outputBoxes, movie), videoEntryChildren(*sourceBoxes, movie));
    for (const auto& translation : movie.translations) {
        std::vector<int> objectTypes;
        for (const auto& box : *outputBoxes)
            if (box.path == kSampleEntries + translation.to + "/esds")
                objectTypes.push_back(builtObjectType(boxBytes(work.output(), box)));
        EXPECT_NE(std::find(objectTypes.begin(), objectTypes.end(), translation.objectType), objectTypes.end())
            << translation.from << " -> " << translation.to << ": no esds of object type " << translation.objectType;
    }
    EXPECT_EQ(keptBoxes(work.output(), *outputBoxes), keptBoxes(work.source(), *sourceBoxes));
    EXPECT_EQ(countPath(*outputBoxes, kSampleEntries + "mp4a/wave"), 0u);
    EXPECT_EQ(countPath(*outputBoxes, kSampleEntries + "mp4a/chan"), 0u);
    EXPECT_EQ(countPath(*outputBoxes, kSampleEntries + "mp4a/esds"), countPath(*outputBoxes, kSampleEntries + "mp4a"));
    EXPECT_EQ(countPath(*outputBoxes, "moov/trak/mdia/minf/dinf/dref/alis"), 0u);
    // An mvex announces fragments; none of these outputs has any.
    EXPECT_EQ(countPath(*outputBoxes, "moov/mvex"), 0u);
    for (const auto& path : movie.requiredOutputBoxes) EXPECT_GT(countPath(*outputBoxes, path), 0u) << path;
    EXPECT_EQ(countPath(*outputBoxes, kSampleEntries + "mebx"), static_cast<std::size_t>(movie.mebxTracks));

    // A strict box walker reaches every track and the media data (nothing
    // QuickTime-only, such as a zero terminator, swallows the rest).
    const auto tree = atomicParsleyTree(work.output());
    ASSERT_TRUE(tree.read) << tree.why;
    EXPECT_EQ(tree.tracks, countPath(*outputBoxes, "moov/trak")) << tree.text;
    EXPECT_TRUE(tree.mediaData) << tree.text;
    EXPECT_GT(tree.mediaDataBytes, 0u) << tree.text;

    if (movie.quickTimeMoovMeta) {
        const auto meta = std::find_if(outputBoxes->begin(), outputBoxes->end(),
                                       [](const BoxInfo& b) { return b.path == "moov/meta"; });
        ASSERT_NE(meta, outputBoxes->end()) << "moov/meta is gone";
        EXPECT_FALSE(meta->fullBox) << "moov/meta became an ISO full box";
        EXPECT_GT(countPath(*outputBoxes, "moov/meta/keys"), 0u);
    }
}

std::string testName(const ::testing::TestParamInfo<ConvertibleMovie>& info) {
    return testNameOf(info.param.name);
}

INSTANTIATE_TEST_SUITE_P(Movies, WholeFileConversion, ::testing::ValuesIn(kMovies), testName);

// Two more readers with demuxers of their own: mkvmerge must identify the
// output as MP4 with every audio and video track and its codec, GStreamer
// must find the same streams and decode the same number of frames and
// samples from it as from the source.
// Where a reader's own view of a source differs from its view of the
// output for a reason of the reader's, that comparison is left out.
struct ReaderCase {
    const char* name;
    FixtureSource source;
    // mkvmerge skips an 'mp4v' track without a decoder configuration in its
    // esds, which Motion JPEG has none of (ffmpeg's own MP4 of the stream too).
    bool mkvmergeListsEveryTrack = true;
    // mkvmerge shows no language for a QuickTime Macintosh language code,
    // and the ISO code the output carries instead ("eng" for English).
    bool macintoshLanguage = false;
    // GStreamer reads a source with an 'mvex' as fragmented: it guesses the
    // duration, frame rate and bit rate, which the output states.
    bool gstreamerReadsSourceAsFragmented = false;
    // ... and, in fragments, does not cut the last audio frame where its
    // duration ends, which it does in the output's tables.
    bool gstreamerDecodesFragmentsWhole = false;
};

void PrintTo(const ReaderCase& movie, std::ostream* os) { *os << movie.name; }

class OtherReaders : public ::testing::TestWithParam<ReaderCase> {};

// mkvmerge's name for the codec ffprobe names.
std::string mkvmergeCodec(const std::string& codecName) {
    static const std::map<std::string, std::string> kNames{
        {"h264", "AVC/H.264/MPEG-4p10"}, {"hevc", "HEVC/H.265/MPEG-H"}, {"aac", "AAC"},
        {"mpeg4", "MPEG-4p2"},           {"mpeg2video", "MPEG-1/2"},      {"mpeg1video", "MPEG-1/2"},
        {"mp3", "MP3"},                  {"mp2", "MP2"}};
    const auto found = kNames.find(codecName);
    return found == kNames.end() ? "(no name for " + codecName + ")" : found->second;
}

std::vector<MkvmergeTrack> withoutLanguage(std::vector<MkvmergeTrack> tracks) {
    for (auto& track : tracks)
        std::erase_if(track.properties, [](const std::string& p) { return p.starts_with("language="); });
    return tracks;
}

void checkMkvmerge(const ReaderCase& movie, const ConversionWorkspace& work,
                   const std::vector<std::string>& expectedCodecs) {
    std::string why;
    const auto identified = mkvmergeIdentify(work.output(), why);
    ASSERT_TRUE(identified) << why;
    EXPECT_EQ(identified->containerType, "QuickTime/MP4");
    EXPECT_TRUE(identified->recognized && identified->supported);
    EXPECT_TRUE(identified->errors.empty()) << identified->errors.front();
    std::vector<std::string> codecs;
    for (const auto& track : identified->tracks) codecs.push_back(track.type + " " + track.codec);
    EXPECT_EQ(codecs, expectedCodecs);
    const auto sourceIdentified = mkvmergeIdentify(work.source(), why);
    ASSERT_TRUE(sourceIdentified) << why;
    if (movie.macintoshLanguage)
        EXPECT_EQ(withoutLanguage(identified->tracks), withoutLanguage(sourceIdentified->tracks));
    else
        EXPECT_EQ(identified->tracks, sourceIdentified->tracks) << "mkvmerge reads other track properties";
}

void checkGStreamer(const ReaderCase& movie, const ConversionWorkspace& work) {
    std::string why;
    const auto discovered = gstDiscover(work.output(), why);
    ASSERT_TRUE(discovered) << why;
    const auto sourceDiscovered = gstDiscover(work.source(), why);
    ASSERT_TRUE(sourceDiscovered) << why;
    if (!movie.gstreamerReadsSourceAsFragmented) {
        EXPECT_EQ(*discovered, *sourceDiscovered);
    }
    const auto decoded = gstDecode(work.output(), *discovered, why);
    ASSERT_TRUE(decoded) << why;
    const auto sourceDecoded = gstDecode(work.source(), *sourceDiscovered, why);
    ASSERT_TRUE(sourceDecoded) << why;
    EXPECT_EQ(decoded->videoFrames, sourceDecoded->videoFrames);
    if (!movie.gstreamerDecodesFragmentsWhole) {
        EXPECT_EQ(decoded->audioSamples, sourceDecoded->audioSamples);
    }
    EXPECT_FALSE(decoded->videoFrames.empty() && decoded->audioSamples.empty());
}

TEST_P(OtherReaders, SeeTheSameTracksAndDecodeTheSameFrames) {
    const auto& movie = GetParam();
    ConversionWorkspace work(movie.source, movie.name);
    if (!work.ready()) {
        if (movie.source == FixtureSource::Real) GTEST_SKIP() << work.why();
        FAIL() << work.why();
    }
    const auto outcome = exportToMPEG4(work.source(), work.output());
    ASSERT_EQ(outcome.status, ExportStatus::Completed) << describe(outcome);

    std::string why;
    const auto streams = probeStreams(work.source(), why);
    ASSERT_FALSE(streams.empty()) << why;
    std::vector<std::string> expectedCodecs;
    for (const auto& stream : streams)
        if (stream.codecType == "audio" || stream.codecType == "video")
            expectedCodecs.push_back(stream.codecType + " " + mkvmergeCodec(stream.codecName));
    if (movie.mkvmergeListsEveryTrack) checkMkvmerge(movie, work, expectedCodecs);
    checkGStreamer(movie, work);
}

const std::vector<ReaderCase> kMoviesForOtherReaders{
    {"gen_h264_aac.mov", FixtureSource::Generated},
    {"ios_iphone6_with-gps.mov", FixtureSource::Real},
    {"ios_iphone14pro_dolbyvision_hevc.mov", FixtureSource::Real},
    {"apple_coremedia_h264i_tmcd_2997.mov", FixtureSource::Real},
    {"ios_replaykit_screenrecording.mov", FixtureSource::Real},
    {"ios_iphone4s_sideways.mov", FixtureSource::Real, true, false, true},
    {"cam_sony_clie_mqv_mp4v_aac_prfl.mov", FixtureSource::Real, true, true},
    {"gen_mpeg4_aac.mov", FixtureSource::Generated},
    {"gen_mpeg2_mp2.mov", FixtureSource::Generated},
    {"gen_mjpeg_mp3.mov", FixtureSource::Generated, false},
    {"gen_mp3_22k.mov", FixtureSource::Generated},
    {"gen_fragmented.mov", FixtureSource::Generated, true, false, true, true},
    {"gen_fragmented_base_moof.mov", FixtureSource::Generated, true, false, true, true},
};

INSTANTIATE_TEST_SUITE_P(Movies, OtherReaders, ::testing::ValuesIn(kMoviesForOtherReaders),
                         [](const ::testing::TestParamInfo<ReaderCase>& info) {
                             return testName({ConvertibleMovie{info.param.name, info.param.source}, info.index});
                         });

}  // namespace
}  // namespace tavrelin::mediatests
