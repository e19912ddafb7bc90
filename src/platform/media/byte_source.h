#pragma once

#include <cstdint>
#include <span>

#include "platform/media/result.h"

namespace tavrelin::media {

// Random-access bytes the box reader reads from: an open file (through pread,
// so files larger than 4 GiB and media data never pass through memory) or a
// buffer (for fuzzing and unit tests).
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Fills `out` from `offset`. Fails (MediaErrorIO, or MediaErrorUnreadable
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

}  // namespace tavrelin::media
