#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/media/io/append_sink.h"

namespace tavrelin::media {

// A file with no name in a folder (O_TMPFILE), for data that is written once
// and copied into the output: it never appears in the folder and is gone
// when closed, whatever ends the export. Where the file system lacks
// O_TMPFILE, a hidden file is created and removed at once, before anything
// is written to it. Appends go through a fixed buffer.
class ScratchFile final : public AppendSink {
public:
    static Result<ScratchFile> create(const std::string& folder);
    ScratchFile(ScratchFile&& other) noexcept;
    ScratchFile& operator=(ScratchFile&&) = delete;
    ~ScratchFile() override;

    Result<void> append(std::span<const std::uint8_t> bytes) override;
    std::uint64_t size() const override { return written_ + buffer_.size(); }
    // Writes out what is buffered; the fd then holds every byte appended.
    Result<void> flush();
    int fd() const { return fd_; }

private:
    explicit ScratchFile(int fd) : fd_(fd) {}
    int fd_ = -1;
    std::uint64_t written_ = 0;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace tavrelin::media
