/*
 * Implements the three byte sources. The memory source copies from its span, and the file source
 * loops pread over short reads and EINTR. The paged source serves small reads from a two-page
 * window that it refills on a miss. Each checks the range against its size first, so a read past
 * the end fails as unreadable rather than returning fewer bytes.
 */
#include "platform/media/io/byte_source.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/media/io/errno_text.h"

namespace tavrelin::media {

namespace {
Failure pastEnd() { return unreadable("a read passes the end of the file"); }
}  // namespace

Result<void> MemoryByteSource::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
    // Checking offset first, then out.size() against size - offset, avoids the wrap that offset +
    // out.size() could overflow into.
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return pastEnd();
    if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
    return {};
}

FileByteSource::FileByteSource(int fd) : fd_(fd) {
    struct stat st {};
    // A failed fstat, or an empty file, leaves the size 0, so every non-empty read fails as past
    // the end.
    if (::fstat(fd, &st) == 0 && st.st_size > 0) size_ = std::uint64_t(st.st_size);
}

Result<void> FileByteSource::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
    if (offset > size_ || out.size() > size_ - offset) return pastEnd();
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return ioFailure(errno);
        }
        // Zero bytes means the file ended before the size taken at construction, so the read is
        // reported as past the end.
        if (n == 0) return pastEnd();
        done += std::size_t(n);
    }
    return {};
}

Result<void> PagedByteSource::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
    const std::uint64_t size = inner_.size();
    // Reads larger than a page, or out of range, go straight to the inner source, which reports
    // its own failure.
    if (out.size() > PageSize || offset > size || out.size() > size - offset) return inner_.read(offset, out);
    if (offset < windowBegin_ || offset - windowBegin_ + out.size() > windowSize_) {
        // The window starts at the page boundary below offset and holds up to two pages, cut at
        // the end. For example, offset 5000 with 100 bytes gives begin 4096; 904 + 100 fits in
        // 8192.
        const std::uint64_t begin = offset - offset % PageSize;
        const auto length = std::size_t(std::min<std::uint64_t>(window_.size(), size - begin));
        // Clearing the size before the refill means a failed read leaves no stale window behind.
        windowSize_ = 0;
        if (auto read = inner_.read(begin, std::span(window_).first(length)); !read) return read;
        windowBegin_ = begin;
        windowSize_ = length;
    }
    if (!out.empty()) std::memcpy(out.data(), window_.data() + (offset - windowBegin_), out.size());
    return {};
}

}  // namespace tavrelin::media
