// tavrelin-cli as a console tool is watched: lines while the batch runs, a
// progress line on a terminal only, and signals that leave nothing behind.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/cli_child.h"
#include "e2e/movie_factory.h"
#include "media/files/support/sparse_large_movie.h"

namespace tavrelin::test {
namespace {

namespace fs = std::filesystem;

const std::string Complete = "COMPLETE\t";
const std::string CompleteDetail = "\tStreams, recorded date, location metadata and file dates preserved.";
const std::string Interrupted = "\tThe conversion was interrupted.";

// A movie of 4 GiB (a hole in the file, so it costs no disk space to make)
// whose conversion runs long after it has started.
bool makeLargeMovie(const fs::path& path) {
    TempFolder scratch;
    const fs::path small = scratch.path() / "small.mov";
    std::string why;
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    return makeMovie(small, MovieKind::H264Aac) &&
           mediatests::writeSparseLargeMovie(small, path, 64, 64u << 20, why);
}

// Waits until the child has the export's temporary for the output folder
// `folder` open: named (".x.mp4.….part") or unnamed ("#123 (deleted)")
// inside it, or unnamed in the folder above while `folder` is still to be
// made.
bool waitForTemporary(pid_t pid, const fs::path& folder) {
    const std::string prefix = folder.string() + "/", above = folder.parent_path().string() + "/#";
    const std::string unnamed = " (deleted)";
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    while (::kill(pid, 0) == 0) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(fds, error)) {
            std::error_code linkError;
            const auto target = fs::read_symlink(entry.path(), linkError).string();
            if (linkError) continue;
            if (target.rfind(prefix, 0) == 0 || (target.rfind(above, 0) == 0 && target.ends_with(unnamed)))
                return true;
        }
        if (error) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

struct InterruptCase {
    const char* name;
    int signal;
    int exitStatus;
    bool namedTemporary;
    bool json = false;  // the lines as --json gives them, with the reason code
};

class CliInterrupt : public testing::TestWithParam<InterruptCase> {};

// A small movie, a large one, a small one: the first line is read while the
// large export runs (so lines come as jobs end), then the signal comes.
TEST_P(CliInterrupt, LinesComeAsJobsEndAndASignalLeavesNothingBehind) {
    const auto& param = GetParam();
    TempFolder temp;
    const fs::path folder = temp.path() / "Shoot";
    // The large movie sits in a folder of its own, so its "MP4 Converted" is
    // made by the job that the signal interrupts.
    const fs::path small = folder / "1-small.mov", large = folder / "Long/2-large.mov", later = folder / "3-later.mov";
    ASSERT_TRUE(makeMovie(small, MovieKind::H264Aac));
    ASSERT_TRUE(makeLargeMovie(large));
    ASSERT_TRUE(makeMovie(later, MovieKind::H264Aac));
    const fs::path outputs = folder / "MP4 Converted", largeOutputs = folder / "Long/MP4 Converted";

    std::vector<std::string> arguments{small.string(), large.string(), later.string()};
    if (param.json) arguments.insert(arguments.begin(), "--json");
    CliChild cli(arguments, CliChild::ErrorStream::Pipe, {},
                 param.namedTemporary ? TAVRELIN_CLI_NAMED_TEMPORARY_PATH : "");
    ASSERT_TRUE(cli.started());

    const std::string first = cli.readLine().value_or("");
    if (param.json)
        EXPECT_EQ(first.rfind("{\"state\":\"COMPLETE\",\"source\":\"" + small.string() + "\"", 0), 0u) << first;
    else
        EXPECT_EQ(first, Complete + small.string() + CompleteDetail);
    ASSERT_TRUE(waitForTemporary(cli.pid(), largeOutputs));
    ASSERT_TRUE(cli.pause()) << "the batch ended before the large export could be interrupted";
    ASSERT_FALSE(fs::exists(largeOutputs / "2-large.mp4")) << "the large export ended before the signal";
    if (param.namedTemporary) {
        const auto entries = listTree(largeOutputs);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].rfind(".2-large.mp4.", 0), 0u) << entries[0];
    }
    cli.signal(param.signal);
    cli.resume();
    // A second Ctrl-C while the first is handled changes nothing.
    if (param.signal == SIGINT) cli.signal(SIGINT);

