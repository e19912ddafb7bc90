// tavrelin-cli killed (SIGKILL, nothing of its own runs) at many moments of a
// batch of small movies, whose outputs are made durable and named in groups:
// every output name present holds a complete output, and nothing else is
// left in the folders.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "e2e/cli_child.h"
#include "e2e/movie_factory.h"

namespace tavrelin::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int Movies = 16;

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string nameOf(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "%02d", i);
    return name;
}

class CliCrash : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(makeMovie(original(), MovieKind::H264Aac));
        for (int i = 1; i <= Movies; ++i) {
            fs::create_directories(clips());
            fs::copy_file(original(), clips() / (nameOf(i) + ".mov"));
            arguments_.push_back((clips() / (nameOf(i) + ".mov")).string());
        }
    }
    fs::path original() const { return shared_.path() / "original.mov"; }
    fs::path clips() const { return temp_.path() / "Clips"; }
    fs::path outputs() const { return clips() / "MP4 Converted"; }

    // What is left after a run: the output names present; a failure for
    // anything that is not a source or a complete output.
    std::vector<std::string> checkLeftovers(const std::string& reference, const std::string& moment) const {
        std::vector<std::string> named;
        for (const auto& entry : listTree(clips())) {
            if (entry.size() == 6 && entry.ends_with(".mov")) continue;
            // The folder itself may stay, empty, only after a kill between
            // its making and the link of its first output, right after.
            if (entry == "MP4 Converted") continue;
            const std::string prefix = "MP4 Converted/";
            const std::string name = entry.rfind(prefix, 0) == 0 ? entry.substr(prefix.size()) : entry;
            const bool outputName = entry != name && name.size() == 6 && name.ends_with(".mp4") &&
                                    std::stoi(name.substr(0, 2)) >= 1 && std::stoi(name.substr(0, 2)) <= Movies;
            EXPECT_TRUE(outputName) << moment << ": left behind: " << entry;
            if (!outputName) continue;
            EXPECT_EQ(contents(outputs() / name), reference) << moment << ": " << name << " is not complete";
            named.push_back(name);
        }
        return named;
    }

    // Whether the child has an output open that has no name yet (an
    // O_TMPFILE shows as "#123 (deleted)"), in the source folder or in the
    // output folder.
    bool holdsUnnamedOutput(pid_t pid) const {
        const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(fds, error)) {
            std::error_code linkError;
            const auto target = fs::read_symlink(entry.path(), linkError);
            if (!linkError && target.filename().string().starts_with("#") &&
                target.string().ends_with(" (deleted)") &&
                (target.parent_path() == clips() || target.parent_path() == outputs()))
                return true;
        }
        return false;
    }

    TempFolder shared_;
    TempFolder temp_;
    std::vector<std::string> arguments_;
};

TEST_F(CliCrash, AKillAtAnyMomentLeavesOnlyCompleteOutputs) {
    // An uninterrupted run: the reference output (every source is the same
    // movie, so every output has the same bytes) and how long a run takes.
    const auto started = Clock::now();
    {
        CliChild cli(arguments_, CliChild::ErrorStream::Pipe);
        ASSERT_TRUE(cli.started());
        const auto ending = cli.finish();
        ASSERT_EQ(ending.exitCode, 0) << ending.err;
    }
    const auto runTime = Clock::now() - started;
    const std::string reference = contents(outputs() / "01.mp4");
    ASSERT_FALSE(streamHashes(original()).empty());
    ASSERT_EQ(streamHashes(outputs() / "01.mp4"), streamHashes(original()));
    EXPECT_EQ(checkLeftovers(reference, "uninterrupted").size(), std::size_t(Movies));

    // Moments spread over a run, then moments right after a job line (the
    // next group filling). Their timing only decides where the kills land:
    // should the machine get faster and the batch end before a kill, the
    // later moments come sooner.
    constexpr int Spread = 16;
    auto scale = runTime;
    int unnamed = 0;
    for (int moment = 0; moment < Spread + 3; ++moment) {
        fs::remove_all(outputs());
        CliChild cli(arguments_, CliChild::ErrorStream::Pipe);
        ASSERT_TRUE(cli.started());
        std::string what;
        if (moment < Spread) {
            std::this_thread::sleep_for(scale * moment / Spread);
            what = "killed after " + std::to_string(moment) + "/" + std::to_string(Spread) + " of a run";
        } else {
            const int lines = (moment - Spread) * Movies / 3 + 1;
            for (int i = 0; i < lines; ++i) cli.readLine();
            what = "killed after " + std::to_string(lines) + " job lines";
        }
        const bool waiting = holdsUnnamedOutput(cli.pid());
        cli.signal(SIGKILL);
        const auto ending = cli.finish();
        checkLeftovers(reference, what);
        if (ending.signal != SIGKILL) scale = scale * 7 / 10;
        if (ending.signal == SIGKILL && waiting) ++unnamed;
    }
    // Some kills came while written outputs waited without a name.
    EXPECT_GT(unnamed, 0);
}

// Killed while the first group of outputs waits for its flush (held by the
// fsync gate, a FIFO): every output is written and none is named, and not
// even the output folder is there, since it is made only as the first
// output is named.
TEST_F(CliCrash, AKillBeforeTheFirstNameLeavesNoFolder) {
    const fs::path gate = temp_.path() / "gate";
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    // Held open for writing (and never written to), so the gate holds.
    const int holder = ::open(gate.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    const char* asan = std::getenv("ASAN_OPTIONS");
    CliChild cli(arguments_, CliChild::ErrorStream::Pipe,
                 {std::string("LD_PRELOAD=") + TAVRELIN_FSYNC_GATE_PATH, "TAVRELIN_TEST_FSYNC_GATE=" + gate.string(),
                  std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0"});
    ASSERT_TRUE(cli.started());
    // Held once the child has the gate open.
    const fs::path fds = "/proc/" + std::to_string(cli.pid()) + "/fd";
    bool held = false;
    while (!held && ::kill(cli.pid(), 0) == 0) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(fds, error)) {
            std::error_code linkError;
            if (fs::read_symlink(entry.path(), linkError) == gate) held = true;
        }
        if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    cli.signal(SIGKILL);
    const auto ending = cli.finish();
    ::close(holder);
    ASSERT_TRUE(held) << ending.err;
    EXPECT_EQ(ending.signal, SIGKILL);
    EXPECT_EQ(ending.out, "");
    EXPECT_FALSE(fs::exists(outputs())) << "the output folder was made before its first output was named";
    checkLeftovers("", "killed at the first flush");
}

}  // namespace
}  // namespace tavrelin::test
