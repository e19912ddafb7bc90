/*
 * Builds the workspace step by step and sets source_ last, so ready() is true only when each step
 * succeeded; otherwise why_ holds the first failure met.
 */
#include "media/files/support/conversion_workspace.h"

#include "media/files/support/independent_readers.h"

namespace tavrelin::mediatests {

ConversionWorkspace::ConversionWorkspace(FixtureSource source, const std::string& name) {
    const auto original = fixtureOriginal(source, name, why_);
    if (original.empty()) return;
    if (folder_.path().empty()) {
        why_ = "no temporary folder";
        return;
    }
    outputFolder_ = folder_.path() / "MP4 Converted";
    std::error_code error;
    std::filesystem::create_directory(outputFolder_, error);
    const auto copy = copyInto(original, folder_.path());
    if (error || copy.empty()) {
        why_ = "cannot copy " + original.string();
        return;
    }
    output_ = outputFolder_ / (copy.stem().string() + ".mp4");
    sourceHash_ = sha256OfFile(copy);
    // Taken after the copy, so the listing includes the copy and the output folder.
    sourceFolderBefore_ = folderListing(folder_.path());
    source_ = copy;
}

}  // namespace tavrelin::mediatests
