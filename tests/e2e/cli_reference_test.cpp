// --reference end to end: a recording interrupted before its index was
// written (moov dropped, mdat size 0) is refused with the way out without
// it, and rebuilt with it; the dry run says beforehand what the run does,
// and a movie with an index beside it converts as always.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "e2e/cli_child.h"
#include "e2e/movie_factory.h"

namespace tavrelin::test {
namespace {

namespace fs = std::filesystem;

bool record(const fs::path& file, const std::string& pattern) {
    return runCommand({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", pattern + "=size=320x240:rate=30:duration=2",
                       "-f", "lavfi", "-i", "sine=frequency=500:sample_rate=48000:duration=2", "-c:v", "libx264",
                       "-preset", "veryfast", "-g", "15", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2",
                       file.string()})
               .status == 0;
}

// Everything before the moov, the mdat's size never written.
void crash(const fs::path& complete, const fs::path& crashed) {
    std::ifstream in(complete, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::size_t at = 0, moov = bytes.size();
    while (at + 8 <= bytes.size()) {
        const std::size_t size = std::size_t(std::uint8_t(bytes[at])) << 24 | std::size_t(std::uint8_t(bytes[at + 1])) << 16 |
                                 std::size_t(std::uint8_t(bytes[at + 2])) << 8 | std::uint8_t(bytes[at + 3]);
        const std::string type = bytes.substr(at + 4, 4);
        if (type == "moov") moov = at;
        if (type == "mdat") bytes.replace(at, 4, std::string(4, '\0'));
        if (size < 8) break;
        at += size;
    }
    bytes.resize(moov);
    std::ofstream(crashed, std::ios::binary) << bytes;
}

TEST(CliReference, ARecordingWithoutAnIndexIsRebuiltWithTheReferenceAndRefusedWithTheWayOutWithoutIt) {
    TempFolder temp;
    const fs::path reference = temp.path() / "reference.mov";
    const fs::path complete = temp.path() / "source" / "complete.mov";
    const fs::path crashed = temp.path() / "crashed.mov";
    fs::create_directories(complete.parent_path());
    ASSERT_TRUE(record(reference, "testsrc"));
    ASSERT_TRUE(record(complete, "testsrc2"));
    crash(complete, crashed);
    const fs::path output = temp.path() / "MP4 Converted/crashed.mp4";

    auto result = runCommand({TAVRELIN_CLI_PATH, crashed.string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "NOT CONVERTED\t" + crashed.string() +
                              "\tThe recording was interrupted before its index was written. It can be rebuilt with a "
                              "movie recorded by the same camera: use --reference.\n"
                              "Finished: 0 converted, 1 not converted.\n");
    EXPECT_FALSE(fs::exists(output));

    // The reference is used for the PATH without an index only.
    result = runCommand({TAVRELIN_CLI_PATH, "-n", "--json", "--reference", reference.string(), crashed.string(),
                         complete.string()});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    auto lines = linesOf(result.out);
    ASSERT_EQ(lines.size(), 3u) << result.out;
    EXPECT_NE(lines[0].find("\"rebuilt\":true,\"reference\":\"reference.mov\",\"lost_seconds\":0.0"),
              std::string::npos)
        << lines[0];
    EXPECT_EQ(lines[1].find("rebuilt"), std::string::npos) << lines[1];
    EXPECT_FALSE(fs::exists(output.parent_path()));

    // The rebuilt movie keeps the crashed file's dates, as every output keeps its source's.
    const fs::file_time_type past = fs::last_write_time(crashed) - std::chrono::hours(24 * 400);
    fs::last_write_time(crashed, past);
    result = runCommand({TAVRELIN_CLI_PATH, "--json", "--reference", reference.string(), crashed.string()});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    lines = linesOf(result.out);
    ASSERT_EQ(lines.size(), 2u) << result.out;
    EXPECT_NE(lines[0].find("\"detail\":\"Rebuilt from an interrupted recording with the help of reference.mov: about "
                            "2 s of video and sound; nothing was lost.\",\"rebuilt\":true,\"reference\":\"reference.mov\","
                            "\"lost_seconds\":0.0"),
              std::string::npos)
        << lines[0];
    ASSERT_TRUE(fs::exists(output));
    EXPECT_EQ(fs::last_write_time(output), past);
    const auto packets = [](const fs::path& movie) {
        return runCommand({"ffmpeg", "-v", "error", "-i", movie.string(), "-c", "copy", "-f", "streamhash", "-hash",
                           "sha256", "-"})
            .out;
    };
    EXPECT_EQ(packets(output), packets(complete));

    // A reference that cannot rebuild it: its own code, the engine's sentence, nothing written.
    const fs::path notAMovie = temp.path() / "not_a_movie.mov";
    std::ofstream(notAMovie, std::ios::binary) << "this is not a movie at all";
    fs::remove(output);
    result = runCommand({TAVRELIN_CLI_PATH, "--json", "--reference", notAMovie.string(), crashed.string()});
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    lines = linesOf(result.out);
    ASSERT_EQ(lines.size(), 2u) << result.out;
    EXPECT_NE(lines[0].find("\"detail\":\"The reference movie cannot be read: The file is not a readable QuickTime movie "
                            "(it does not begin with a QuickTime box).\",\"reason\":\"reference_mismatch\""),
              std::string::npos)
        << lines[0];
    EXPECT_FALSE(fs::exists(output));
}

}  // namespace
}  // namespace tavrelin::test
