// A fragmented recording cut off while its last fragment was written (a
// recorder that crashed or lost power) converts its complete fragments: the
// output holds exactly the packets before that fragment, and the export says
// what was left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "media/files/support/box_walk.h"
#include "media/files/support/export_runner.h"
#include "media/files/support/file_bytes.h"
#include "media/files/support/fixture_library.h"
#include "media/files/support/independent_readers.h"
#include "media/files/support/presentation_model.h"
#include "platform/media/io/source_file.h"
#include "platform/media/source/movie.h"
#include "platform/media/source/fragment_reader.h"
#include "support/temp_folder.h"

namespace tavrelin::mediatests {
namespace {

namespace fs = std::filesystem;

// The first `length` bytes of `bytes`, then `zeros` zero bytes: a recorder
// that lost power after the file had grown but before its last blocks were
// written leaves them zero.
fs::path writePrefix(const std::string& bytes, std::size_t length, const fs::path& file, std::size_t zeros = 0) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(length));
    const std::string tail(zeros, '\0');
    out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
    return file;
}

// How much longer the longest-growing track of `whole` lasts than the same
// track of `prefix`, in seconds.
double longestGrowth(const Presentation& prefix, const Presentation& whole) {
    auto seconds = [](const PresentedTrack& track) {
        std::uint64_t sum = 0;
        for (const auto& sample : track.samples) sum += sample.duration;
        return double(sum) / track.mediaTimescale;
    };
    double longest = 0;
    for (std::size_t t = 0; t < whole.tracks.size() && t < prefix.tracks.size(); ++t)
        longest = std::max(longest, seconds(whole.tracks[t]) - seconds(prefix.tracks[t]));
    return longest;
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
        complete_ = writePrefix(bytes_, lastMoof_.offset, folder_.path() / "complete.mov");
        const auto packets = packetTimings(complete_);
        ASSERT_EQ(packets.rfind("ERROR:", 0), std::string::npos) << packets;
        expectedPackets_ = timingsFromFirstFrame(packets);
        const auto complete = presentationOf(complete_, why);
        ASSERT_TRUE(complete) << why;
        completeShown_ = *complete;
        // How long the last fragment lasts: what a cut in it loses.
        const auto whole = presentationOf(original, why);
        ASSERT_TRUE(whole) << why;
        lastFragmentSeconds_ = longestGrowth(completeShown_, *whole);
        ASSERT_GT(lastFragmentSeconds_, 0.5);
    }

    test::TempFolder folder_;
    std::string bytes_;
    BoxInfo lastMoof_;
    BoxInfo lastMdat_;
    fs::path complete_;
    std::string expectedPackets_;
    Presentation completeShown_;
    double lastFragmentSeconds_ = 0;
};