    const auto ending = cli.finish();
    EXPECT_EQ(ending.signal, 0);
    EXPECT_EQ(ending.exitCode, param.exitStatus) << ending.err;
    if (param.json) {
        const auto lines = linesOf(ending.out);
        ASSERT_EQ(lines.size(), 3u) << ending.out;
        for (std::size_t i = 0; i < 2; ++i) {
            const std::string start = "{\"state\":\"NOT CONVERTED\",\"source\":\"" +
                                      (i == 0 ? large : later).string() +
                                      "\",\"detail\":\"The conversion was interrupted.\",\"reason\":\"cancelled\",";
            EXPECT_EQ(lines[i].rfind(start, 0), 0u) << lines[i];
        }
        EXPECT_EQ(lines[2], "{\"summary\":\"Finished: 1 converted, 2 not converted.\",\"converted\":1,\"skipped\":0,"
                            "\"not_converted\":2}");
    } else {
        EXPECT_EQ(linesOf(ending.out), (std::vector<std::string>{
                                           "NOT CONVERTED\t" + large.string() + Interrupted,
                                           "NOT CONVERTED\t" + later.string() + Interrupted,
                                           "Finished: 1 converted, 2 not converted.",
                                       }));
    }
    EXPECT_EQ(listTree(outputs), std::vector<std::string>{"1-small.mp4"});
    EXPECT_FALSE(fs::exists(largeOutputs)) << "an empty output folder was left behind";
}

