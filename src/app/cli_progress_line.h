#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace tavrelin {

// The running job's line on a terminal, redrawn in place (carriage return,
// erase to end of line) and cleared before anything else is printed:
//   "[2/5] name.mov   37%  120.4 MB/s  0:42 left"  while data is copied
//   "[2/5] name.mov   37%"                         until an estimate is fair
//   "[2/5] name.mov  finishing…"                   while the output is flushed
// The speed is the copy's own, measured from when copying was first seen,
// so the time spent reading the source's header does not pull it down.
class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;
    // How often the line is redrawn at most.
    static constexpr std::chrono::milliseconds Interval{250};
    // No speed or time left is shown before this much copying: earlier
    // figures swing wildly.
    static constexpr std::chrono::seconds EstimateAfterTime{1};
    static constexpr std::uint64_t EstimateAfterBytes = std::uint64_t(64) << 20;

    explicit ProgressLine(int fd) : fd_(fd) {}

    struct Job {
        std::size_t number = 0;  // from 1
        std::size_t total = 0;
        std::string name;
        std::uint64_t sourceBytes = 0;
    };
    // What the running export says of itself.
    struct Sample {
        double fraction = 0;     // of the data copied, 0…1
        bool finishing = false;  // everything is written; the output is flushed and published
    };
    // Draws the line for `job`, unless it was drawn less than an interval ago
    // for the same job; every sample counts towards the speed all the same.
    void update(const Job& job, const Sample& sample, Clock::time_point now);
    void clear();

    // What the line shows.
    struct Reading {
        double fraction = 0;
        bool finishing = false;
        std::optional<double> bytesPerSecond;  // once an estimate is fair
    };
    // The text of the line, fitted to `columns`.
    static std::string text(const Job& job, const Reading& reading, std::size_t columns);

private:
    Reading readingFor(const Job& job, const Sample& sample, Clock::time_point now);
    std::size_t columns() const;
    void write(const std::string& bytes);

    int fd_;
    bool shown_ = false;
    std::size_t drawnJob_ = 0;
    Clock::time_point drawnAt_;
    // The first sample of the job's copy, which the speed is measured from.
    std::size_t measuredJob_ = 0;
    std::optional<std::pair<Clock::time_point, double>> copyStart_;
};

}  // namespace tavrelin
