/*
 * Filesystem helpers and ffmpeg/ffprobe wrappers for the reliability tests. A TempDir gets a
 * unique folder from mkdtemp and hands it to removeTree when destroyed. makeMovie builds a source
 * clip, and streamHashes, ffprobeErrors and packetListing inspect files afterwards. Every tool run
 * goes through runChild with toolLimits(), and each tool's path is looked up once and then cached.
 * isReadableReason judges whether a job's detail text reads as words rather than a bare code.
 */
#include "support/movie_tools.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <ftw.h>

#include "support/subprocess.h"

namespace tavrelin::reliability {
namespace {

}  // namespace

// Only CPU time bounds a tool run, and the wall-clock timeout is a far backstop. Both memory
// fields stay zero, which the header describes as no memory cap.
ChildLimits toolLimits() {
    ChildLimits limits;
    limits.cpuSeconds = 300;
    limits.timeout = std::chrono::minutes(10);  // a backstop only
    limits.addressSpaceBytes = 0;
    limits.residentBytes = 0;
    return limits;
}

// TMPDIR is used only when it is set and non-empty, and /dev/shm only when this process may write
// it. mkdtemp rewrites the six X characters in place, so "tavrelin-rel" under /tmp becomes
// "/tmp/tavrelin-rel-" plus six characters. If mkdtemp fails, path_ stays empty and the destructor
// removes nothing.
TempDir::TempDir(const std::string& prefix, bool inMemory) {
    const char* base = std::getenv("TMPDIR");
    std::string folder = base && *base ? base : "/tmp";
    if (inMemory && ::access("/dev/shm", W_OK) == 0) folder = "/dev/shm";
    std::string pattern = folder + "/" + prefix + "-XXXXXX";
    if (::mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
    if (!path_.empty()) removeTree(path_);
}

// There are two passes. The first, in pre-order, gives the owner rwx on every folder, unreadable
// ones included, so that the second can list and empty it. The second passes FTW_DEPTH so each
// folder is reported as FTW_DP after its contents and rmdir finds it empty. FTW_PHYS unlinks
// symlinks without following them. Errors are ignored and both callbacks return 0 to keep walking.
// The 32 caps the descriptors nftw holds open.
void removeTree(const std::string& path) {
    // Folders made read-only by a test are opened up first so that they can be emptied.
    ::nftw(path.c_str(), [](const char* p, const struct stat* st, int type, FTW*) {
        // The mask keeps the folder's existing permission and special bits, and only the owner's
        // read, write and search bits are added.
        if (type == FTW_D || type == FTW_DNR) ::chmod(p, (st->st_mode & 07777) | S_IRWXU);
        return 0;
    }, 32, FTW_PHYS);
    ::nftw(path.c_str(), [](const char* p, const struct stat*, int type, FTW*) {
        if (type == FTW_DP) ::rmdir(p);
        else ::unlink(p);
        return 0;
    }, 32, FTW_DEPTH | FTW_PHYS);
}

void makeFolder(const std::string& path) { ::mkdir(path.c_str(), 0777); }

// Opening at the end (ios::ate) makes tellg the file size, and the stream is then rewound and read
// whole. An open failure, an unknown size or a short read gives nullopt. A zero-byte file gives an
// empty vector, not nullopt.
std::optional<Bytes> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    const auto size = in.tellg();
    if (size < 0) return std::nullopt;
    Bytes bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
    return bytes;
}

bool writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // False when the open or the write failed, judged from the stream state after the write.
    return static_cast<bool>(out);
}

bool copyFile(const std::string& from, const std::string& to) {
    auto bytes = readFile(from);
    return bytes && writeFile(to, *bytes);
}

