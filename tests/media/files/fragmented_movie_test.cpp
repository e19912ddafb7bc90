// Fragmented movies (an empty moov, then moof + mdat pairs) become ordinary
// MP4s: the rebuilt tables must give every packet the source's timing and
// key-frame flag, and the output must hold no trace of the fragments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <string>

#include "media/files/support/box_walk.h"
#include "media/files/support/conversion_workspace.h"
#include "media/files/support/export_runner.h"
#include "media/files/support/gstreamer_reader.h"
#include "media/files/support/independent_readers.h"
#include "media/files/support/presentation_model.h"
#include "media/files/support/run_command.h"
#include "platform/media/export_session.h"

namespace tavrelin::mediatests {
namespace {

namespace fs = std::filesystem;

const std::string kTables = "moov/trak/mdia/minf/stbl/";

struct FragmentedMovie {
    const char* name;
    // Boxes the output must hold: what the fragments' flags and times ask for.
    std::vector<std::string> requiredOutputBoxes;
    // FFmpeg shifts the timestamps of fragments with negative composition
    // offsets (trun version 1) by the largest of them, but not those of the
    // same offsets in a ctts: for that movie only the streams are compared.
    bool sameTimestampsInFFmpeg = true;
    // How many video frames FFmpeg and GStreamer decode from the output: every
    // frame of the source (75 in three seconds at 25 fps), none cut off by an
    // edit or a track duration that ends too soon.
    int videoFrames = 75;
    // FFmpeg and GStreamer read the AAC priming frame that a fragmented
    // source's edit list leaves out (media time 1024) otherwise than the same
    // edit over ordinary tables: FFmpeg marks it discarded only in the output,
    // GStreamer decodes one audio buffer fewer from the output (140 of 141).
    // For such a movie the audio is compared by its stream hash alone.
    bool sameAudioInReaders = true;
};

void PrintTo(const FragmentedMovie& movie, std::ostream* os) { *os << movie.name; }

const std::vector<FragmentedMovie> kMovies{
    {"gen_fragmented.mov", {kTables + "ctts", kTables + "stss"}},
    {"gen_fragmented_base_moof.mov", {kTables + "ctts", kTables + "stss"}},
    {"gen_fragmented_per_second.mov", {kTables + "ctts", kTables + "stss"}},
    // Its first fragment is gone: the tracks start at about a second, which
    // an edit list in front of each keeps.
    {"gen_fragmented_late_start.mov", {"moov/trak/edts/elst"}, true, 50},
    {"gen_fragmented_moov_samples.mov", {kTables + "ctts", kTables + "stss"}},
    {"gen_fragmented_interleave.mov", {kTables + "ctts", kTables + "stss"}},
    {"gen_fragmented_interleave_base_moof.mov", {kTables + "ctts", kTables + "stss"}},
    {"gen_fragmented_negative_cts.mov", {kTables + "ctts"}, false},
    // An edit that runs "to the end" from the first frame shown: it must
    // last until the last frame shown, past the sum of the durations.
    {"gen_fragmented_delay_moov.mov", {kTables + "ctts", kTables + "stss", "moov/trak/edts/elst"}, true, 75, false},
    {"gen_fragmented_mpeg2_mp3.mov", {kTables + "stss"}},
};

// `ffprobe -count_frames`: the video frames FFmpeg decodes (it drops those
// that an edit list leaves out), or -1.
int ffmpegDecodedVideoFrames(const fs::path& file) {
    const auto result = runCommand({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                    "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", file.string()});
    if (result.exitCode != 0 || result.out.empty()) return -1;
    try {
        return std::stoi(result.out);
    } catch (const std::exception&) {
        return -1;
    }
}

// ffprobe's video packets ("pts,flags" lines): all of them, and how many are
// marked to be discarded (an edit list leaves them out).
struct VideoPackets {
    int count = -1;
    int discarded = 0;
};
VideoPackets videoPackets(const fs::path& file) {
    const auto result = runCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                    "packet=pts,flags", "-of", "csv=p=0", file.string()});
    VideoPackets packets;
    if (result.exitCode != 0) return packets;
    packets.count = 0;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        ++packets.count;
        if (line.substr(line.find(',') + 1).find('D') != std::string::npos) ++packets.discarded;
    }
    return packets;
}

