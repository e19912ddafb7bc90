// The console's progress line as a terminal receives it: what each state of
// a job draws, when a speed and a time left may appear, and that the line
// fits the terminal's width.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/cli_progress_line.h"

namespace tavrelin::test {
namespace {

using Clock = ProgressLine::Clock;
using std::chrono::milliseconds;

// A pseudo-terminal of `columns` columns: the line writes to its slave side,
// the test reads what arrived from the master side.
class Terminal {
public:
    explicit Terminal(unsigned short columns) {
        winsize size{};
        size.ws_col = columns;
        size.ws_row = 24;
        ok_ = ::openpty(&master_, &slave_, nullptr, nullptr, &size) == 0;
        if (!ok_) return;
        // Raw output, so the bytes arrive as written (no newline mapping).
        termios mode{};
        ::tcgetattr(slave_, &mode);
        ::cfmakeraw(&mode);
        ::tcsetattr(slave_, TCSANOW, &mode);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~Terminal() {
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }
    bool ok() const { return ok_; }
    int fd() const { return slave_; }

    // Everything written since the last call.
    std::string received() {
        std::string text;
        char buffer[512];
        for (ssize_t n; (n = ::read(master_, buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
        return text;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    bool ok_ = false;
};

struct Step {
    int atMs;
    double fraction;
    bool finishing;
    const char* drawn;  // the line's text, or nullptr when nothing is drawn
};

struct Course {
    const char* what;
    std::uint64_t sourceBytes;
    std::vector<Step> steps;
};

TEST(ProgressLine, EachStateOfAJobAsTheTerminalShowsIt) {
    const Course courses[] = {
        {"a large movie: no estimate before 64 MiB are copied, then the copy's own speed",
         1'000'000'000,
         {
             {0, 0, false, "[1/2] clip.mov    0%"},
             {100, 0.01, false, nullptr},  // drawn less than an interval ago
             {300, 0.02, false, "[1/2] clip.mov    2%"},
             // 80 MB in 0.5 s since copying was first seen.
             {600, 0.09, false, "[1/2] clip.mov    9%  160.0 MB/s  0:06 left"},
             {2000, 1, true, "[1/2] clip.mov  finishing…"},
         }},
        {"a small movie: no estimate before a second of copying",
         10'000'000,
         {
             {0, 0.5, false, "[1/2] clip.mov   50%"},
             {900, 0.6, false, "[1/2] clip.mov   60%"},
             {1300, 0.9, false, "[1/2] clip.mov   90%  3.1 MB/s  0:00 left"},
         }},
        {"reading the header takes long: its time does not count as copying",
         1'000'000'000,
         {
             {0, 0, false, "[1/2] clip.mov    0%"},
             {3000, 0, false, "[1/2] clip.mov    0%"},
             {3300, 0.001, false, "[1/2] clip.mov    0%"},
             {4400, 0.3, false, "[1/2] clip.mov   30%  271.8 MB/s  0:03 left"},
         }},
        {"finishing right away: never a speed",
         500'000'000,
         {
             {0, 0.2, false, "[1/2] clip.mov   20%"},
             {300, 0.999, true, "[1/2] clip.mov  finishing…"},
             {600, 1, true, "[1/2] clip.mov  finishing…"},
         }},
    };
    for (const Course& course : courses) {
        SCOPED_TRACE(course.what);
        Terminal terminal(80);
        ASSERT_TRUE(terminal.ok());
        ProgressLine line(terminal.fd());
        const ProgressLine::Job job{1, 2, "clip.mov", course.sourceBytes};
        const Clock::time_point start{};
        for (const Step& step : course.steps) {
            SCOPED_TRACE(step.atMs);
            line.update(job, {step.fraction, step.finishing}, start + milliseconds(step.atMs));
            const std::string expected =
                step.drawn ? std::string("\r").append(step.drawn).append("\x1b[K") : std::string();
            EXPECT_EQ(terminal.received(), expected);
        }
        line.clear();
        EXPECT_EQ(terminal.received(), "\r\x1b[K");
    }
}

TEST(ProgressLine, TheNextJobStartsItsOwnMeasureAndIsDrawnAtOnce) {
    Terminal terminal(80);
    ASSERT_TRUE(terminal.ok());
    ProgressLine line(terminal.fd());
    const Clock::time_point start{};
    line.update({1, 2, "a.mov", 1'000'000'000}, {0.5, false}, start);
    line.update({1, 2, "a.mov", 1'000'000'000}, {0.9, false}, start + milliseconds(1500));
    terminal.received();
    // 100 ms later: a new job is drawn at once, and its speed is not the
    // first job's.
    line.update({2, 2, "b.mov", 1'000'000'000}, {0.1, false}, start + milliseconds(1600));
    EXPECT_EQ(terminal.received(), "\r[2/2] b.mov   10%\x1b[K");
}

TEST(ProgressLine, FitsTheTerminalWithoutWrapping) {
    const std::string name = "a very long name of a movie from a camera card, Ünïcödé included.mov";
    for (const bool finishing : {false, true}) {
        Terminal terminal(40);
        ASSERT_TRUE(terminal.ok());
        ProgressLine line(terminal.fd());
        line.update({3, 12, name, 1'000'000}, {0.5, finishing}, Clock::time_point{});
        const std::string drawn = terminal.received();
        ASSERT_GE(drawn.size(), 4u);
        const std::string text = drawn.substr(1, drawn.size() - 4);
        std::size_t columns = 0;
        for (const unsigned char byte : text) columns += (byte & 0xC0) != 0x80;
        EXPECT_EQ(columns, 39u) << text;
        EXPECT_EQ(text.rfind("[3/12] a very long", 0), 0u) << text;
        EXPECT_NE(text.find("..."), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace tavrelin::test