// Cuts in the last moof's size field (1 and 2 bytes in: zeros), its type,
// its body, right after it, in its mdat's header and in its data; each as
// the file was cut, and followed by 64 KiB of zeros (a tail never written,
// which fills the cut moof or mdat and reaches past it). Each gives the
// complete fragments, every sample shown when the source shows it, and says
// how long the lost fragment was, to a tenth of a second: its own length
// where its moof is whole, else that of the fragment before it. (Every byte
// of a fragment is cut in the engine's own tests; here each cut costs a
// conversion and an ffprobe run.)
TEST_F(InterruptedRecording, EveryCutKeepsTheCompleteFragments) {
    const std::uint64_t moof = lastMoof_.offset, moofEnd = moof + lastMoof_.size;
    const std::uint64_t mdatEnd = lastMdat_.offset + lastMdat_.size;
    const std::vector<std::uint64_t> cuts{moof + 1,    moof + 2,    moof + 6, moof + 8,
                                          moof + 100,  moofEnd - 1, moofEnd,  moofEnd + 4,
                                          moofEnd + 9, (moofEnd + mdatEnd) / 2, mdatEnd - 1};
    for (const std::size_t zeros : {std::size_t{0}, std::size_t{64 * 1024}}) {
        for (const auto cut : cuts) {
            SCOPED_TRACE("cut at " + std::to_string(cut) + " (last moof at " + std::to_string(moof) + "), then " +
                         std::to_string(zeros) + " zero bytes");
            const fs::path source = writePrefix(bytes_, cut, folder_.path() / "cut.mov", zeros);
            const fs::path output = folder_.path() / "cut.mp4";
            fs::remove(output);
            const auto outcome = exportToMPEG4(source, output);
            ASSERT_EQ(outcome.status, ExportStatus::Completed) << describe(outcome);
            EXPECT_TRUE(outcome.result.recoveredFromInterruption);
            // Said to a tenth: exact where the moof is whole, else taken
            // from the fragment before (a key frame a second, as long but
            // for the sound's frames: 1.0 s for 1.08 s here).
            ASSERT_TRUE(outcome.result.lostSeconds);
            EXPECT_NEAR(*outcome.result.lostSeconds, lastFragmentSeconds_, cut >= moofEnd ? 0.05 : 0.1);
            EXPECT_EQ(timingsFromFirstFrame(packetTimings(output)), expectedPackets_);
            std::string why;
            const auto shown = presentationOf(output, why);
            ASSERT_TRUE(shown) << why;
            for (const auto& difference : presentationDifferences(completeShown_, *shown))
                ADD_FAILURE() << difference;
        }
    }
}

// The uncut recording says nothing of the kind.
TEST_F(InterruptedRecording, AWholeRecordingIsNotCalledRecovered) {
    const fs::path source = writePrefix(bytes_, bytes_.size(), folder_.path() / "whole.mov");
    const auto outcome = exportToMPEG4(source, folder_.path() / "whole.mp4");
    ASSERT_EQ(outcome.status, ExportStatus::Completed) << describe(outcome);
    EXPECT_FALSE(outcome.result.recoveredFromInterruption);
}

// The movie read as opening it for a check reads it (its descriptions).
media::Result<std::unique_ptr<media::Movie>> readDescriptions(const fs::path& path) {
    auto file = media::SourceFile::open(path.string());
    if (!file) return file.failure();
    const media::FileByteSource source(file->fd());
    return media::readMovie(source, media::ReadScope::Descriptions);
}

// Opening the cut recording for its descriptions (as a check does) already
// knows it is cut; one cut inside its first fragment has nothing to recover
// and is refused, at either scope.
TEST_F(InterruptedRecording, IsSeenWhenOpenedAndRefusedWithNothingToRecover) {
    const fs::path cut = writePrefix(bytes_, lastMoof_.offset + 100, folder_.path() / "cut.mov");
    const auto opened = readDescriptions(cut);
    EXPECT_TRUE(opened) << opened.failure().reason;

    std::string why;
    const auto top = topLevelBoxes(fixtureOriginal(FixtureSource::Generated, "gen_fragmented.mov", why), why);
    ASSERT_TRUE(top) << why;
    std::uint64_t firstMoof = 0;
    for (const auto& box : *top)
        if (box.path == "moof" && firstMoof == 0) firstMoof = box.offset;
    // Cut, or cut and filled with zeros (a tail never written).
    for (const std::size_t zeros : {std::size_t{0}, std::size_t{64 * 1024}}) {
        SCOPED_TRACE(std::to_string(zeros) + " zero bytes after the cut");
        const fs::path early = writePrefix(bytes_, firstMoof + 100, folder_.path() / "early.mov", zeros);
        const auto refused = readDescriptions(early);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.failure().reason, media::IncompleteFragmentReason);
        const fs::path output = folder_.path() / "early.mp4";
        const auto outcome = exportToMPEG4(early, output, /*evenIfRefused=*/true);
        EXPECT_EQ(outcome.status, ExportStatus::Failed) << describe(outcome);
        EXPECT_FALSE(fs::exists(output));
    }
}

}  // namespace
}  // namespace tavrelin::mediatests
