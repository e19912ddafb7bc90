#include "app/cli_progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace tavrelin {
namespace {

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
    if (width < 4) return {};
    std::size_t cut = width - 3;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut) + "...";
}

}  // namespace

std::string ProgressLine::text(const Job& job, double fraction, Clock::duration elapsed, std::size_t columns) {
    fraction = std::clamp(fraction, 0.0, 1.0);
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const double done = fraction * static_cast<double>(job.sourceBytes);
    std::string rate = "--", left = "--:--";
    if (fraction > 0 && seconds > 0) {
        rate = rateText(done / seconds);
        left = durationText(seconds * (1 - fraction) / fraction);
    }
    char head[48];
    std::snprintf(head, sizeof head, "[%zu/%zu] ", job.number, job.total);
    char tail[96];
    std::snprintf(tail, sizeof tail, "  %3d%%  %s  %s left", static_cast<int>(fraction * 100), rate.c_str(),
                  left.c_str());
    // One column stays free so the terminal never wraps the line.
    const std::size_t fixed = std::string(head).size() + std::string(tail).size() + 1;
    const std::size_t room = columns > fixed ? columns - fixed : 0;
    return head + fitted(job.name, room) + tail;
}

void ProgressLine::update(const Job& job, double fraction, Clock::time_point now) {
    if (shown_ && drawnJob_ == job.number && now - drawnAt_ < Interval) return;
    write("\r" + text(job, fraction, now - job.started, columns()) + "\x1b[K");
    shown_ = true;
    drawnJob_ = job.number;
    drawnAt_ = now;
}

void ProgressLine::clear() {
    if (!shown_) return;
    write("\r\x1b[K");
    shown_ = false;
}

std::size_t ProgressLine::columns() const {
    winsize size{};
    if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

void ProgressLine::write(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += std::size_t(n);
    }
}

}  // namespace tavrelin
