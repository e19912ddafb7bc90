// A movie whose media data lies beyond 4 GiB: every chunk offset needs 64
// bits. The source is sparse (4 GiB of timed-metadata samples that are a hole
// in the file), so it costs no disk space; the output may cost its full size on file systems that cannot share
// or punch extents, hence the `slow` label.
#include <gtest/gtest.h>

#include "media/files/support/box_walk.h"
#include "media/files/support/export_runner.h"
#include "media/files/support/fixture_library.h"
#include "media/files/support/independent_readers.h"
#include "media/files/support/sparse_large_movie.h"
#include "support/temp_folder.h"

namespace tavrelin::mediatests {
namespace {

namespace fs = std::filesystem;

// 66 samples of 64 MiB: 4.125 GiB of timed metadata before the small movie's samples.
constexpr std::uint32_t kPaddingSamples = 66;
constexpr std::uint32_t kPaddingSampleSize = 64u << 20;

TEST(LargeMovie, KeepsSixtyFourBitChunkOffsets) {
    std::string why;
    const auto small = fixtureOriginal(FixtureSource::Generated, "gen_h264_aac.mov", why);
    ASSERT_FALSE(small.empty()) << why;
    test::TempFolder work;
    ASSERT_FALSE(work.path().empty());
    const auto source = work.path() / "large.mov";
    ASSERT_TRUE(writeSparseLargeMovie(small, source, kPaddingSamples, kPaddingSampleSize, why)) << why;
    // Only the small movie's own streams are hashed: hashing 4 GiB of padding
    // would take a minute and prove nothing about 64-bit offsets.
    const std::vector<std::string> movedStreams{"0:v", "0:a"};
    const auto sourceHashes = streamHashes(source, movedStreams);
    ASSERT_EQ(sourceHashes.rfind("ERROR:", 0), std::string::npos) << sourceHashes;
    ASSERT_EQ(sourceHashes, streamHashes(small)) << "the large movie does not hold the small one's streams";
    const auto sourceSize = fs::file_size(source);
    const auto sourceTime = fs::last_write_time(source);
    const auto outputFolder = work.path() / "MP4 Converted";
    fs::create_directory(outputFolder);
    const auto output = outputFolder / "large.mp4";

    const auto outcome = exportToMPEG4(source, output);

    EXPECT_EQ(fs::file_size(source), sourceSize);
    EXPECT_EQ(fs::last_write_time(source), sourceTime);
    ASSERT_EQ(outcome.status, ExportStatus::Completed) << describe(outcome);
    EXPECT_EQ(folderListing(outputFolder), std::vector<std::string>{"large.mp4"});
    EXPECT_EQ(streamHashes(output, movedStreams), sourceHashes);
    EXPECT_EQ(mediainfoStreamable(output), "Yes");
    const auto boxes = movieBoxes(output, why);
    ASSERT_TRUE(boxes) << why;
    // The padding track's one chunk starts low and may keep 32 bits; the
    // video and audio chunks all lie beyond 4 GiB.
    EXPECT_EQ(countPath(*boxes, "moov/trak"), 3u);
    EXPECT_EQ(countPath(*boxes, "moov/trak/mdia/minf/stbl/stsd/mebx"), 1u);
    EXPECT_GE(countPath(*boxes, "moov/trak/mdia/minf/stbl/co64"), 2u);
    EXPECT_EQ(countPath(*boxes, "moov/trak/mdia/minf/stbl/co64") + countPath(*boxes, "moov/trak/mdia/minf/stbl/stco"),
              3u);
    const auto top = topLevelBoxes(output, why);
    ASSERT_TRUE(top) << why;
    for (const auto& box : *top) {
        if (box.path == "mdat") {
            EXPECT_EQ(box.headerSize, 16u) << "a payload above 4 GiB needs a 64-bit mdat size";
        }
    }
}

}  // namespace
}  // namespace tavrelin::mediatests
