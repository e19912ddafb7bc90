#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tavrelin::mediatests {

// Where a test movie comes from.
enum class FixtureSource {
    Generated,  // made with the ffmpeg CLI on first use in this process
    Committed,  // a quirk movie committed under tests/media/files/fixtures
    Real,       // a device movie in TAVRELIN_MEDIA_DIR (may be absent)
};

// The path of a read-only original of the movie, or an empty path when it is
// not there (a real movie without the media folder) or could not be made;
// `why` then says which. Generated movies are made once per process in a
// shared temporary folder and reused.
std::filesystem::path fixtureOriginal(FixtureSource source, const std::string& name, std::string& why);

// The names of every movie of a source: each one the library can make, each
// committed quirk movie, each device movie present (none without the folder).
std::vector<std::string> fixtureNames(FixtureSource source);

// A device movie from `folder`, or an empty path with `why` saying whether the
// folder or only the movie is missing.
std::filesystem::path realMovie(const std::filesystem::path& folder, const std::string& name, std::string& why);

// A test-name part for a movie file: its name without the extension, every
// character that gtest does not allow in a name made '_'.
std::string testNameOf(const std::string& fileName);

// Copies a file into `folder` under its own name and returns the copy's path
// (empty on failure).
std::filesystem::path copyInto(const std::filesystem::path& file, const std::filesystem::path& folder);

}  // namespace tavrelin::mediatests