// The lines of ffprobe's packet list that belong to stream 0 (the video).
std::string firstStreamLines(const std::string& packets) {
    std::istringstream lines(packets);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("0,", 0) == 0) kept += line + "\n";
    return kept;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// ffprobe's start_time of the first video stream.
std::string videoStartTime(const fs::path& file) {
    const auto result = runCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                    "stream=start_time", "-of", "default=nw=1:nk=1", file.string()});
    std::string text = result.exitCode == 0 ? result.out : "ERROR: " + result.err;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// MediaInfo's frame count and duration (ms) of the first video stream.
std::string mediainfoVideoLength(const fs::path& file) {
    const auto result = runCommand({"mediainfo", "--Inform=Video;%FrameCount% %Duration%", file.string()});
    std::string text = result.exitCode == 0 ? result.out : "ERROR: " + result.err;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

std::size_t countTopLevel(const std::vector<BoxInfo>& boxes, const std::string& type) {
    return static_cast<std::size_t>(
        std::count_if(boxes.begin(), boxes.end(), [&](const BoxInfo& b) { return b.path == type; }));
}

class FragmentedConversion : public ::testing::TestWithParam<FragmentedMovie> {};

TEST_P(FragmentedConversion, RebuildsTheTablesOfAnOrdinaryMovie) {
    const auto& movie = GetParam();
    ConversionWorkspace work(FixtureSource::Generated, movie.name);
    ASSERT_TRUE(work.ready()) << work.why();
    std::string why;
    const auto sourceTop = topLevelBoxes(work.source(), why);
    ASSERT_TRUE(sourceTop) << why;
    ASSERT_GT(countTopLevel(*sourceTop, "moof"), 1u) << "the source is not fragmented";
    const auto sourceStreamHashes = streamHashes(work.source());
    const auto sourceTimings = packetTimings(work.source());
    ASSERT_EQ(sourceStreamHashes.rfind("ERROR:", 0), std::string::npos) << sourceStreamHashes;
    ASSERT_EQ(sourceTimings.rfind("ERROR:", 0), std::string::npos) << sourceTimings;

    const auto outcome = exportToMPEG4(work.source(), work.output());
    ASSERT_EQ(outcome.status, ExportStatus::Completed) << describe(outcome);
    EXPECT_EQ(sha256OfFile(work.source()), work.sourceHash()) << "the source was written to";

    EXPECT_EQ(streamHashes(work.output()), sourceStreamHashes);
    // Each stream's frames follow one another as in the source, from where
    // its first frame is shown.
    const auto timings = timingsFromFirstFrame(packetTimings(work.output()));
    if (movie.sameTimestampsInFFmpeg && movie.sameAudioInReaders) {
        EXPECT_EQ(timings, timingsFromFirstFrame(sourceTimings));
    } else if (movie.sameTimestampsInFFmpeg) {
        EXPECT_EQ(firstStreamLines(timings), firstStreamLines(timingsFromFirstFrame(sourceTimings)));
    }
    // Each video packet lasts as long as in the source, where ffprobe gives
    // the source's duration at all (it has none for some fragments' frames).
    const auto durations = lines(packetDurations(work.output(), "v:0"));
    const auto sourceDurations = lines(packetDurations(work.source(), "v:0"));
    ASSERT_EQ(durations.size(), sourceDurations.size());
    for (std::size_t i = 0; i < durations.size(); ++i)
        if (sourceDurations[i] != "N/A") {
            EXPECT_EQ(durations[i], sourceDurations[i]) << "video packet " << i;
        }
    // Every sample is shown when the source shows it: after a late start
    // and after the composition delay of B-frames, unless the source's own
    // edit list enters the media at its first frame shown.
    const auto sourceShown = presentationOf(work.source(), why);
    ASSERT_TRUE(sourceShown) << why;
    const auto outputShown = presentationOf(work.output(), why);
    ASSERT_TRUE(outputShown) << why;
    for (const auto& difference : presentationDifferences(*sourceShown, *outputShown)) ADD_FAILURE() << difference;
    double videoStart = 1e9;
    for (const auto& sample : sourceShown->tracks.at(0).samples)
        if (sample.presentedAt) videoStart = std::min(videoStart, *sample.presentedAt);
    char start[32];
    std::snprintf(start, sizeof start, "%.6f", videoStart);
    EXPECT_EQ(videoStartTime(work.output()), start);
    // MediaInfo counts the frames there are (40 ms each), and the empty
    // lead-in as part of the track's length (as in FFmpeg's own remux).
    const int leadInFrames = static_cast<int>(videoStart * 25 + 0.5);
    EXPECT_EQ(mediainfoVideoLength(work.output()), std::to_string(movie.videoFrames + leadInFrames) + " " +
                                                       std::to_string((movie.videoFrames + leadInFrames) * 40));

    // An ordinary movie: ftyp, moov, then one mdat; nothing of the fragments.
    const auto top = topLevelBoxes(work.output(), why);
    ASSERT_TRUE(top) << why;
    ASSERT_GE(top->size(), 3u);
    EXPECT_EQ(top->at(0).path, "ftyp");
    EXPECT_EQ(top->at(1).path, "moov");
    EXPECT_EQ(top->back().path, "mdat");
    EXPECT_EQ(countTopLevel(*top, "mdat"), 1u);
    for (const char* gone : {"moof", "mfra", "sidx", "styp"}) EXPECT_EQ(countTopLevel(*top, gone), 0u) << gone;
    EXPECT_EQ(mediainfoStreamable(work.output()), "Yes");
    const auto boxes = movieBoxes(work.output(), why);
    ASSERT_TRUE(boxes) << why;
    EXPECT_EQ(countPath(*boxes, "moov/mvex"), 0u);
    for (const auto& path : movie.requiredOutputBoxes) EXPECT_GT(countPath(*boxes, path), 0u) << path;

    // GStreamer decodes as many frames from both, and as much audio but for
    // the end of the last frame: in fragments it does not cut that frame
    // where its duration ends, which it does in the output's tables.
    const auto sourceDiscovered = gstDiscover(work.source(), why);
    ASSERT_TRUE(sourceDiscovered) << why;
    const auto sourceDecoded = gstDecode(work.source(), *sourceDiscovered, why);
    ASSERT_TRUE(sourceDecoded) << why;
    const auto decoded = gstDecode(work.output(), *sourceDiscovered, why);
    ASSERT_TRUE(decoded) << why;
    EXPECT_FALSE(sourceDecoded->videoFrames.empty() || sourceDecoded->audioSamples.empty());
    EXPECT_EQ(decoded->videoFrames, sourceDecoded->videoFrames);
    ASSERT_EQ(decoded->audioSamples.size(), sourceDecoded->audioSamples.size());
    for (std::size_t i = 0; i < decoded->audioSamples.size(); ++i) {
        EXPECT_LE(decoded->audioSamples[i], sourceDecoded->audioSamples[i]) << "audio " << i;
        EXPECT_LE(sourceDecoded->audioSamples[i] - decoded->audioSamples[i], 1024u) << "audio " << i;
    }
    // Every frame of the source is shown: FFmpeg and GStreamer decode them
    // all, and ffprobe marks no packet of the output to be discarded.
    for (const auto frames : decoded->videoFrames) EXPECT_EQ(frames, static_cast<std::uint64_t>(movie.videoFrames));
    EXPECT_EQ(ffmpegDecodedVideoFrames(work.source()), movie.videoFrames);
    EXPECT_EQ(ffmpegDecodedVideoFrames(work.output()), movie.videoFrames);
    const auto packets = videoPackets(work.output());
    EXPECT_EQ(packets.count, movie.videoFrames);
    EXPECT_EQ(packets.discarded, 0);
}

std::string testName(const ::testing::TestParamInfo<FragmentedMovie>& info) {
    return testNameOf(info.param.name);
}

INSTANTIATE_TEST_SUITE_P(Movies, FragmentedConversion, ::testing::ValuesIn(kMovies), testName);

}  // namespace
}  // namespace tavrelin::mediatests
