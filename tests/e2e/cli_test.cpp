// tavrelin-cli end to end: its lines and exit status are what scripts rely on.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "e2e/movie_factory.h"

namespace tavrelin::test {
namespace {

namespace fs = std::filesystem;

TEST(Cli, ConvertsAFolderAndReportsEachJob) {
    TempFolder temp;
    const fs::path folder = temp.path() / "Shoot";
    ASSERT_TRUE(makeMovie(folder / "a.mov", MovieKind::H264Aac));
    ASSERT_TRUE(makeMovie(folder / "B.MOV", MovieKind::H264Aac));
    ASSERT_TRUE(makeMovie(folder / ".hidden.mov", MovieKind::H264Aac));
    ASSERT_TRUE(makeMovie(folder / "sub/c.mov", MovieKind::H264Aac));
    std::ofstream(folder / "notes.txt") << "x";

    auto result = runCommand({TAVRELIN_CLI_PATH, folder.string()});
    EXPECT_EQ(result.status, 0) << result.out;
    std::vector<std::string> lines;
    std::istringstream in(result.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u) << result.out;
    std::vector<std::string> jobLines{lines[0], lines[1]};
    std::sort(jobLines.begin(), jobLines.end());  // the folder's listing order is the file system's
    const std::string complete = "COMPLETE\t";
    const std::string detail = "\tStreams, recorded date, location metadata and Finder file dates preserved.";
    EXPECT_EQ(jobLines[0], complete + (folder / "B.MOV").string() + detail);
    EXPECT_EQ(jobLines[1], complete + (folder / "a.mov").string() + detail);
    EXPECT_EQ(lines[2], "Finished: 2 converted, 0 not converted.");
    EXPECT_EQ(listTree(folder / "MP4 Converted"), (std::vector<std::string>{"B.mp4", "a.mp4"}));

    // Run again: every output exists now.
    result = runCommand({TAVRELIN_CLI_PATH, (folder / "a.mov").string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "NOT CONVERTED\t" + (folder / "a.mov").string() +
                              "\tAn MP4 with this filename already exists.\n"
                              "Finished: 0 converted, 1 not converted.\n");
}

TEST(Cli, UsageAndNothingTakenIn) {
    TempFolder temp;
    std::ofstream(temp.path() / "notes.txt") << "x";
    EXPECT_EQ(runCommand({TAVRELIN_CLI_PATH}).status, 2);
    EXPECT_EQ(runCommand({TAVRELIN_CLI_PATH, "--bogus"}).status, 2);
    const auto help = runCommand({TAVRELIN_CLI_PATH, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("STATE<TAB>SOURCE-PATH<TAB>DETAIL"), std::string::npos);
    const auto none = runCommand({TAVRELIN_CLI_PATH, temp.path().string(), (temp.path() / "notes.txt").string()});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, "No MOV files were found. Subfolders are ignored.\n");
}

}  // namespace
}  // namespace tavrelin::test
