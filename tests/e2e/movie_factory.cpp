#include "e2e/movie_factory.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>

extern char** environ;

namespace tavrelin::test {

namespace fs = std::filesystem;

CommandResult runCommand(const std::vector<std::string>& argv) {
    CommandResult result;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return result;
    }
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
    } else {
        out = folder.path() / "prores.mov";
        for (const char* a : {"-c:v", "prores_ks", "-c:a", "pcm_s16le"}) argv.emplace_back(a);
    }
    argv.push_back(out.string());
    if (runCommand(argv).status != 0) return {};
    cache[kind] = out;
    return out;
}

}  // namespace

bool makeMovie(const fs::path& path, MovieKind kind) {
    const fs::path made = cachedMovie(kind);
    if (made.empty()) return false;
    std::error_code error;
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
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error))
        out.push_back(fs::relative(it->path(), folder).string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace tavrelin::test
