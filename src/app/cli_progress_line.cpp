/*
 * Builds the running job's one-line terminal progress display, redraws it in place and erases it
 * on request. update first asks readingFor to turn the raw sample into a Reading. readingFor
 * measures speed from the first copying sample of each job. At most once per Interval for the same
 * job, update then formats the Reading with text and writes it with a leading carriage return and
 * a trailing erase-to-end-of-line sequence. text is static and depends on nothing but its
 * arguments, and columns asks the descriptor for the width on every draw. shown_ lets clear erase
 * only a line that was drawn.
 */
#include "app/cli_progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "app/cli_texts.h"

namespace tavrelin {
namespace {

// Divides by 1000 until the value is below 1000 or the largest unit is reached, then prints one
// decimal: 120400000 gives 120.4 MB/s after two divisions, and 5e12 stops at GB/s as 5000.0 GB/s.
std::string rateText(double bytesPerSecond) {
    static constexpr const char* Units[] = {"B/s", "kB/s", "MB/s", "GB/s"};
    std::size_t unit = 0;
    while (bytesPerSecond >= 1000 && unit + 1 < std::size(Units)) {
        bytesPerSecond /= 1000;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", bytesPerSecond, Units[unit]);
    return text;
}

std::string durationText(double seconds) {
    // Rounds to the nearest whole second, then prints M:SS below an hour and H:MM:SS from an hour
    // on: 42.6 s gives 0:43, and 3725 s gives 1:02:05.
    const long total = static_cast<long>(seconds + 0.5);
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

// Cuts `name` to at most `width` bytes without splitting a UTF-8 sequence,
// marking the cut with "...".
std::string fitted(const std::string& name, std::size_t width) {
    if (name.size() <= width) return name;
    // With fewer than four bytes of room, not one byte of the name fits beside the three dots, so
    // the name is left out entirely.
    if (width < 4) return {};
    std::size_t cut = width - 3;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut) + "...";
}

// Terminal columns a text takes: one per character (UTF-8 continuation
// bytes take none).
std::size_t columnsOf(const std::string& text) {
    std::size_t columns = 0;
    for (const unsigned char byte : text) columns += (byte & 0xC0) != 0x80;
    return columns;
}

}  // namespace

std::string ProgressLine::text(const Job& job, const Reading& reading, std::size_t columns) {
    char head[48];
    std::snprintf(head, sizeof head, "[%zu/%zu] ", job.number, job.total);
    std::string tail;
    if (reading.finishing) {
        tail = std::string("  ") + cli_texts::ProgressFinishing;
    } else {
        // Clamped so that a sample slightly outside 0…1 never shows a negative percentage or more
        // than 100%.
        const double fraction = std::clamp(reading.fraction, 0.0, 1.0);
        char percent[16];
        // The cast truncates, so 0.999 shows 99% and 100% appears only at a fraction of exactly 1.
        std::snprintf(percent, sizeof percent, "  %3d%%", static_cast<int>(fraction * 100));
        tail = percent;
        if (reading.bytesPerSecond && *reading.bytesPerSecond > 0) {
            // The remaining share of the source divided by the speed: with fraction 0.37, 1e10
            // source bytes and 1.204e8 B/s, this gives 0.63 * 1e10 / 1.204e8 ≈ 52.3 s, which
            // prints as 0:52.
            const double left = (1 - fraction) * static_cast<double>(job.sourceBytes) / *reading.bytesPerSecond;
            tail += "  " + rateText(*reading.bytesPerSecond) + "  " + durationText(left) + " left";
        }
    }
    // One column stays free so the terminal never wraps the line.
    const std::size_t fixed = columnsOf(head) + columnsOf(tail) + 1;
    // For 80 columns, head "[2/5] " (6 columns) and tail "  37%  120.4 MB/s  0:42 left" (28
    // columns), fixed is 35 and the name gets 45. A terminal too narrow for head and tail leaves
    // the name zero room.
    const std::size_t room = columns > fixed ? columns - fixed : 0;
    return head + fitted(job.name, room) + tail;
}

ProgressLine::Reading ProgressLine::readingFor(const Job& job, const Sample& sample, Clock::time_point now) {
    Reading reading{sample.fraction, sample.finishing, std::nullopt};
    // A new job number forgets the previous job's start, so its speed is never mixed with this
    // one's.
    if (measuredJob_ != job.number) {
        measuredJob_ = job.number;
        copyStart_.reset();
    }
    // No start is recorded while nothing is copied yet, so time spent before copying begins is
    // left out of the speed.
    if (sample.finishing || sample.fraction <= 0) return reading;
    if (!copyStart_) {
        // The fraction already copied at this first sample is kept too, so only bytes copied after
        // it count against the elapsed time.
        copyStart_.emplace(now, sample.fraction);
        return reading;
    }
    const auto [startedAt, startFraction] = *copyStart_;
    const double seconds = std::chrono::duration<double>(now - startedAt).count();
    const double copied = (sample.fraction - startFraction) * static_cast<double>(job.sourceBytes);
    // The estimate appears once either EstimateAfterTime has passed or EstimateAfterBytes have
    // been copied; seconds > 0 keeps the division finite.
    if (copied > 0 && (now - startedAt >= EstimateAfterTime || copied >= double(EstimateAfterBytes)) && seconds > 0)
        reading.bytesPerSecond = copied / seconds;
    return reading;
}

void ProgressLine::update(const Job& job, const Sample& sample, Clock::time_point now) {
    const Reading reading = readingFor(job, sample, now);
    // readingFor runs before this early return, so every sample feeds the speed even when nothing
    // is drawn. A change of job draws at once.
    if (shown_ && drawnJob_ == job.number && now - drawnAt_ < Interval) return;
    // Appended in order: prepending "\r" to the text would move it in place.
    std::string line = "\r";
    line += text(job, reading, columns());
    // Erases whatever a longer previous line left to the right of the new text.
    line += "\x1b[K";
    write(line);
    shown_ = true;
    drawnJob_ = job.number;
    drawnAt_ = now;
}

void ProgressLine::clear() {
    // Writes nothing when no line is on screen.
    if (!shown_) return;
    write("\r\x1b[K");
    // The next update then draws at once, because its throttle requires shown_.
    shown_ = false;
}

std::size_t ProgressLine::columns() const {
    winsize size{};
    // The ioctl fails when the descriptor is not a terminal (with --progress and a redirected
    // standard error, say), and some terminals report width 0; both fall back to 80 columns.
    if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

void ProgressLine::write(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        // A write interrupted before it moved any bytes is simply retried.
        if (n < 0 && errno == EINTR) continue;
        // Any other failure, or a write that moves nothing, ends the attempt without telling the
        // caller; a partial line may stay on screen.
        if (n <= 0) return;
        done += std::size_t(n);
    }
}

}  // namespace tavrelin
