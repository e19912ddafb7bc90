#pragma once
// Real movies for end-to-end tests, made with the ffmpeg CLI.

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace tavrelin::test {

struct CommandResult {
    int status = -1;  // exit status, or -1 when it could not run, was killed or ran out of its limits
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs argv[0] (a path, or a name looked up on PATH) with the arguments, no
// shell, stdin closed, under reliability::runChild's default limits (a CPU-time
// bound among them).
CommandResult runCommand(const std::vector<std::string>& argv);

enum class MovieKind {
    H264Aac,  // 64x64 H.264 + AAC, moov after mdat
    ProRes,   // cannot stand in MP4 without re-encoding, with 16-bit PCM audio
    H264Pcm,  // 64x64 H.264 + 16-bit little-endian PCM (sowt): converts only with its audio as FLAC
    H264FloatPcm,  // 64x64 H.264 + 32-bit floating-point PCM (fl32): refused even with the FLAC option
};

// Writes a one-second movie of that kind at `path`; false when ffmpeg failed.
bool makeMovie(const std::filesystem::path& path, MovieKind kind);

// sha256 of every stream, as ffmpeg's streamhash muxer reports it.
std::string streamHashes(const std::filesystem::path& movie);

// Every entry below `folder`, relative, sorted.
std::vector<std::string> listTree(const std::filesystem::path& folder);

}  // namespace tavrelin::test
