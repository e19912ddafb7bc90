// How both programs resolve the paths of their command line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/command_line_paths.h"
#include "support/temp_folder.h"

namespace tavrelin::test {
namespace {

namespace fs = std::filesystem;

// Runs in the folder given, and goes back where it was at the end.
class InFolder {
public:
    explicit InFolder(const fs::path& folder) : back_(fs::current_path()) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(back_); }

private:
    fs::path back_;
};

TEST(CommandLinePaths, RelativePathsAreTakenFromTheCurrentFolder) {
    TempFolder temp;
    InFolder in(temp.path());
    const auto locations = absoluteURLsForArguments({"clip.mov", "./sub//b.mov", "/abs/c.mov", "dir/"});
    ASSERT_FALSE(locations.failure);
    const std::string here = fs::current_path().string();
    ASSERT_EQ(locations.urls.size(), 4u);
    EXPECT_EQ(locations.urls[0].absoluteString(), here + "/clip.mov");
    EXPECT_EQ(locations.urls[1].absoluteString(), here + "/sub/b.mov");
    EXPECT_EQ(locations.urls[2].absoluteString(), "/abs/c.mov");
    EXPECT_EQ(locations.urls[3].absoluteString(), here + "/dir/");
}

// A deleted current folder gives no location for a relative path: no guess
// (such as the root folder) is made, and the failure says why.
TEST(CommandLinePaths, ADeletedCurrentFolderResolvesNoRelativePath) {
    TempFolder temp;
    fs::create_directory(temp.path() / "gone");
    InFolder in(temp.path() / "gone");
    fs::remove(temp.path() / "gone");

    const auto absolute = absoluteURLsForArguments({"/abs/c.mov"});
    EXPECT_FALSE(absolute.failure);
    EXPECT_EQ(absolute.urls.size(), 1u);

    const auto relative = absoluteURLsForArguments({"/abs/c.mov", "clip.mov"});
    ASSERT_TRUE(relative.failure);
    EXPECT_TRUE(relative.urls.empty());
    EXPECT_EQ(*relative.failure,
              "The current folder cannot be found (No such file or directory), so the relative path "
              "\u201Cclip.mov\u201D names no location.");
}

}  // namespace
}  // namespace tavrelin::test
