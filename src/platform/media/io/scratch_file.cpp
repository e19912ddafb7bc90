/*
 * Makes an unnamed read-write file for scratch data and appends to it. The file is an O_TMPFILE in
 * the folder, or in the nearest existing folder above it, or else a randomly named file that is
 * opened exclusively and unlinked at once. Appended bytes collect in a 1 MiB buffer and reach the
 * file at offset `written_` only when `flush` writes them.
 */
#include "platform/media/io/scratch_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "platform/media/io/errno_text.h"

namespace tavrelin::media {
namespace {

constexpr std::size_t BufferSize = 1u << 20;

}  // namespace

Result<ScratchFile> ScratchFile::create(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return ScratchFile(fd);
    if (errno == ENOENT) {
        // The output folder is made only when its first output is named;
        // until then the folder above it holds the scratch (the same file
        // system).
        struct stat st {};
        const auto slash = folder.find_last_of('/');
        // Each call climbs one level, and only when the path has a slash that is not its last
        // character and `stat` confirms the folder is missing. For example, "/a/b" retries in
        // "/a", and "/b" retries in "/".
        if (slash != std::string::npos && slash + 1 < folder.size() && ::stat(folder.c_str(), &st) != 0 &&
            errno == ENOENT)
            return create(slash == 0 ? "/" : folder.substr(0, slash));
        // `stat` may have changed errno, so ENOENT is set again for the check below.
        errno = ENOENT;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) return ioFailure(errno);
    std::mt19937_64 generator{std::random_device{}()};
    for (int attempt = 0; attempt < 16; ++attempt) {
        char name[40];
        std::snprintf(name, sizeof name, "/.tavrelin-%016llx.scratch", static_cast<unsigned long long>(generator()));
        const std::string path = folder + name;
        // O_EXCL turns a name collision into EEXIST, which is retried with a fresh random name, up
        // to 16 times.
        fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::unlink(path.c_str());
            return ScratchFile(fd);
        }
        if (errno != EEXIST) return ioFailure(errno);
    }
    return ioFailure(EEXIST);
}

ScratchFile::ScratchFile(ScratchFile&& other) noexcept
    : fd_(other.fd_), written_(other.written_), buffer_(std::move(other.buffer_)) {
    other.fd_ = -1;
}

ScratchFile::~ScratchFile() {
    if (fd_ >= 0) ::close(fd_);
}

Result<void> ScratchFile::append(std::span<const std::uint8_t> bytes) {
    if (buffer_.capacity() < BufferSize) buffer_.reserve(BufferSize);
    if (buffer_.size() + bytes.size() > BufferSize)
        if (auto flushed = flush(); !flushed) return flushed;
    // A chunk of at least BufferSize goes to the file at once, after the buffer's earlier bytes,
    // so the order of appends is kept.
    if (bytes.size() >= BufferSize) {
        buffer_.assign(bytes.begin(), bytes.end());
        return flush();
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return {};
}

Result<void> ScratchFile::flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t n = ::pwrite(fd_, buffer_.data() + done, buffer_.size() - done, off_t(written_ + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return ioFailure(errno);
        }
        done += std::size_t(n);
    }
    // `written_` advances only after the whole buffer is written. After a failed `pwrite`, the
    // buffer and the offset are both unchanged.
    written_ += done;
    buffer_.clear();
    return {};
}

}  // namespace tavrelin::media
