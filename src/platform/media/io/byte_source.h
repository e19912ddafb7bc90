#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/media/io/result.h"

namespace tavrelin::media {

// Random-access bytes the box reader reads from: an open file (through pread,
// so files larger than 4 GiB and media data never pass through memory) or a
// buffer (for fuzzing and unit tests).
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Fills `out` from `offset`. Fails (FailureKind::IO, or FailureKind::Unreadable
    // when the range passes the end) rather than returning fewer bytes.
    virtual Result<void> read(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
};

class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    Result<void> read(std::uint64_t offset, std::span<std::uint8_t> out) const override;

private:
    std::span<const std::uint8_t> bytes_;
};

// Reads an fd it does not own. The size is taken once, when made.
class FileByteSource final : public ByteSource {
public:
    explicit FileByteSource(int fd);
    std::uint64_t size() const override { return size_; }
    Result<void> read(std::uint64_t offset, std::span<std::uint8_t> out) const override;
    int fd() const { return fd_; }

private:
    int fd_;
    std::uint64_t size_ = 0;
};

// Small reads of another source served from the page around them, read
// whole: a walk over thousands of small boxes (the fragments of a movie, one
// `moof` after another) then costs one read per page rather than one per
// box header, and no more bytes come from the disk than a page-sized read
// would fetch anyway. Reads larger than a page pass straight through. Not
// safe to share between threads.
class PagedByteSource final : public ByteSource {
public:
    static constexpr std::size_t PageSize = 4096;

    explicit PagedByteSource(const ByteSource& inner) : inner_(inner) {}
    std::uint64_t size() const override { return inner_.size(); }
    Result<void> read(std::uint64_t offset, std::span<std::uint8_t> out) const override;

private:
    const ByteSource& inner_;
    // Two pages: a read of up to one page fits whatever its alignment.
    mutable std::array<std::uint8_t, 2 * PageSize> window_{};
    mutable std::uint64_t windowBegin_ = 0;
    mutable std::size_t windowSize_ = 0;
};

}  // namespace tavrelin::media