// An unreadable or missing folder yields an empty list, the same as an empty folder. Sorting makes
// the result comparable between calls.
std::vector<std::string> folderEntries(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(path.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool exists(const std::string& path) {
    struct stat st{};
    // lstat makes a dangling symlink count as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

std::string ffmpegPath() {
    // A function-local static is initialised once, so PATH is searched a single time per process.
    static const std::string path = findOnPath("ffmpeg");
    return path;
}

std::string ffprobePath() {
    static const std::string path = findOnPath("ffprobe");
    return path;
}

// The video comes from lavfi testsrc2 at 25 fps, with noise layered on when asked, and the audio
// from a 440 Hz sine at 48 kHz with the same duration. Success needs both a zero exit and a file
// at `path`, and then the empty string is returned. For example, seconds=1 gives "duration=1" on
// both inputs.
std::string makeMovie(const std::string& path, const MovieRecipe& recipe) {
    if (ffmpegPath().empty()) return "ffmpeg is not installed";
    const std::string duration = std::to_string(recipe.seconds);
    std::vector<std::string> args = {ffmpegPath(), "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc2=size=" + recipe.size + ":rate=25:duration=" + duration +
                                         (recipe.noisy ? ",noise=alls=100:allf=t" : "")};
    if (recipe.audio) {
        args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=" + duration});
    }
    // -g caps the keyframe interval at 12 frames.
    args.insert(args.end(), {"-c:v", "libx264", "-preset", recipe.x264Preset, "-g", "12", "-pix_fmt", "yuv420p"});
    // QP 0 makes x264 lossless, which keeps the noise in the file and makes it large.
    if (recipe.noisy) args.insert(args.end(), {"-qp", "0"});
    if (recipe.audio) args.insert(args.end(), {"-c:a", recipe.audioCodec, "-b:a", "48k"});
    // use_metadata_tags writes the metadata as mdta items. faststart, when also asked, has to
    // share the one -movflags value.
    if (recipe.metadata) {
        args.insert(args.end(), {"-metadata", "title=Reliability clip", "-metadata",
                                 "location=+48.8577+002.2950/", "-metadata", "make=Tavrelin Test",
                                 "-movflags", recipe.moovFirst ? "+faststart+use_metadata_tags"
                                                               : "+use_metadata_tags"});
    } else if (recipe.moovFirst) {
        args.insert(args.end(), {"-movflags", "+faststart"});
    }
    args.insert(args.end(), {"-f", "mov", path});
    const auto result = runChild(args, toolLimits());
    if (!result.exitedWith(0) || !exists(path)) return "ffmpeg failed: " + result.describe();
    return {};
}

std::optional<std::string> streamHashes(const std::string& path) {
    // -c copy hashes the stored packets rather than decoded frames, and "-" sends the hashes to
    // stdout.
    const auto result = runChild({ffmpegPath(), "-nostdin", "-v", "error", "-i", path, "-map", "0", "-c", "copy",
                                  "-f", "streamhash", "-hash", "sha256", "-"},
                                 toolLimits());
    // Any text on stderr counts as failure, as well as a non-zero exit.
    if (!result.exitedWith(0) || !result.err.empty()) return std::nullopt;
    return result.out;
}

std::string ffprobeErrors(const std::string& path) {
    const auto result = runChild({ffprobePath(), "-v", "error", "-show_streams", "-show_format", path}, toolLimits());
    if (result.exitedWith(0) && result.err.empty()) return {};
    // When stderr is empty but the run still failed (killed, or a silent non-zero exit), the run's
    // own description is returned so the result is never empty.
    return result.err.empty() ? result.describe() : result.err;
}

// The fields are written as CSV, one line per packet. withDurations=false drops the duration
// field, which is how fragmented sources are compared. readable reflects only the exit status, so
// complaints may be non-empty on a readable file.
PacketListing packetListing(const std::string& path, bool withDurations) {
    const std::string entries = withDurations ? "packet=stream_index,pts,dts,duration,size,flags,data_hash"
                                              : "packet=stream_index,pts,dts,size,flags,data_hash";
    const auto result = runChild(
        {ffprobePath(), "-v", "error", "-show_data_hash", "sha256", "-show_entries", entries, "-of", "csv", path},
        toolLimits());
    PacketListing listing;
    listing.readable = result.exitedWith(0);
    listing.packets = result.out;
    listing.complaints = result.err;
    return listing;
}

// A detail passes with at least 8 bytes, no control bytes, and at least 6 letters. Bytes of 0x80
// and above are allowed, so UTF-8 passes but does not count as letters. For example, "errno 5"
// fails the length test, and "error -22" has 9 bytes but only 5 letters, so it fails too.
bool isReadableReason(const std::string& detail) {
    if (detail.size() < 8) return false;
    std::size_t letters = 0;
    for (unsigned char c : detail) {
        if (c < 0x20 || c == 0x7F) return false;  // control characters, tabs and newlines included
        if (std::isalpha(c)) ++letters;
    }
    // A bare "errno 5" or "-22" is not a reason a user can act on.
    return letters >= 6;
}

}  // namespace tavrelin::reliability
