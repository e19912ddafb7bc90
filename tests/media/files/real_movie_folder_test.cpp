#include <gtest/gtest.h>

#include <fstream>

#include "media/files/support/fixture_library.h"
#include "support/temp_folder.h"

namespace tavrelin::mediatests {
namespace {

// Tests over real device movies are skipped on a machine without them; the
// output has to say so, and why, so that a green run is not mistaken for one
// that checked them.
TEST(RealMovieFolder, SkipReasonsNameWhatIsMissing) {
    test::TempFolder temp;
    std::string why;
    EXPECT_TRUE(realMovie(temp.path() / "absent", "clip.mov", why).empty());
    EXPECT_EQ(why, "skipped: the folder of real device movies, " + (temp.path() / "absent").string() +
                       " (TAVRELIN_MEDIA_DIR), is absent");

    EXPECT_TRUE(realMovie(temp.path(), "clip.mov", why).empty());
    EXPECT_EQ(why, "skipped: clip.mov is not in the folder of real device movies, " + temp.path().string());

    std::ofstream(temp.path() / "clip.mov") << "x";
    EXPECT_EQ(realMovie(temp.path(), "clip.mov", why), temp.path() / "clip.mov");
}

}  // namespace
}  // namespace tavrelin::mediatests
