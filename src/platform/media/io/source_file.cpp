#include "platform/media/io/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/media/io/errno_text.h"

namespace tavrelin::media {

Result<SourceFile> SourceFile::open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    // The bare system text ("No such file or directory") would not say which
    // file; the output has its own messages.
    if (fd < 0) return Failure{FailureKind::IO, "The source file could not be opened (" + errnoText(errno) + ")."};
    SourceFile file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return ioFailure(errno);
    if (!S_ISREG(st.st_mode)) return unreadable("it is not a regular file");
    return file;
}

SourceFile::~SourceFile() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace tavrelin::media
