#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tavrelin {

// The running job's line on a terminal: "[2/5] name.mov  37%  120.4 MB/s  0:42 left",
// redrawn in place (carriage return, erase to end of line) and cleared before
// anything else is printed.
class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;
    // How often the line is redrawn at most.
    static constexpr std::chrono::milliseconds Interval{250};

    explicit ProgressLine(int fd) : fd_(fd) {}

    struct Job {
        std::size_t number = 0;  // from 1
        std::size_t total = 0;
        std::string name;
        std::uint64_t sourceBytes = 0;
        Clock::time_point started;
    };
    // Draws the line for `job` at `fraction` done, unless it was drawn less
    // than an interval ago for the same job.
    void update(const Job& job, double fraction, Clock::time_point now);
    void clear();

    // The text of the line, fitted to `columns`.
    static std::string text(const Job& job, double fraction, Clock::duration elapsed, std::size_t columns);

private:
    std::size_t columns() const;
    void write(const std::string& bytes);

    int fd_;
    bool shown_ = false;
    std::size_t drawnJob_ = 0;
    Clock::time_point drawnAt_;
};

}  // namespace tavrelin
