#pragma once

#include <string>

#include "platform/media/io/result.h"

namespace tavrelin::media {

// Opens a source movie read-only. A FIFO, device or folder is refused without
// blocking (opened non-blocking, checked to be a regular file). The fd is
// closed with the object.
class SourceFile {
public:
    static Result<SourceFile> open(const std::string& path);
    SourceFile(SourceFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    SourceFile& operator=(SourceFile&&) = delete;
    ~SourceFile();
    int fd() const { return fd_; }

private:
    explicit SourceFile(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace tavrelin::media
