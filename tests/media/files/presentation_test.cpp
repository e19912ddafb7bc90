// Timing as the source presents it: each sample's presentation time after
// the edit list, worked out from the boxes of source and output alike
// (support/presentation_model.h), over a table of layouts made with the
// ffmpeg CLI at test time (fragmented or not, with and without B-frames and
// pyramids, sound or picture starting late, AAC or PCM, several time scales),
// and over byte edits of them: a `tfdt` that steps back, and a recording
// whose tail was never written (zeros).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "media/files/support/box_walk.h"
#include "media/files/support/export_runner.h"
#include "media/files/support/file_bytes.h"
#include "media/files/support/presentation_model.h"
#include "media/files/support/run_command.h"
#include "support/temp_folder.h"

namespace tavrelin::mediatests {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

Args cat(std::initializer_list<Args> parts) {
    Args all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

Args video(const char* rate = "25", const char* start = nullptr) {
    Args in{"-f", "lavfi", "-i", std::string("testsrc2=s=160x120:d=1.2:r=") + rate};
    if (start) in.insert(in.begin(), {"-itsoffset", start});
    return in;
}
Args sound(const char* start = nullptr) {
    Args in{"-f", "lavfi", "-i", "sine=f=440:r=48000:d=1.2"};
    if (start) in.insert(in.begin(), {"-itsoffset", start});
    return in;
}
Args h264(int bframes, const char* pyramid = "none") {
    return {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-g", "12", "-bf",
            std::to_string(bframes), "-x264-params", std::string("b-pyramid=") + pyramid};
}
const Args kAac{"-c:a", "aac"};
const Args kPcm{"-c:a", "pcm_s16le"};
const Args kPerKeyFrame{"-movflags", "frag_keyframe+empty_moov"};
const Args kEveryFewFrames{"-movflags", "empty_moov+default_base_moof", "-frag_duration", "200000"};

struct Layout {
    const char* name;
    Args ffmpeg;  // between "ffmpeg -y" and the output
    bool pcm = false;
};

void PrintTo(const Layout& layout, std::ostream* os) { *os << layout.name; }

const std::vector<Layout>& layouts() {
    static const std::vector<Layout> all{
        {"plain_bframes", cat({video(), sound(), h264(2), kAac})},
        {"fragmented_no_bframes", cat({video(), sound(), h264(0), kAac, kPerKeyFrame})},
        {"fragmented_bframes", cat({video(), sound(), h264(2), kAac, kPerKeyFrame})},
        {"fragmented_pyramid", cat({video(), sound(), h264(3, "normal"), kAac, kEveryFewFrames})},
        {"fragmented_sound_late", cat({video(), sound("0.3"), h264(2), kAac, kPerKeyFrame})},
        {"fragmented_picture_late", cat({video("25", "0.3"), sound(), h264(2), kAac, kEveryFewFrames})},
        {"fragmented_30fps_scales_600", cat({video("30"), sound(), h264(2), kAac, kPerKeyFrame,
                                             {"-movie_timescale", "600", "-video_track_timescale", "600"}})},
        {"fragmented_30fps_scales_90000", cat({video("30"), sound(), h264(2), kAac, kPerKeyFrame,
                                               {"-movie_timescale", "1000", "-video_track_timescale", "90000"}})},
        {"fragmented_delay_moov", cat({video(), sound(), h264(2), kAac,
                                       {"-movflags", "frag_keyframe+empty_moov+delay_moov"}})},
        {"fragmented_pcm", cat({video(), sound(), h264(0), kPcm, kEveryFewFrames}), true},
    };
    return all;
}

// A made movie, once per process.
fs::path made(const Layout& layout, std::string& why) {
    static test::TempFolder folder;
    static std::mutex mutex;
    static std::map<std::string, fs::path> movies;
    std::lock_guard lock(mutex);
    if (auto found = movies.find(layout.name); found != movies.end()) return found->second;
    const fs::path path = folder.path() / (std::string(layout.name) + ".mov");
    Args argv{"ffmpeg", "-v", "error", "-nostdin", "-y"};
    argv.insert(argv.end(), layout.ffmpeg.begin(), layout.ffmpeg.end());
    argv.push_back(path.string());
    const auto result = runCommand(argv);
    if (result.exitCode != 0) {
        why = "ffmpeg could not make " + std::string(layout.name) + ": " + result.err;
        return {};
    }
    return movies[layout.name] = path;
}

// Converts `source` and lists how its output shows samples otherwise.
std::vector<std::string> convertAndCompare(const fs::path& source, const fs::path& output, bool pcm,
                                           const PresentationCompare& how = {}) {
    fs::remove(output);
    const auto outcome = exportToMPEG4(source, output, false, pcm);
    if (outcome.status != ExportStatus::Completed) return {"not converted: " + describe(outcome)};
    std::string why;
    const auto before = presentationOf(source, why);
    if (!before) return {why};
    const auto after = presentationOf(output, why);
    if (!after) return {why};
    PresentationCompare compare = how;
    compare.soundAsTimeOnly = pcm;
    return presentationDifferences(*before, *after, compare);
}

class LayoutPresentation : public ::testing::TestWithParam<Layout> {
protected:
    test::TempFolder folder_;
};

TEST_P(LayoutPresentation, EverySampleIsShownWhenTheSourceShowsIt) {
    std::string why;
    const fs::path source = made(GetParam(), why);
    ASSERT_FALSE(source.empty()) << why;
    for (const auto& difference : convertAndCompare(source, folder_.path() / "out.mp4", GetParam().pcm))
        ADD_FAILURE() << difference;
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutPresentation, ::testing::ValuesIn(layouts()),
                         [](const auto& info) { return std::string(info.param.name); });

std::uint32_t be32(const std::string& bytes, std::size_t at) {
    return std::uint32_t(std::uint8_t(bytes[at])) << 24 | std::uint32_t(std::uint8_t(bytes[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(bytes[at + 2])) << 8 | std::uint8_t(bytes[at + 3]);
}

// Where the `tfdt` of track 1 (the video) sits in the `moof` numbered
// `fragment` (0-based): the offset of its version byte.
std::size_t videoDecodeTimeAt(const std::string& bytes, const std::vector<BoxInfo>& top, std::size_t fragment) {
    std::size_t seen = 0;
    for (const auto& box : top) {
        if (box.path != "moof" || seen++ != fragment) continue;
        const std::string moof = bytes.substr(box.offset, box.size);
        for (std::size_t at = moof.find("traf"); at != std::string::npos; at = moof.find("traf", at + 4)) {
            const std::size_t tfhd = moof.find("tfhd", at);
            const std::size_t tfdt = moof.find("tfdt", at);
            if (tfhd == std::string::npos || tfdt == std::string::npos) break;
            if (be32(moof, tfhd + 8) == 1) return box.offset + tfdt + 4;
        }
    }
    return 0;
}

// A `tfdt` made to step back into the fragment before it keeps its time:
// every sample after it is shown when the source shows it, the samples
// before it ending sooner (by less than a frame, none moves; by a frame and a
// half, the one frame that must end sooner does). Stepping back further
// than the frames before it can make room for is refused.
TEST(PresentationEdits, AFragmentThatStepsBackKeepsItsTime) {
    std::string why;
    const Layout& layout = layouts()[2];  // fragmented_bframes
    const fs::path original = made(layout, why);
    ASSERT_FALSE(original.empty()) << why;
    const std::string bytes = readAll(original);
    const auto top = topLevelBoxes(original, why);
    ASSERT_TRUE(top) << why;
    const std::size_t at = videoDecodeTimeAt(bytes, *top, 1);
    ASSERT_GT(at, 0u);
    ASSERT_EQ(bytes[at], 1) << "a 64-bit tfdt";
    std::uint64_t time = 0;
    for (int i = 0; i < 8; ++i) time = time << 8 | std::uint8_t(bytes[at + 4 + std::size_t(i)]);
    ASSERT_GT(time, 800u);
    test::TempFolder folder;
    struct Case {
        std::uint64_t back;  // in the video's 12800 ticks a second (a frame is 512)
        std::size_t moved;
        bool refused;
    };
    for (const auto& c : {Case{100, 0, false}, Case{768, 1, false}, Case{time, 0, true}}) {
        SCOPED_TRACE("stepping back " + std::to_string(c.back));
        std::string edited = bytes;
        const std::uint64_t earlier = time - c.back;
        for (int i = 0; i < 8; ++i) edited[at + 4 + std::size_t(i)] = char(earlier >> (56 - 8 * i));
        const fs::path source = folder.path() / "stepped.mov";
        writeAll(source, edited);
        const fs::path output = folder.path() / "stepped.mp4";
        if (c.refused) {
            fs::remove(output);
            const auto outcome = exportToMPEG4(source, output, true);
            EXPECT_EQ(outcome.status, ExportStatus::Failed) << describe(outcome);
            ASSERT_TRUE(outcome.error);
            EXPECT_NE(outcome.error->localizedDescription.find("starts earlier than the samples before it can make "
                                                                "room for"),
                      std::string::npos)
                << outcome.error->localizedDescription;
            continue;
        }
        PresentationCompare how;
        how.movedSamplesAllowed = c.moved;
        for (const auto& difference : convertAndCompare(source, output, false, how)) ADD_FAILURE() << difference;
    }
}

// A recording cut inside its last fragment and followed by 64 KiB of zeros,
// with AAC or PCM sound: every sample of the complete fragments is shown as
// there, none of the zeros is carried, and the export says it recovered.
TEST(PresentationEdits, AZeroFilledTailLeavesTheCompleteFragments) {
    for (const std::size_t index : {std::size_t{3}, std::size_t{9}}) {  // fragmented_pyramid, fragmented_pcm
        const Layout& layout = layouts()[index];
        SCOPED_TRACE(layout.name);
        std::string why;
        const fs::path original = made(layout, why);
        ASSERT_FALSE(original.empty()) << why;
        const std::string bytes = readAll(original);
        const auto top = topLevelBoxes(original, why);
        ASSERT_TRUE(top) << why;
        std::uint64_t lastMoof = 0, lastMoofEnd = 0;
        for (const auto& box : *top)
            if (box.path == "moof") lastMoof = box.offset, lastMoofEnd = box.offset + box.size;
        ASSERT_GT(lastMoof, 0u);
        test::TempFolder folder;
        const fs::path complete = folder.path() / "complete.mov";
        writeAll(complete, bytes.substr(0, lastMoof));
        for (const std::uint64_t cut : {lastMoof + 20, lastMoofEnd + 12}) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            const fs::path source = folder.path() / "cut.mov";
            writeAll(source, bytes.substr(0, cut) + std::string(64 * 1024, '\0'));
            const fs::path output = folder.path() / "cut.mp4";
            fs::remove(output);
            const auto outcome = exportToMPEG4(source, output, false, layout.pcm);
            ASSERT_EQ(outcome.status, ExportStatus::Completed) << describe(outcome);
            EXPECT_TRUE(outcome.result.recoveredFromInterruption);
            const auto before = presentationOf(complete, why);
            ASSERT_TRUE(before) << why;
            const auto after = presentationOf(output, why);
            ASSERT_TRUE(after) << why;
            PresentationCompare how;
            how.soundAsTimeOnly = layout.pcm;
            for (const auto& difference : presentationDifferences(*before, *after, how)) ADD_FAILURE() << difference;
            for (const auto& track : after->tracks)
                for (const auto& sample : track.samples) EXPECT_GT(sample.size, 0u) << "a sample without bytes";
        }
    }
}

}  // namespace
}  // namespace tavrelin::mediatests
