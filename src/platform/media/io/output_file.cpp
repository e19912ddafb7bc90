#include "platform/media/io/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "platform/media/io/errno_text.h"

namespace tavrelin::media {
namespace {

Failure outputExists() {
    return {FailureKind::OutputExists, "Something already exists under the output name; nothing was overwritten."};
}

std::string randomSuffix() {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(generator()));
    return text;
}

}  // namespace

OutputFile::OutputFile(int dirFd, int fd, std::string name, std::string tempName)
    : dirFd_(dirFd), fd_(fd), name_(std::move(name)), tempName_(std::move(tempName)) {}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : dirFd_(other.dirFd_), parentFd_(other.parentFd_), folderName_(std::move(other.folderName_)),
      madeFolder_(other.madeFolder_), fd_(other.fd_), name_(std::move(other.name_)),
      tempName_(std::move(other.tempName_)), published_(other.published_) {
    other.dirFd_ = other.parentFd_ = other.fd_ = -1;
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    if (dirFd_ >= 0 && !published_ && !tempName_.empty()) ::unlinkat(dirFd_, tempName_.c_str(), 0);
    if (dirFd_ >= 0) ::close(dirFd_);
    // A folder made for this output alone goes with it, when still empty.
    if (parentFd_ >= 0 && madeFolder_ && !published_) ::unlinkat(parentFd_, folderName_.c_str(), AT_REMOVEDIR);
    if (parentFd_ >= 0) ::close(parentFd_);
    fd_ = dirFd_ = parentFd_ = -1;
}

Result<OutputFile> OutputFile::create(const std::string& folder, const std::string& name, Temporary temporary) {
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) return createIn(dirFd, name, temporary);
    if (errno != ENOENT) return ioFailure(errno);
    // The output folder is still to be made, inside the folder above it
    // (which must exist: a folder above is never made).
    const auto slash = folder.find_last_of('/');
    if (slash == std::string::npos || slash + 1 == folder.size()) return ioFailure(ENOENT);
    const std::string folderName = folder.substr(slash + 1);
    const int parentFd = ::open(slash == 0 ? "/" : folder.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) return ioFailure(errno);
    if (temporary == Temporary::Automatic) {
        const int fd = ::openat(parentFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (fd >= 0) {
            OutputFile output(-1, fd, name, {});
            output.parentFd_ = parentFd;
            output.folderName_ = folderName;
            return output;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            const int error = errno;
            ::close(parentFd);
            return ioFailure(error);
        }
    }
    // A hidden temporary name needs its folder now.
    const bool made = ::mkdirat(parentFd, folderName.c_str(), 0777) == 0;
    int error = made || errno == EEXIST ? 0 : errno;
    const int madeFd = error ? -1 : ::openat(parentFd, folderName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!error && madeFd < 0) error = errno;
    auto output = error ? Result<OutputFile>(ioFailure(error)) : createIn(madeFd, name, Temporary::NamedOnly);
    if (!output) {
        if (made) ::unlinkat(parentFd, folderName.c_str(), AT_REMOVEDIR);
        ::close(parentFd);
        return output;
    }
    output->parentFd_ = parentFd;
    output->folderName_ = folderName;
    output->madeFolder_ = made;
    return output;
}

// Takes `dirFd`, the output folder, and closes it on failure.
Result<OutputFile> OutputFile::createIn(int dirFd, const std::string& name, Temporary temporary) {
    if (temporary == Temporary::Automatic) {
        const int fd = ::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (fd >= 0) return OutputFile(dirFd, fd, name, {});
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
            const int error = errno;
            ::close(dirFd);
            return ioFailure(error);
        }
    }
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string tempName = "." + name + "." + randomSuffix() + ".part";
        if (tempName.size() > 255) tempName = ".tavrelin-" + randomSuffix() + ".part";
        const int fd = ::openat(dirFd, tempName.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
        if (fd >= 0) return OutputFile(dirFd, fd, name, std::move(tempName));
        if (errno != EEXIST) {
            const int error = errno;
            ::close(dirFd);
            return ioFailure(error);
        }
    }
    ::close(dirFd);
    return ioFailure(EEXIST);
}

std::uint64_t OutputFile::blockSizeIn(const std::string& folder) {
    std::string path = folder;
    for (;;) {
        struct stat st {};
        if (::stat(path.empty() ? "/" : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return st.st_blksize > 0 ? std::uint64_t(st.st_blksize) : 4096;
        const auto slash = path.find_last_of('/');
        if (path.empty() || slash == std::string::npos) return 4096;
        path.resize(slash);
    }
}

Result<void> OutputFile::publish() {
    if (auto durable = makeDurable(); !durable) return durable;
    if (auto linked = link(); !linked) return linked;
    flushFolder();
    return {};
}

Result<void> OutputFile::makeDurable() {
    if (::fsync(fd_) != 0) return ioFailure(errno);
    return {};
}

Result<void> OutputFile::openFolder() {
    if (dirFd_ >= 0) return {};
    // A folder that appeared meanwhile is used as it is, as one that was
    // there from the start would be.
    if (::mkdirat(parentFd_, folderName_.c_str(), 0777) == 0) madeFolder_ = true;
    else if (errno != EEXIST) return ioFailure(errno);
    dirFd_ = ::openat(parentFd_, folderName_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd_ < 0) return ioFailure(errno);
    return {};
}

Result<void> OutputFile::link() {
    if (auto folder = openFolder(); !folder) return folder;
    auto linked = linkIntoFolder();
    // A folder made for this output alone does not stay behind empty (nor
    // wait for a later output of the group, which then makes it anew).
    if (!linked && madeFolder_ && ::unlinkat(parentFd_, folderName_.c_str(), AT_REMOVEDIR) == 0) {
        madeFolder_ = false;
        ::close(dirFd_);
        dirFd_ = -1;
    }
    return linked;
}

Result<void> OutputFile::linkIntoFolder() {
    if (tempName_.empty()) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        if (::linkat(AT_FDCWD, self.c_str(), dirFd_, name_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            int error = errno;
            // Without /proc, AT_EMPTY_PATH does the same (it needs privilege).
            if (error == ENOENT && ::linkat(fd_, "", dirFd_, name_.c_str(), AT_EMPTY_PATH) == 0) error = 0;
            else if (error == ENOENT) error = errno;
            if (error == EEXIST) return outputExists();
            if (error != 0) return ioFailure(error);
        }
    } else if (::renameat2(dirFd_, tempName_.c_str(), dirFd_, name_.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) return outputExists();
        if (errno != EINVAL && errno != ENOSYS) return ioFailure(errno);
        // The file system refuses the no-replace flag (NFS, some FUSE):
        // link fails on a taken name just the same.
        if (::linkat(dirFd_, tempName_.c_str(), dirFd_, name_.c_str(), 0) != 0)
            return errno == EEXIST ? outputExists() : ioFailure(errno);
        ::unlinkat(dirFd_, tempName_.c_str(), 0);
    }
    published_ = true;
    return {};
}

// The name is in place; a folder that cannot be flushed does not undo it.
// A folder made for the output is itself a name in the folder above.
void OutputFile::flushFolder() {
    if (dirFd_ >= 0) ::fsync(dirFd_);
    if (madeFolder_) ::fsync(parentFd_);
}

std::pair<std::uint64_t, std::uint64_t> OutputFile::folderIdentity() const {
    struct stat st {};
    if (::fstat(dirFd_, &st) != 0) return {0, 0};
    return {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
}

}  // namespace tavrelin::media
