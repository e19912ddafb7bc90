// Refusals through the real tavrelin-cli: each names what is in the way after
// its first sentence, and --json gives its stable code. Every code is reached
// by a movie here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "e2e/cli_child.h"
#include "e2e/movie_factory.h"

namespace tavrelin::test {
namespace {

namespace fs = std::filesystem;

void writeBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string u32(std::uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
std::string box(const char* type, const std::string& payload) {
    return u32(std::uint32_t(8 + payload.size())) + type + payload;
}
const std::string Ftyp = box("ftyp", std::string("qt  \0\0\0\0qt  ", 12));

// The movie's top-level boxes but its media data: a header that describes
// samples the file does not hold, as a camera leaves it when it stops after
// writing the header first.
std::string withoutMediaData(const fs::path& movie) {
    std::ifstream in(movie, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    std::string kept;
    for (std::size_t at = 0; at + 8 <= bytes.size();) {
        const auto size = std::uint32_t(std::uint8_t(bytes[at])) << 24 | std::uint32_t(std::uint8_t(bytes[at + 1])) << 16 |
                          std::uint32_t(std::uint8_t(bytes[at + 2])) << 8 | std::uint8_t(bytes[at + 3]);
        if (size < 8 || at + size > bytes.size()) break;
        if (bytes.compare(at + 4, 4, "mdat") != 0) kept += bytes.substr(at, size);
        at += size;
    }
    return kept;
}

const std::string Reencoding = "This MOV cannot become MP4 without re-encoding. ";
const std::string NotReadable = "The file is not a readable QuickTime movie (";

struct ReasonCase {
    const char* name;
    std::string detail;
    const char* reason;
};

TEST(CliReasons, EachRefusalNamesWhatIsInTheWayAndScriptsGetItsCode) {
    TempFolder temp;
    const fs::path work = temp.path() / "Work";
    ASSERT_TRUE(makeMovie(work / "exists.mov", MovieKind::H264Aac));
    writeBytes(work / "MP4 Converted/exists.mp4", "an earlier result");
    writeBytes(work / "unreadable.mov", "this is not a movie at all");
    writeBytes(work / "damaged.mov", Ftyp + u32(90000) + "moov" + std::string(500, '\0'));
    writeBytes(work / "no_index.mov", Ftyp + box("mdat", std::string(4000, '\x55')));
    ASSERT_TRUE(makeMovie(work / "incompatible_video.mov", MovieKind::ProRes));
    ASSERT_TRUE(makeMovie(work / "incompatible_audio.mov", MovieKind::H264FloatPcm));
    ASSERT_TRUE(makeMovie(work / "pcm_needs_option.mov", MovieKind::H264Pcm));
    // PCM whose samples are not in the file: the FLAC option would not help,
    // so it is not offered.
    writeBytes(work / "pcm_without_media.mov", withoutMediaData(work / "pcm_needs_option.mov"));
    writeBytes(work / "unsupported.mov", Ftyp + box("moov", box("cmov", std::string(16, '\0'))));
    ASSERT_TRUE(makeMovie(work / "io/io.mov", MovieKind::H264Aac));
    writeBytes(work / "io/MP4 Converted", "a file in the way of the output folder");

    const ReasonCase cases[] = {
        {"exists", "An MP4 with this filename already exists.", "exists"},
        {"unreadable", NotReadable + "it does not begin with a QuickTime box).", "unreadable"},
        {"damaged", NotReadable + "the 'moov' box is truncated).", "damaged"},
        {"no_index",
         "The recording was interrupted before its index was written. It can be rebuilt with a movie recorded by the "
         "same camera: use --reference.",
         "no_index"},
        {"incompatible_video",
         Reencoding + "Its video is Apple ProRes 4444 ('ap4h'), which MP4 players do not read.",
         "incompatible_video"},
        {"incompatible_audio", Reencoding + "Its sound is 32-bit floating-point PCM ('fl32'), which FLAC cannot hold.",
         "incompatible_audio"},
        {"pcm_needs_option",
         Reencoding + "Its sound is PCM little-endian ('sowt'), which MP4 players do not read. Its PCM audio can be "
                      "kept losslessly as FLAC: use --pcm-as-flac.",
         "pcm_needs_option"},
        {"pcm_without_media", NotReadable + "a chunk of track 1 lies outside the media data).", "damaged"},
        {"unsupported", "The movie header is compressed (cmov), which cannot be converted.", "unsupported"},
        {"io/io", "The folder \u201CMP4 Converted\u201D could not be created: a file with that name is in the way.",
         "io"},
    };
    std::vector<std::string> argv{TAVRELIN_CLI_PATH, "--json"};
    for (const auto& each : cases) argv.push_back((work / (std::string(each.name) + ".mov")).string());

    for (const bool dryRun : {true, false}) {
        SCOPED_TRACE(dryRun ? "dry run" : "real run");
        auto run = argv;
        if (dryRun) run.insert(run.begin() + 1, "-n");
        const auto result = runCommand(run);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "");
        const auto lines = linesOf(result.out);
        ASSERT_EQ(lines.size(), std::size(cases) + 1) << result.out;
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const auto& each = cases[i];
            SCOPED_TRACE(each.name);
            const std::string expected = "{\"state\":\"NOT CONVERTED\",\"source\":\"" + argv[2 + i] +
                                         "\",\"detail\":\"" + each.detail + "\",\"reason\":\"" + each.reason +
                                         "\",\"bytes\":0,\"seconds\":";
            EXPECT_EQ(lines[i].substr(0, expected.size()), expected);
        }
    }

    // The tab-separated lines say the same, without the code.
    const auto plain = runCommand({TAVRELIN_CLI_PATH, (work / "incompatible_audio.mov").string()});
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.out, "NOT CONVERTED\t" + (work / "incompatible_audio.mov").string() + "\t" + cases[5].detail +
                             "\nFinished: 0 converted, 1 not converted.\n");

    // With the option, the PCM movie converts; the float one and the one
    // without its samples are refused as before.
    const auto withFlac = runCommand({TAVRELIN_CLI_PATH, "-n", "--pcm-as-flac", (work / "pcm_needs_option.mov").string(),
                                      (work / "pcm_without_media.mov").string(),
                                      (work / "incompatible_audio.mov").string()});
    const auto flacLines = linesOf(withFlac.out);
    ASSERT_EQ(flacLines.size(), 4u) << withFlac.out;
    EXPECT_EQ(flacLines[0].rfind("WOULD CONVERT\t", 0), 0u) << flacLines[0];
    EXPECT_EQ(flacLines[1], "NOT CONVERTED\t" + (work / "pcm_without_media.mov").string() + "\t" + cases[7].detail);
    EXPECT_EQ(flacLines[2], "NOT CONVERTED\t" + (work / "incompatible_audio.mov").string() + "\t" + cases[5].detail);
}

}  // namespace
}  // namespace tavrelin::test
