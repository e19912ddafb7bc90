// tavrelin-cli's output folder, reruns with and without --skip-existing, and
// usage errors: exact lines and exit status through the real program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "e2e/movie_factory.h"

namespace tavrelin::test {
namespace {

namespace fs = std::filesystem;

const std::string Detail = "\tStreams, recorded date, location metadata and file dates preserved.\n";
const std::string Exists = "\tAn MP4 with this filename already exists.\n";

std::string complete(const fs::path& source) { return "COMPLETE\t" + source.string() + Detail; }
std::string refused(const fs::path& source) { return "NOT CONVERTED\t" + source.string() + Exists; }
std::string skipped(const fs::path& source) { return "SKIPPED\t" + source.string() + Exists; }

// Every output straight into the folder given, made when missing; the same
// names; a second source of one name is refused, never written over.
TEST(CliOutputFolder, PutsEveryOutputIntoTheFolderGiven) {
    TempFolder temp;
    const fs::path x = temp.path() / "X/a.mov", y = temp.path() / "Y/a.mov", b = temp.path() / "Y/b.mov";
    for (const auto& movie : {x, y, b}) ASSERT_TRUE(makeMovie(movie, MovieKind::H264Aac));
    const fs::path out = temp.path() / "Out";

    const auto dry = runCommand({TAVRELIN_CLI_PATH, "-n", "-o", out.string(), x.string(), y.string(), b.string()});
    EXPECT_EQ(dry.status, 1);
    EXPECT_EQ(dry.out, "WOULD CONVERT\t" + x.string() + "\tWould be written to " + (out / "a.mp4").string() + "\n" +
                           refused(y) + "WOULD CONVERT\t" + b.string() + "\tWould be written to " +
                           (out / "b.mp4").string() + "\nDry run: 2 would convert, 1 would not.\n");
    EXPECT_FALSE(fs::exists(out));

    const auto real = runCommand({TAVRELIN_CLI_PATH, "-o", out.string(), x.string(), y.string(), b.string()});
    EXPECT_EQ(real.status, 1);
    EXPECT_EQ(real.err, "");
    EXPECT_EQ(real.out, complete(x) + refused(y) + complete(b) + "Finished: 2 converted, 1 not converted.\n");
    EXPECT_EQ(listTree(out), (std::vector<std::string>{"a.mp4", "b.mp4"}));
    EXPECT_EQ(streamHashes(out / "a.mp4"), streamHashes(x));
    EXPECT_FALSE(fs::exists(temp.path() / "X/MP4 Converted"));
    EXPECT_FALSE(fs::exists(temp.path() / "Y/MP4 Converted"));

    // Relative to the current folder, in the other spellings; the folder
    // exists now and is written into as it is.
    fs::remove(out / "b.mp4");
    const auto again = runCommand({"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", temp.path().string(),
                                   TAVRELIN_CLI_PATH, "--json", "--output-dir=Out", b.string()});
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_NE(again.out.find("\"output\":\"" + (out / "b.mp4").string() + "\""), std::string::npos) << again.out;
    const auto spelled = runCommand({TAVRELIN_CLI_PATH, "--output-dir", out.string(), x.string()});
    EXPECT_EQ(spelled.out, refused(x) + "Finished: 0 converted, 1 not converted.\n");
    EXPECT_EQ(listTree(out), (std::vector<std::string>{"a.mp4", "b.mp4"}));
}

// A rerun over a converted folder: without the option every done job is
// refused (status 1); with it they are SKIPPED and counted, the new movie
// converts and the status is 0.
TEST(CliSkipExisting, ARerunSkipsWhatIsDoneAndConvertsTheRest) {
    TempFolder temp;
    const fs::path folder = temp.path() / "Shoot";
    const fs::path a = folder / "a.mov", b = folder / "b.mov", c = folder / "c.mov";
    ASSERT_TRUE(makeMovie(a, MovieKind::H264Aac));
    ASSERT_TRUE(makeMovie(b, MovieKind::H264Aac));
    ASSERT_EQ(runCommand({TAVRELIN_CLI_PATH, folder.string()}).status, 0);
    ASSERT_TRUE(makeMovie(c, MovieKind::H264Aac));
    const auto before = fs::last_write_time(folder / "MP4 Converted/a.mp4");

    const auto plain = runCommand({TAVRELIN_CLI_PATH, a.string(), b.string(), c.string()});
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.out, refused(a) + refused(b) + complete(c) + "Finished: 1 converted, 2 not converted.\n");
    fs::remove(folder / "MP4 Converted/c.mp4");

    const auto dry = runCommand({TAVRELIN_CLI_PATH, "-n", "--skip-existing", a.string(), b.string(), c.string()});
    EXPECT_EQ(dry.status, 0);
    EXPECT_EQ(dry.out, skipped(a) + skipped(b) + "WOULD CONVERT\t" + c.string() + "\tWould be written to " +
                           (folder / "MP4 Converted/c.mp4").string() +
                           "\nDry run: 1 would convert, 2 would be skipped, 0 would not.\n");

