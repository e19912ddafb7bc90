#pragma once

#include <cstdint>
#include <span>

#include "platform/media/io/result.h"

namespace tavrelin::media {

// Bytes produced on the way (encoded audio) kept in order until the output
// is written: in a scratch file, or only counted when nothing is to be
// written (a check of what an export would do).
class AppendSink {
public:
    virtual ~AppendSink() = default;
    virtual Result<void> append(std::span<const std::uint8_t> bytes) = 0;
    // Bytes appended so far.
    virtual std::uint64_t size() const = 0;
};

class CountingSink final : public AppendSink {
public:
    Result<void> append(std::span<const std::uint8_t> bytes) override {
        size_ += bytes.size();
        return {};
    }
    std::uint64_t size() const override { return size_; }

private:
    std::uint64_t size_ = 0;
};

}  // namespace tavrelin::media
