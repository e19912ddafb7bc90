// Whatever already sits at the output path is never replaced: the export
// fails with the "output exists" code and leaves the folder as it was.
#include <gtest/gtest.h>

#include <fstream>

#include "media/files/support/conversion_workspace.h"
#include "media/files/support/export_runner.h"
#include "media/files/support/independent_readers.h"

namespace tavrelin::mediatests {
namespace {

namespace fs = std::filesystem;

// What sits at the output path before the export: a file with known content, or an empty folder.
enum class Occupant { File, Folder };

class TakenOutputPath : public ::testing::TestWithParam<Occupant> {};

TEST_P(TakenOutputPath, IsLeftAloneAndTheExportFails) {
    ConversionWorkspace work(FixtureSource::Generated, "gen_h264_aac.mov");
    ASSERT_TRUE(work.ready()) << work.why();
    const std::string kept = "an earlier result that must survive";
    if (GetParam() == Occupant::File) {
        // The temporary stream is closed at the end of this statement, so the file is whole before
        // the export looks at it.
        std::ofstream(work.output(), std::ios::binary) << kept;
    } else {
        fs::create_directory(work.output());
    }

    const auto outcome = exportToMPEG4(work.source(), work.output());

    // Only a refusal is required, whatever the status; the error code below says which.
    EXPECT_NE(outcome.status, ExportStatus::Completed) << describe(outcome);
    ASSERT_TRUE(outcome.error) << describe(outcome);
    EXPECT_EQ(outcome.error->domain, MediaErrorDomain);
    EXPECT_EQ(outcome.error->code, long(Refusal::Exists)) << describe(outcome);
    EXPECT_FALSE(outcome.error->localizedDescription.empty());
    // Only the taken name may remain: anything the export wrote beside it must be gone.
    EXPECT_EQ(folderListing(work.outputFolder()), std::vector<std::string>{work.output().filename().string()})
        << "a temporary was left beside the taken name";
    if (GetParam() == Occupant::File) {
        std::ifstream in(work.output(), std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(content, kept);
    } else {
        // The folder must still be there, and still empty.
        EXPECT_TRUE(fs::is_directory(work.output()));
        EXPECT_TRUE(folderListing(work.output()).empty());
    }
    EXPECT_EQ(sha256OfFile(work.source()), work.sourceHash());
}

// Names the two cases "File" and "Folder".
INSTANTIATE_TEST_SUITE_P(Occupants, TakenOutputPath, ::testing::Values(Occupant::File, Occupant::Folder),
                         [](const auto& info) { return info.param == Occupant::File ? "File" : "Folder"; });

}  // namespace
}  // namespace tavrelin::mediatests
