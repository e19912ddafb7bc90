#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/subprocess.h"

namespace tavrelin::reliability {

// The child-process runner is shared with the media file tests.
using test::builtWithAddressSanitizer;
using test::findOnPath;
using test::ChildLimits;
using test::ChildResult;
using test::runChild;
using test::sanitizerExitCodeEnv;

using Bytes = std::vector<std::uint8_t>;

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it when
// the object goes. `inMemory` puts it on /dev/shm where that can be written:
// thousands of small cases then cost no disk metadata writes.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "tavrelin-rel", bool inMemory = false);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void removeTree(const std::string& path);
void makeFolder(const std::string& path);
std::optional<Bytes> readFile(const std::string& path);
bool writeFile(const std::string& path, const Bytes& bytes);
bool copyFile(const std::string& from, const std::string& to);
// Every entry of a folder, hidden ones included ("." and ".." left out), sorted.
std::vector<std::string> folderEntries(const std::string& path);
bool exists(const std::string& path);

// The ffmpeg tools, looked up on PATH; empty when missing.
std::string ffmpegPath();
std::string ffprobePath();

// A small H.264 movie made with ffmpeg. Returns an error text, empty on success.
struct MovieRecipe {
    int seconds = 1;
    std::string size = "64x64";
    bool audio = true;
    std::string audioCodec = "aac";  // an ffmpeg encoder at 48 kbit/s: "aac", "ac3", "eac3"
    bool moovFirst = false;       // -movflags +faststart
    bool metadata = false;        // udta and mdta items
    std::string x264Preset = "ultrafast";
    bool noisy = false;           // lossless coding of noise: many megabytes per second
};
std::string makeMovie(const std::string& path, const MovieRecipe& recipe);

// The sha256 stream hashes of every stream ffmpeg reads from the file, or
// nullopt when ffmpeg reports any error.
std::optional<std::string> streamHashes(const std::string& path);

// Limits for a run of ffmpeg or ffprobe: five minutes of CPU time, no memory cap.
ChildLimits toolLimits();
// ffprobe's complaints about the file (empty when it reads it without error).
std::string ffprobeErrors(const std::string& path);

// Every packet ffprobe reads, one line each: stream, timestamps, size, flags
// and the sha256 of its data. `readable` is false when ffprobe cannot open
// the file at all; `complaints` holds what it wrote to stderr.
struct PacketListing {
    bool readable = false;
    std::string packets;
    std::string complaints;
};
PacketListing packetListing(const std::string& path, bool withDurations = true);

// Whether a job's reason reads as a sentence: non-empty, printable UTF-8,
// with words in it, not a bare error number.
bool isReadableReason(const std::string& detail);

}  // namespace tavrelin::reliability
