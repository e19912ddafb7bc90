// AC-3 and E-AC-3 movies, ordinary and fragmented, with and without their
// configuration box: the output must hold the `dac3`/`dec3` that ffmpeg's
// own MP4 of the same samples holds, the samples unchanged, and MediaInfo
// must read the channel count from it.
#include <gtest/gtest.h>

#include <algorithm>

#include "media/files/support/box_walk.h"
#include "media/files/support/conversion_workspace.h"
#include "media/files/support/export_runner.h"
#include "media/files/support/independent_readers.h"
#include "media/files/support/run_command.h"
#include "platform/media/export_session.h"
#include "support/temp_folder.h"

namespace tavrelin::mediatests {
namespace {

namespace fs = std::filesystem;

struct DolbyMovie {
    const char* name;
    const char* configuration;  // "dac3" or "dec3"
    bool sourceHasIt;           // the entry carries the box already (kept as it is)
    bool fragmented;
    std::vector<std::string> channels;  // MediaInfo's, per audio stream
};

void PrintTo(const DolbyMovie& movie, std::ostream* os) { *os << movie.name; }

const std::vector<DolbyMovie> kMovies{
    {"gen_ac3_stereo.mov", "dac3", true, false, {"2"}},
    {"gen_ac3_51_without_dac3.mov", "dac3", false, false, {"6"}},
    {"gen_eac3_51_without_dec3.mov", "dec3", false, false, {"6"}},
    {"gen_fragmented_ac3_51.mov", "dac3", false, true, {"6"}},
    {"gen_fragmented_h264_ac3_stereo.mov", "dac3", false, true, {"2"}},
    {"gen_fragmented_eac3_51.mov", "dec3", false, true, {"6"}},
    {"gen_fragmented_eac3_44k.mov", "dec3", false, true, {"2"}},
};

// The bytes of every box of that type in the movie's sample entries.
std::vector<std::vector<unsigned char>> configurationBoxes(const fs::path& file, const std::string& type,
                                                           std::string& why) {
    std::vector<std::vector<unsigned char>> found;
    const auto boxes = movieBoxes(file, why);
    if (!boxes) return found;
    for (const auto& box : *boxes)
        if (box.path.size() >= type.size() && box.path.compare(box.path.size() - type.size(), type.size(), type) == 0)
            found.push_back(boxBytes(file, box));
    return found;
}

class DolbyConfiguration : public ::testing::TestWithParam<DolbyMovie> {};

TEST_P(DolbyConfiguration, IsTheOneFFmpegWritesForTheSameSamples) {
    const auto& movie = GetParam();
    ConversionWorkspace work(FixtureSource::Generated, movie.name);
    ASSERT_TRUE(work.ready()) << work.why();
    std::string why;
    EXPECT_EQ(configurationBoxes(work.source(), movie.configuration, why).size(), movie.sourceHasIt ? 1u : 0u)
        << why;
    const auto sourceStreamHashes = streamHashes(work.source());
    const auto sourcePackets = movie.fragmented ? packetTimings(work.source()) : packetHashes(work.source());
    ASSERT_EQ(sourceStreamHashes.rfind("ERROR:", 0), std::string::npos) << sourceStreamHashes;
    ASSERT_EQ(sourcePackets.rfind("ERROR:", 0), std::string::npos) << sourcePackets;

    test::TempFolder referenceFolder;
    const fs::path reference = referenceFolder.path() / "ffmpeg.mp4";
    const auto remux = runCommand({"ffmpeg", "-v", "error", "-nostdin", "-y", "-i", work.source().string(), "-map",
                                   "0", "-c", "copy", reference.string()});
    ASSERT_EQ(remux.exitCode, 0) << remux.err;
    const auto expected = configurationBoxes(reference, movie.configuration, why);
    ASSERT_EQ(expected.size(), 1u) << why;

    const auto outcome = exportToMPEG4(work.source(), work.output());
    ASSERT_EQ(outcome.status, ExportStatus::Completed) << describe(outcome);
    EXPECT_EQ(sha256OfFile(work.source()), work.sourceHash()) << "the source was written to";

    EXPECT_EQ(configurationBoxes(work.output(), movie.configuration, why), expected) << why;
    EXPECT_EQ(streamHashes(work.output()), sourceStreamHashes);
    EXPECT_EQ(movie.fragmented ? packetTimings(work.output()) : packetHashes(work.output()), sourcePackets);
    EXPECT_EQ(mediainfoChannels(work.output()), movie.channels);
}

// Without the box and without a first frame to build it from, the movie is
// refused with the reason, and nothing is written.
TEST(DolbyConfigurationRefused, WhenTheFirstFrameHasNoSyncword) {
    ConversionWorkspace work(FixtureSource::Generated, "gen_fragmented_ac3_broken_first_frame.mov");
    ASSERT_TRUE(work.ready()) << work.why();
    const auto outcome = exportToMPEG4(work.source(), work.output(), /*evenIfRefused=*/true);
    EXPECT_EQ(outcome.status, ExportStatus::Failed) << describe(outcome);
    ASSERT_TRUE(outcome.error) << describe(outcome);
    EXPECT_EQ(outcome.error->code, long(Refusal::IncompatibleAudio));
    EXPECT_EQ(outcome.error->localizedDescription,
              "This MOV cannot become MP4 without re-encoding. The audio format 'ac-3' has no configuration box, and the first frame of its track has no syncword, "
              "so it cannot be stored in MP4 without re-encoding.");
    EXPECT_FALSE(fs::exists(work.output()));
    EXPECT_TRUE(folderListing(work.outputFolder()).empty());
    EXPECT_EQ(sha256OfFile(work.source()), work.sourceHash()) << "the source was written to";
}

INSTANTIATE_TEST_SUITE_P(Movies, DolbyConfiguration, ::testing::ValuesIn(kMovies),
                         [](const auto& info) { return testNameOf(info.param.name); });

}  // namespace
}  // namespace tavrelin::mediatests
