// Movies that must not become MP4: streams that cannot stand in MP4 as they
// are, and files that are not whole movies. Nothing may be written for them.
#include <gtest/gtest.h>

#include <cctype>

#include "media/files/support/conversion_workspace.h"
#include "media/files/support/export_runner.h"
#include "media/files/support/independent_readers.h"

namespace tavrelin::mediatests {
namespace {

namespace fs = std::filesystem;

struct RefusedMovie {
    const char* name;
    FixtureSource source;
};

void PrintTo(const RefusedMovie& movie, std::ostream* os) { *os << movie.name; }

std::string testName(const char* file) { return testNameOf(file); }

// What holds for every movie that is not converted: no output, nothing else
// in the output folder, the source untouched.
void expectNothingWritten(const ConversionWorkspace& work) {
    EXPECT_FALSE(fs::exists(work.output())) << "something was written at the output path";
    EXPECT_TRUE(folderListing(work.outputFolder()).empty()) << "leftovers in the output folder";
    EXPECT_EQ(folderListing(work.source().parent_path()), work.sourceFolderBefore());
    EXPECT_EQ(sha256OfFile(work.source()), work.sourceHash()) << "the source was written to";
}

// A reason a person can read: a sentence of printable text.
void expectReadableReason(const ExportOutcome& outcome) {
    ASSERT_TRUE(outcome.error) << describe(outcome);
    const auto& text = outcome.error->localizedDescription;
    ASSERT_FALSE(text.empty());
    for (const char c : text) EXPECT_FALSE(std::iscntrl(static_cast<unsigned char>(c))) << text;
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(text.front()))) << text;
    EXPECT_EQ(text.back(), '.') << text;
}

class IncompatibleStreams : public ::testing::TestWithParam<RefusedMovie> {};

// ProRes and PCM (also beside Motion JPEG) would need re-encoding: MPEG-4 is not offered, and
// an export asked for anyway ends without an output.
TEST_P(IncompatibleStreams, AreRefusedAndNothingIsWritten) {
    const auto& movie = GetParam();
    ConversionWorkspace work(movie.source, movie.name);
    if (!work.ready()) {
        if (movie.source == FixtureSource::Real) GTEST_SKIP() << work.why();
        FAIL() << work.why();
    }
    const auto outcome = exportToMPEG4(work.source(), work.output(), /*evenIfRefused=*/true);
    EXPECT_FALSE(outcome.offersMPEG4) << "MPEG-4 offered for a stream that cannot stand in it";
    if (outcome.started) {
        EXPECT_NE(outcome.status, ExportStatus::Completed) << describe(outcome);
        expectReadableReason(outcome);
    }
    expectNothingWritten(work);
}

INSTANTIATE_TEST_SUITE_P(Movies, IncompatibleStreams,
                         ::testing::Values(RefusedMovie{"gen_prores.mov", FixtureSource::Generated},
                                           RefusedMovie{"gen_pcm_audio.mov", FixtureSource::Generated},
                                           RefusedMovie{"qt7_prores422_proxy.mov", FixtureSource::Real},
                                           RefusedMovie{"cam_panasonic_mjpeg_rawpcm.mov", FixtureSource::Real}),
                         [](const auto& info) { return testName(info.param.name); });

class BrokenMovie : public ::testing::TestWithParam<RefusedMovie> {};

// A movie cut short is not converted: either no MPEG-4 export is offered (its
// header cannot be read at all), or the export fails with a readable reason.
TEST_P(BrokenMovie, IsNotConvertedAndSaysWhy) {
    const auto& movie = GetParam();
    ConversionWorkspace work(movie.source, movie.name);
    if (!work.ready()) {
        if (movie.source == FixtureSource::Real) GTEST_SKIP() << work.why();
        FAIL() << work.why();
    }
    const auto outcome = exportToMPEG4(work.source(), work.output(), /*evenIfRefused=*/true);
    if (outcome.started) {
        EXPECT_EQ(outcome.status, ExportStatus::Failed) << describe(outcome);
        expectReadableReason(outcome);
    }
    expectNothingWritten(work);
}

INSTANTIATE_TEST_SUITE_P(Movies, BrokenMovie,
                         ::testing::Values(RefusedMovie{"odd_truncated_1k_moov_header.mov", FixtureSource::Real},
                                           RefusedMovie{"gen_truncated_media_data.mov", FixtureSource::Generated}),
                         [](const auto& info) { return testName(info.param.name); });

}  // namespace
}  // namespace tavrelin::mediatests