    const auto skipping = runCommand({TAVRELIN_CLI_PATH, "--skip-existing", a.string(), b.string(), c.string()});
    EXPECT_EQ(skipping.status, 0) << skipping.out;
    EXPECT_EQ(skipping.out, skipped(a) + skipped(b) + complete(c) + "Finished: 1 converted, 2 skipped, 0 not converted.\n");
    EXPECT_EQ(fs::last_write_time(folder / "MP4 Converted/a.mp4"), before);

    const auto json = runCommand({TAVRELIN_CLI_PATH, "--json", "--skip-existing", a.string()});
    EXPECT_EQ(json.status, 0);
    const std::string line = "{\"state\":\"SKIPPED\",\"source\":\"" + a.string() +
                             "\",\"detail\":\"An MP4 with this filename already exists.\",\"reason\":\"exists\","
                             "\"bytes\":0,\"seconds\":";
    EXPECT_EQ(json.out.substr(0, line.size()), line);
    EXPECT_NE(json.out.find("{\"summary\":\"Finished: 0 converted, 1 skipped, 0 not converted.\",\"converted\":0,"
                            "\"skipped\":1,\"not_converted\":0}\n"),
              std::string::npos)
        << json.out;
}

// Two sources of one name in one batch: the second meets the output the
// first has just written, which is no earlier result, so it is refused
// even with --skip-existing.
TEST(CliSkipExisting, AnOutputOfThisBatchIsACollisionNotSkipped) {
    TempFolder temp;
    const fs::path x = temp.path() / "X/a.mov", y = temp.path() / "Y/a.mov";
    for (const auto& movie : {x, y}) ASSERT_TRUE(makeMovie(movie, MovieKind::H264Aac));
    const fs::path out = temp.path() / "Out";
    const auto result = runCommand({TAVRELIN_CLI_PATH, "--skip-existing", "-o", out.string(), x.string(), y.string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, complete(x) + refused(y) + "Finished: 1 converted, 1 not converted.\n");
    const auto dry = runCommand({TAVRELIN_CLI_PATH, "-n", "--skip-existing", "-o", out.string(), y.string()});
    EXPECT_EQ(dry.out, skipped(y) + "Dry run: 0 would convert, 1 would be skipped, 0 would not.\n");
}

// One line saying what is wrong, the pointer to --help, status 2, nothing
// on standard output.
TEST(CliUsage, ErrorsSayWhatIsWrongInOneLine) {
    TempFolder temp;
    const std::string movie = (temp.path() / "a.mov").string();
    const std::string tryHelp = "Try 'tavrelin-cli --help' for more information.\n";
    const struct {
        std::vector<std::string> arguments;
        std::string line;
    } cases[] = {
        {{}, "no PATH given"},
        {{"-n"}, "no PATH given"},
        {{"--bogus", movie}, "unrecognized option '--bogus'"},
        {{"-rx", movie}, "invalid option -- 'x'"},
        {{movie, "-o"}, "option requires an argument -- 'o'"},
        {{movie, "--output-dir"}, "option '--output-dir' requires an argument"},
        {{"-o", "", movie}, "the output folder given with --output-dir is empty"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.line);
        std::vector<std::string> argv{TAVRELIN_CLI_PATH};
        argv.insert(argv.end(), each.arguments.begin(), each.arguments.end());
        const auto result = runCommand(argv);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "tavrelin-cli: " + each.line + "\n" + tryHelp);
    }
    EXPECT_FALSE(fs::exists(temp.path() / "MP4 Converted"));
}

// The manual page names every option and every reason code --help names.
TEST(CliUsage, TheManualPageSaysWhatTheHelpSays) {
    const auto help = runCommand({TAVRELIN_CLI_PATH, "--help"});
    ASSERT_EQ(help.status, 0);
    std::ifstream in(TAVRELIN_CLI_MANUAL, std::ios::binary);
    std::string manual{std::istreambuf_iterator<char>(in), {}};
    ASSERT_FALSE(manual.empty()) << TAVRELIN_CLI_MANUAL;
    // As a reader sees it: roff's escaped dashes and underscores plain.
    manual = std::regex_replace(manual, std::regex(R"(\\-)"), "-");
    std::set<std::string> options;
    const std::regex option(R"(--[a-z][a-z-]*)");
    for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), option); it != std::sregex_iterator(); ++it)
        options.insert(it->str());
    EXPECT_GE(options.size(), 10u);
    for (const auto& each : options) EXPECT_NE(manual.find(each), std::string::npos) << each;
    for (const char* code : {"exists", "unreadable", "damaged", "no_index", "incompatible_video", "incompatible_audio",
                             "pcm_needs_option", "unsupported", "io", "cancelled", "reference_mismatch"}) {
        EXPECT_NE(help.out.find(code), std::string::npos) << code;
        EXPECT_NE(manual.find(std::string(".B ") + code + "\n"), std::string::npos) << code;
    }
}

}  // namespace
}  // namespace tavrelin::test