INSTANTIATE_TEST_SUITE_P(Signals, CliInterrupt,
                         testing::Values(InterruptCase{"SigintUnnamedTemporary", SIGINT, 130, false},
                                         InterruptCase{"SigtermUnnamedTemporary", SIGTERM, 143, false},
                                         InterruptCase{"SigintNamedTemporary", SIGINT, 130, true},
                                         InterruptCase{"SigtermNamedTemporary", SIGTERM, 143, true},
                                         InterruptCase{"SigintJson", SIGINT, 130, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A signal while two written outputs wait to be named (the first output's
// flush is held by the fsync gate, so theirs waits behind it) and a large
// export runs: the written ones are named and printed COMPLETE, the running
// one leaves nothing, not even the folder it made.
TEST(CliInterruptMidGroup, WrittenOutputsAreNamedAndTheRunningJobLeavesNothing) {
    TempFolder temp;
    const fs::path folder = temp.path() / "Shoot", gate = temp.path() / "gate";
    const fs::path large = folder / "Long/4-large.mov";
    std::vector<fs::path> small;
    for (const char* name : {"1-small.mov", "2-small.mov", "3-small.mov", "5-later.mov"}) {
        small.push_back(folder / name);
        ASSERT_TRUE(makeMovie(small.back(), MovieKind::H264Aac));
    }
    ASSERT_TRUE(makeLargeMovie(large));
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    const int release = ::open(gate.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(release, 0);

    const char* asan = std::getenv("ASAN_OPTIONS");
    CliChild cli({small[0].string(), small[1].string(), small[2].string(), large.string(), small[3].string()},
                 CliChild::ErrorStream::Pipe,
                 {std::string("LD_PRELOAD=") + TAVRELIN_FSYNC_GATE_PATH, "TAVRELIN_TEST_FSYNC_GATE=" + gate.string(),
                  std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0"});
    ASSERT_TRUE(cli.started());
    const bool running = waitForTemporary(cli.pid(), folder / "Long/MP4 Converted") && cli.pause();
    const bool largeEnded = fs::exists(folder / "Long/MP4 Converted/4-large.mp4");
    const bool nothingNamed = listTree(folder / "MP4 Converted").empty();
    cli.signal(SIGTERM);
    cli.resume();
    // The gate is kept open until the program has ended: a byte written to
    // a FIFO is lost once its last holder closes it, and a flush that came
    // to the gate only then would wait for a writer for ever.
    EXPECT_EQ(::write(release, "x", 1), 1);
    ASSERT_TRUE(running) << "the large export never started";
    ASSERT_FALSE(largeEnded) << "the large export ended before the signal";
    EXPECT_TRUE(nothingNamed) << "an output was named before its flush";

    const auto ending = cli.finish();
    ::close(release);
    EXPECT_EQ(ending.exitCode, 143) << ending.err;
    EXPECT_EQ(linesOf(ending.out), (std::vector<std::string>{
                                       Complete + small[0].string() + CompleteDetail,
                                       Complete + small[1].string() + CompleteDetail,
                                       Complete + small[2].string() + CompleteDetail,
                                       "NOT CONVERTED\t" + large.string() + Interrupted,
                                       "NOT CONVERTED\t" + small[3].string() + Interrupted,
                                       "Finished: 3 converted, 2 not converted.",
                                   }));
    EXPECT_EQ(listTree(folder / "MP4 Converted"),
              (std::vector<std::string>{"1-small.mp4", "2-small.mp4", "3-small.mp4"}));
    EXPECT_FALSE(fs::exists(folder / "Long/MP4 Converted")) << "an empty output folder was left behind";
}

struct ProgressCase {
    const char* name;
    CliChild::ErrorStream errorStream;
    const char* option;  // empty for none
    bool shown;
};

class CliProgress : public testing::TestWithParam<ProgressCase> {};

TEST_P(CliProgress, ShowsTheProgressLineOnATerminalOnly) {
    const auto& param = GetParam();
    TempFolder temp;
    const fs::path a = temp.path() / "a.mov", b = temp.path() / "b.mov";
    ASSERT_TRUE(makeMovie(a, MovieKind::H264Aac));
    ASSERT_TRUE(makeMovie(b, MovieKind::H264Aac));
    std::vector<std::string> arguments{a.string(), b.string()};
    if (*param.option) arguments.insert(arguments.begin(), param.option);

    CliChild cli(arguments, param.errorStream);
    const auto ending = cli.finish();
    EXPECT_EQ(ending.exitCode, 0);
    EXPECT_EQ(linesOf(ending.out).size(), 3u) << ending.out;
    if (param.shown) {
        // Each job's line is drawn in place and cleared before its result line.
        EXPECT_NE(ending.err.find("\r[1/2] a.mov "), std::string::npos) << ending.err;
        EXPECT_NE(ending.err.find("\r[2/2] b.mov "), std::string::npos) << ending.err;
        EXPECT_NE(ending.err.find("%"), std::string::npos) << ending.err;
        const std::string clear = "\r\x1b[K";
        ASSERT_GE(ending.err.size(), clear.size());
        EXPECT_EQ(ending.err.substr(ending.err.size() - clear.size()), clear);
    } else {
        EXPECT_EQ(ending.err, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, CliProgress,
                         testing::Values(ProgressCase{"Terminal", CliChild::ErrorStream::Terminal, "", true},
                                         ProgressCase{"Pipe", CliChild::ErrorStream::Pipe, "", false},
                                         ProgressCase{"PipeForced", CliChild::ErrorStream::Pipe, "--progress", true},
                                         ProgressCase{"TerminalQuiet", CliChild::ErrorStream::Terminal, "--quiet",
                                                      false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The flush of the output is held (the fsync gate, a FIFO) until the test
// has seen the line say so: while it is held the line shows "finishing…"
// with no speed and no time left, and nothing is at the output's name yet.
TEST(CliProgressFinishing, TheLineSaysFinishingWhileTheOutputIsFlushed) {
    TempFolder temp;
    const fs::path movie = temp.path() / "a.mov", gate = temp.path() / "gate";
    ASSERT_TRUE(makeMovie(movie, MovieKind::H264Aac));
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    // Held open for writing, so the child's open for reading does not wait.
    const int release = ::open(gate.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(release, 0);

    // A backstop only: should the line never say "finishing…", the flush is
    // let go after a long while so that the test fails instead of hanging.
    std::mutex mutex;
    std::condition_variable done;
    bool released = false;
    auto let_go = [&] {
        std::lock_guard lock(mutex);
        if (!released && ::write(release, "x", 1) == 1) released = true;
        done.notify_all();
    };
    std::thread backstop([&] {
        std::unique_lock lock(mutex);
        if (!done.wait_for(lock, std::chrono::minutes(2), [&] { return released; })) {
            lock.unlock();
            let_go();
        }
    });

    // A preloaded library that the sanitizers' runtime does not know of
    // would otherwise stop an instrumented build at its start.
    const char* asan = std::getenv("ASAN_OPTIONS");
    CliChild cli({movie.string()}, CliChild::ErrorStream::Terminal,
                 {std::string("LD_PRELOAD=") + TAVRELIN_FSYNC_GATE_PATH, "TAVRELIN_TEST_FSYNC_GATE=" + gate.string(),
                  std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0"});
    ASSERT_TRUE(cli.started());
    const std::string finishing = "\r[1/1] a.mov  finishing…\x1b[K";
    const bool seen = cli.waitForError(finishing);
    const bool published = fs::exists(temp.path() / "MP4 Converted/a.mp4");
    let_go();
    backstop.join();
    EXPECT_TRUE(seen) << cli.error();
    EXPECT_FALSE(published) << "the output was in place before its flush ended";

    const auto ending = cli.finish();
    ::close(release);
    EXPECT_EQ(ending.exitCode, 0) << ending.err;
    EXPECT_EQ(linesOf(ending.out).size(), 2u) << ending.out;
    EXPECT_TRUE(fs::exists(temp.path() / "MP4 Converted/a.mp4"));
    // Every drawing of the line: none with a speed while finishing, and
    // a movie this small is copied too fast for any estimate at all.
    EXPECT_EQ(ending.err.find(" left"), std::string::npos) << ending.err;
    EXPECT_EQ(ending.err.find("/s"), std::string::npos) << ending.err;
}

}  // namespace
}  // namespace tavrelin::test
