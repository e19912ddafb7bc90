// --pcm-as-flac end to end: an H.264 movie with 16-bit PCM audio is refused
// with the way out without the option, and converts with it, its audio
// decoding to the source's very samples; the dry run says so beforehand.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/cli_child.h"
#include "e2e/movie_factory.h"

namespace tavrelin::test {
namespace {

namespace fs = std::filesystem;

const std::string Refusal = "This MOV cannot become MP4 without re-encoding.";
const std::string PcmInTheWay = " Its sound is PCM little-endian ('sowt'), which MP4 players do not read.";
const std::string ProResInTheWay = " Its video is Apple ProRes 4444 ('ap4h'), which MP4 players do not read.";
const std::string WayOut = " Its PCM audio can be kept losslessly as FLAC: use --pcm-as-flac.";
const std::string FlacDetail =
    "Video unchanged, PCM audio stored losslessly as FLAC; recorded date, location metadata and file dates preserved.";

std::string decodedAudioMd5(const fs::path& movie) {
    return runCommand({"ffmpeg", "-v", "error", "-i", movie.string(), "-map", "0:a", "-c:a", "pcm_s32le", "-f", "md5",
                       "-"})
        .out;
}

std::string videoHash(const fs::path& movie) {
    return runCommand({"ffmpeg", "-v", "error", "-i", movie.string(), "-map", "0:v", "-c", "copy", "-f", "streamhash",
                       "-hash", "sha256", "-"})
        .out;
}

TEST(CliPcmAsFlac, RefusedWithTheWayOutWithoutTheOptionAndStoredAsFlacWithIt) {
    TempFolder temp;
    const fs::path pcm = temp.path() / "camera.mov";
    const fs::path prores = temp.path() / "prores.mov";  // refused with the option too
    ASSERT_TRUE(makeMovie(pcm, MovieKind::H264Pcm));
    ASSERT_TRUE(makeMovie(prores, MovieKind::ProRes));
    const fs::path output = temp.path() / "MP4 Converted/camera.mp4";

    auto result = runCommand({TAVRELIN_CLI_PATH, pcm.string(), prores.string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "NOT CONVERTED\t" + pcm.string() + "\t" + Refusal + PcmInTheWay + WayOut + "\n" +
                              "NOT CONVERTED\t" + prores.string() + "\t" + Refusal + ProResInTheWay + "\n" +
                              "Finished: 0 converted, 2 not converted.\n");
    EXPECT_FALSE(fs::exists(output));

    result = runCommand({TAVRELIN_CLI_PATH, "-n", "--json", "--pcm-as-flac", pcm.string(), prores.string()});
    EXPECT_EQ(result.status, 1);
    auto lines = linesOf(result.out);
    ASSERT_EQ(lines.size(), 3u) << result.out;
    EXPECT_EQ(lines[0], "{\"state\":\"WOULD CONVERT\",\"source\":\"" + pcm.string() +
                            "\",\"detail\":\"Would store PCM audio losslessly as FLAC and be written to " +
                            output.string() + "\",\"audio\":\"flac\",\"bytes\":0,\"seconds\":0.000}");
    EXPECT_NE(lines[1].find("\"detail\":\"" + Refusal + ProResInTheWay + "\",\"reason\":\"incompatible_video\","),
              std::string::npos)
        << lines[1];
    EXPECT_EQ(lines[1].find("audio"), std::string::npos) << lines[1];
    EXPECT_FALSE(fs::exists(output.parent_path()));

    result = runCommand({TAVRELIN_CLI_PATH, "--json", "--pcm-as-flac", pcm.string()});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    lines = linesOf(result.out);
    ASSERT_EQ(lines.size(), 2u) << result.out;
    const std::string start = "{\"state\":\"COMPLETE\",\"source\":\"" + pcm.string() + "\",\"output\":\"" +
                              output.string() + "\",\"detail\":\"" + FlacDetail + "\",\"audio\":\"flac\",\"bytes\":" +
                              std::to_string(fs::file_size(output)) + ",";
    EXPECT_EQ(lines[0].substr(0, start.size()), start);

    const auto codec = runCommand({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
                                   "stream=codec_name", "-of", "csv=p=0", output.string()});
    EXPECT_EQ(codec.out, "flac\n");
    EXPECT_EQ(decodedAudioMd5(output), decodedAudioMd5(pcm));
    EXPECT_FALSE(decodedAudioMd5(pcm).empty());
    EXPECT_EQ(videoHash(output), videoHash(pcm));
}

}  // namespace
}  // namespace tavrelin::test
