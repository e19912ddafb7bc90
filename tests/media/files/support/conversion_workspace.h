#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "media/files/support/fixture_library.h"
#include "support/temp_folder.h"

namespace tavrelin::mediatests {

// A private copy of one test movie in a temporary folder, with an empty
// "MP4 Converted" folder beside it for the output, as the app lays it out.
// `ready()` is false when the movie is missing (`why` says why).
class ConversionWorkspace {
public:
    ConversionWorkspace(FixtureSource source, const std::string& name);

    bool ready() const { return !source_.empty(); }
    const std::string& why() const { return why_; }
    const std::filesystem::path& source() const { return source_; }
    const std::filesystem::path& outputFolder() const { return outputFolder_; }
    const std::filesystem::path& output() const { return output_; }
    const std::string& sourceHash() const { return sourceHash_; }
    // What the source folder held before the export.
    const std::vector<std::string>& sourceFolderBefore() const { return sourceFolderBefore_; }

private:
    test::TempFolder folder_;
    std::string why_;
    std::filesystem::path source_;
    std::filesystem::path outputFolder_;
    std::filesystem::path output_;
    std::string sourceHash_;
    std::vector<std::string> sourceFolderBefore_;
};

}  // namespace tavrelin::mediatests
