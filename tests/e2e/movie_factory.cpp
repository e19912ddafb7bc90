/*
 * Gives the end-to-end tests real movies and a way to run commands. runCommand hands its arguments
 * to test::runChild and keeps the exit status only for a child that ended normally within its
 * limits. makeMovie gets a movie of the asked kind from cachedMovie and copies it to the path it
 * is given. cachedMovie has ffmpeg write each kind once per process into a static TempFolder and
 * remembers where. streamHashes and listTree let tests inspect what a run produced.
 */
#include "e2e/movie_factory.h"

#include <algorithm>
#include <map>

#include "support/subprocess.h"

namespace tavrelin::test {

namespace fs = std::filesystem;

// The reliability suite's runner, with its limits: above all a bound on the
// child's own CPU time, so a runaway CLI or ffmpeg ends instead of holding
// the suite.
CommandResult runCommand(const std::vector<std::string>& argv) {
    CommandResult result;
    if (argv.empty()) return result;
    std::vector<std::string> args = argv;
    // A bare name is looked up on PATH; a name with a slash is used as given.
    if (args[0].find('/') == std::string::npos) args[0] = test::findOnPath(args[0]);
    // Not found on PATH: status stays -1 and out and err stay empty.
    if (args[0].empty()) return result;
    const auto child = test::runChild(args);
    result.out = child.out;
    result.err = child.err;
    // Output is kept in every case, but the status is set only for a normal exit within all
    // limits; otherwise it stays -1.
    if (child.started && !child.timedOut && !child.overMemory && !child.overCpu && child.signal == 0)
        result.status = child.exitCode;
    return result;
}

namespace {

// Each kind is made once per test run and copied, which keeps the suite fast.
fs::path cachedMovie(MovieKind kind) {
    static std::map<MovieKind, fs::path> cache;
    static TempFolder folder;
    if (auto found = cache.find(kind); found != cache.end()) return found->second;
    std::vector<std::string> argv{"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                  "testsrc=size=64x64:rate=10", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
                                  "-t", "1"};
    fs::path out;
    if (kind == MovieKind::H264Aac) {
        out = folder.path() / "h264.mov";
        for (const char* a : {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}) argv.emplace_back(a);
    } else if (kind == MovieKind::H264Pcm) {
        out = folder.path() / "h264_pcm.mov";
        for (const char* a : {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le"}) argv.emplace_back(a);
    } else if (kind == MovieKind::H264FloatPcm) {
        out = folder.path() / "h264_float.mov";
        for (const char* a : {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "pcm_f32le"}) argv.emplace_back(a);
    } else {
        out = folder.path() / "prores.mov";
        for (const char* a : {"-c:v", "prores_ks", "-c:a", "pcm_s16le"}) argv.emplace_back(a);
    }
    argv.push_back(out.string());
    // A failed make is not cached, so the next call tries again; the empty path tells makeMovie it
    // failed.
    if (runCommand(argv).status != 0) return {};
    cache[kind] = out;
    return out;
}

}  // namespace

bool makeMovie(const fs::path& path, MovieKind kind) {
    const fs::path made = cachedMovie(kind);
    if (made.empty()) return false;
    std::error_code error;
    // Errors here are ignored; a missing parent then makes copy_file fail and return false.
    fs::create_directories(path.parent_path(), error);
    return fs::copy_file(made, path, fs::copy_options::overwrite_existing, error);
}

std::string streamHashes(const fs::path& movie) {
    return runCommand({"ffmpeg", "-v", "error", "-i", movie.string(), "-map", "0", "-c", "copy", "-f", "streamhash",
                       "-hash", "sha256", "-"})
        .out;
}

std::vector<std::string> listTree(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code error;
    // Stops at the first error, such as a missing folder, and returns what was listed up to then,
    // sorted.
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error))
        out.push_back(fs::relative(it->path(), folder).string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace tavrelin::test
