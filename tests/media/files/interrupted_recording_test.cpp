// A fragmented recording cut off while its last fragment was written (a
// recorder that crashed or lost power) converts its complete fragments: the
// output holds exactly the packets before that fragment, and the export says
// what was left out.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/files/support/box_walk.h"
#include "media/files/support/export_runner.h"
#include "media/files/support/fixture_library.h"
#include "media/files/support/independent_readers.h"
#include "platform/media/movie_asset.h"
#include "platform/media/source/fragment_reader.h"
#include "support/temp_folder.h"

namespace tavrelin::mediatests {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path writePrefix(const std::string& bytes, std::size_t length, const fs::path& file) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(length));
    return file;
}

class InterruptedRecording : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        const fs::path original = fixtureOriginal(FixtureSource::Generated, "gen_fragmented.mov", why);
        ASSERT_FALSE(original.empty()) << why;
        bytes_ = readAll(original);
        const auto top = topLevelBoxes(original, why);
        ASSERT_TRUE(top) << why;
        for (std::size_t i = 0; i + 1 < top->size(); ++i)
            if ((*top)[i].path == "moof") {
                lastMoof_ = (*top)[i];
                lastMdat_ = (*top)[i + 1];
            }
        ASSERT_GT(lastMoof_.offset, 0u);
        ASSERT_EQ(lastMdat_.path, "mdat");
        // The complete fragments alone, as the recorder had written them
        // before it began the last one: what every cut must give.
        const fs::path complete = writePrefix(bytes_, lastMoof_.offset, folder_.path() / "complete.mov");
        const auto packets = packetTimings(complete);
        ASSERT_EQ(packets.rfind("ERROR:", 0), std::string::npos) << packets;
        // Each stream counted from its first frame shown: the output takes
        // the composition delay out with its edit list.
        expectedPackets_ = timingsFromFirstFrame(packets);
    }

    test::TempFolder folder_;
    std::string bytes_;
    BoxInfo lastMoof_;
    BoxInfo lastMdat_;
    std::string expectedPackets_;
};

// Cuts in the last moof's size field (1 and 2 bytes in: zeros), its type,
// its body, right after it, in its mdat's header and in its data. (Every
// byte of a fragment is cut in the engine's own tests; here each cut costs a
// conversion and an ffprobe run.)
TEST_F(InterruptedRecording, EveryCutKeepsTheCompleteFragments) {
    const std::uint64_t moof = lastMoof_.offset, moofEnd = moof + lastMoof_.size;
    const std::uint64_t mdatEnd = lastMdat_.offset + lastMdat_.size;
    const std::vector<std::uint64_t> cuts{moof + 1,    moof + 2,    moof + 6, moof + 8,
                                          moof + 100,  moofEnd - 1, moofEnd,  moofEnd + 4,
                                          moofEnd + 9, (moofEnd + mdatEnd) / 2, mdatEnd - 1};
    for (const auto cut : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(cut) + " (last moof at " + std::to_string(moof) + ")");
        const fs::path source = writePrefix(bytes_, cut, folder_.path() / "cut.mov");
        const fs::path output = folder_.path() / "cut.mp4";
        fs::remove(output);
        const auto outcome = exportToMPEG4(source, output);
        ASSERT_EQ(outcome.status, ExportStatus::Completed) << describe(outcome);
        EXPECT_TRUE(outcome.result.recoveredFromInterruption);
        // Its declared length is known once its moof is whole: a fragment
        // per key frame, a key frame a second.
        if (cut >= moofEnd) {
            ASSERT_TRUE(outcome.result.lostSeconds);
            EXPECT_GT(*outcome.result.lostSeconds, 0.5);
            EXPECT_LT(*outcome.result.lostSeconds, 1.5);
        } else {
            EXPECT_FALSE(outcome.result.lostSeconds);
        }
        EXPECT_EQ(timingsFromFirstFrame(packetTimings(output)), expectedPackets_);
    }
}

// The uncut recording says nothing of the kind.
TEST_F(InterruptedRecording, AWholeRecordingIsNotCalledRecovered) {
    const fs::path source = writePrefix(bytes_, bytes_.size(), folder_.path() / "whole.mov");
    const auto outcome = exportToMPEG4(source, folder_.path() / "whole.mp4");
    ASSERT_EQ(outcome.status, ExportStatus::Completed) << describe(outcome);
    EXPECT_FALSE(outcome.result.recoveredFromInterruption);
}

// Opening the cut recording for its descriptions (as a check does) already
// knows it is cut; one cut inside its first fragment has nothing to recover
// and is refused, at either scope.
TEST_F(InterruptedRecording, IsSeenWhenOpenedAndRefusedWithNothingToRecover) {
    const fs::path cut = writePrefix(bytes_, lastMoof_.offset + 100, folder_.path() / "cut.mov");
    const media::MovieAsset asset(cut.string());
    EXPECT_FALSE(asset.readFailure());

    std::string why;
    const auto top = topLevelBoxes(fixtureOriginal(FixtureSource::Generated, "gen_fragmented.mov", why), why);
    ASSERT_TRUE(top) << why;
    std::uint64_t firstMoof = 0;
    for (const auto& box : *top)
        if (box.path == "moof" && firstMoof == 0) firstMoof = box.offset;
    const fs::path early = writePrefix(bytes_, firstMoof + 100, folder_.path() / "early.mov");
    const media::MovieAsset refused(early.string());
    ASSERT_TRUE(refused.readFailure());
    EXPECT_EQ(refused.readFailure()->reason, media::IncompleteFragmentReason);
    const fs::path output = folder_.path() / "early.mp4";
    const auto outcome = exportToMPEG4(early, output, /*evenIfRefused=*/true);
    EXPECT_EQ(outcome.status, ExportStatus::Failed) << describe(outcome);
    EXPECT_FALSE(fs::exists(output));
}

}  // namespace
}  // namespace tavrelin::mediatests
