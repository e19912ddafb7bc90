// The walk of -r: what it finds, and that a stop request ends it at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/cli_walk.h"
#include "core/fakes.h"
#include "support/temp_folder.h"

namespace tavrelin::test {
namespace {

namespace fs = std::filesystem;

std::vector<FileURL> folderOf(const fs::path& path) { return {FileURL(path.string())}; }

std::vector<std::string> pathsOf(const std::vector<FileURL>& urls) {
    std::vector<std::string> paths;
    for (const auto& url : urls) paths.push_back(url.path());
    return paths;
}

class CliWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"a", "b/deep", "c"}) fs::create_directories(temp.path() / folder);
        for (int i = 0; i < 50; ++i) std::ofstream(temp.path() / "a" / std::string("m").append(std::to_string(100 + i)).append(".mov")) << "x";
        std::ofstream(temp.path() / "b/deep/d.mov") << "x";
        std::ofstream(temp.path() / "c/e.MOV") << "x";
        std::ofstream(temp.path() / "c/notes.txt") << "x";
        fs::create_symlink(temp.path() / "c/e.MOV", temp.path() / "c/twin.mov");
    }

    TempFolder temp;
};

TEST_F(CliWalkTest, FindsEveryMovieOfTheTreeInNameOrder) {
    int asked = 0;
    const auto found = candidatesFor(folderOf(temp.path()), true, defaultFileManager(), [&] {
        ++asked;
        return false;
    });
    ASSERT_TRUE(found);
    // c/twin.mov, a link to c/e.MOV, is left out: the file itself was found.
    ASSERT_EQ(found->size(), 52u);
    EXPECT_EQ(found->front().path(), (temp.path() / "a/m100.mov").string());
    EXPECT_EQ(pathsOf(*found).back(), (temp.path() / "c/e.MOV").string());
    // Asked about at every entry, not once per tree.
    EXPECT_GT(asked, 53);
}

// A file reached directly and through a link is taken where it is, whatever
// the walk met first; a link to a file the walk does not reach directly, and
// a link named as an argument, are taken as given.
TEST_F(CliWalkTest, TheRealFileWinsOverALinkToIt) {
    const fs::path top = temp.path() / "top";
    fs::create_directories(top / "a");
    std::ofstream(top / "z.mov") << "x";
    std::ofstream(temp.path() / "outside.mov") << "x";
    fs::create_symlink("../z.mov", top / "a/zlink.mov");  // met before z.mov, in name order
    fs::create_symlink(temp.path() / "outside.mov", top / "a/out.mov");
    const auto never = [] { return false; };

    const auto walked = candidatesFor(folderOf(top), true, defaultFileManager(), never);
    ASSERT_TRUE(walked);
    EXPECT_EQ(pathsOf(*walked), (std::vector<std::string>{(top / "a/out.mov").string(), (top / "z.mov").string()}));

    const std::vector<FileURL> named{FileURL((top / "a/zlink.mov").string())};
    const auto given = candidatesFor(named, true, defaultFileManager(), never);
    ASSERT_TRUE(given);
    EXPECT_EQ(pathsOf(*given), std::vector<std::string>{(top / "a/zlink.mov").string()});
}

// However far the walk has got, it ends as soon as the stop is asked for:
// nothing more is looked at, and nothing is handed over.
TEST_F(CliWalkTest, AStopRequestEndsTheWalkAtOnce) {
    for (int stopAt : {1, 2, 10, 40, 60}) {
        int asked = 0;
        const auto found = candidatesFor(folderOf(temp.path()), true, defaultFileManager(), [&] { return ++asked >= stopAt; });
        EXPECT_FALSE(found) << stopAt;
        EXPECT_EQ(asked, stopAt);  // not asked again once it said stop
    }
}

// Without -r the listing of each folder is one step; the stop is asked for
// between the arguments.
TEST_F(CliWalkTest, WithoutRecursionTheStopIsAskedBetweenArguments) {
    const std::vector<FileURL> locations{FileURL((temp.path() / "a").string()), FileURL((temp.path() / "c").string())};
    int asked = 0;
    const auto all = candidatesFor(locations, false, defaultFileManager(), [&] {
        ++asked;
        return false;
    });
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 52u);  // e.MOV and twin.mov; notes.txt is not a movie
    EXPECT_EQ(asked, 2);
    asked = 0;
    EXPECT_FALSE(candidatesFor(locations, false, defaultFileManager(), [&] { return ++asked == 2; }));
}

// The walk through the file services alone, on a tree that the fakes hold:
// name order whatever the listing's, hidden entries and "MP4 Converted" left
// out, links to folders never entered, a folder reached twice walked once.
TEST(CliWalk, WalksTheTreeTheFileServicesShow) {
    FakeFiles files;
    files.folders = {"/t", "/t/b", "/t/b/MP4 Converted", "/t/b/again", "/t/c", "/t/.hidden"};
    files.files = {"/t/z.mov", "/t/a.MOV", "/t/notes.txt", "/t/b/m.mov", "/t/b/MP4 Converted/m.mp4",
                   "/t/b/MP4 Converted/old.mov", "/t/b/.secret.mov", "/t/c/d.Mov", "/t/.hidden/h.mov"};
    files.links = {{"/t/c/to-b.mov", "/t/b"}, {"/t/c/twin.mov", "/t/z.mov"}, {"/t/c/gone.mov", "/t/nowhere.mov"}};
    std::uint64_t inode = 1;
    for (const auto& folder : files.folders) files.identities[folder] = {1, inode++};
    files.identities["/t/b/again"] = files.identities["/t"];  // a bind mount of the top

    const auto found = candidatesFor({FileURL("/t/")}, true, files, [] { return false; });
    ASSERT_TRUE(found);
    EXPECT_EQ(pathsOf(*found), (std::vector<std::string>{"/t/a.MOV", "/t/b/m.mov", "/t/c/d.Mov", "/t/c/gone.mov",
                                                         "/t/c/twin.mov", "/t/z.mov"}));

    // Without -r a folder gives its own movie entries, by name, a file itself.
    const auto top = candidatesFor({FileURL("/t"), FileURL("/t/notes.txt")}, false, files, [] { return false; });
    ASSERT_TRUE(top);
    EXPECT_EQ(pathsOf(*top), (std::vector<std::string>{"/t/a.MOV", "/t/z.mov", "/t/notes.txt"}));
}

}  // namespace
}  // namespace tavrelin::test
