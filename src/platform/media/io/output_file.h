#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/media/io/result.h"

namespace tavrelin::media {

// A file written in the output folder that appears under its name only when
// published, and never over anything already there. It starts as an unnamed
// O_TMPFILE linked into place with linkat; where the file system lacks
// O_TMPFILE, as a hidden temporary name moved with renameat2(RENAME_NOREPLACE)
// (or link + unlink where that flag is refused). Destroying an unpublished
// OutputFile removes every trace of it.
//
// An output folder that does not exist yet is made (only it, never a folder
// above it) right before the output is linked into it: until then the
// unnamed file waits in the folder above, on the same file system, so a
// process killed while converting leaves no empty folder behind. A hidden
// temporary name needs its folder from the start.
class OutputFile {
public:
    enum class Temporary { Automatic, NamedOnly };

    static Result<OutputFile> create(const std::string& folder, const std::string& name,
                                     Temporary temporary = Temporary::Automatic);
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;
    ~OutputFile();

    // The file system's preferred block size for a file made in `folder`, or
    // in the nearest folder above it that exists (a dry run asks before the
    // output folder is made; it lies on the same file system).
    static std::uint64_t blockSizeIn(const std::string& folder);

    int fd() const { return fd_; }
    bool unnamed() const { return tempName_.empty(); }

    // fsync, then link under the name (FailureKind::OutputExists when taken),
    // then fsync the folder.
    Result<void> publish();
    // The three steps of `publish`, for publishing several files with one
    // folder flush: the data made durable, the name given (only after
    // that, the folder made first where it is missing), the folder flushed
    // (and the one above it, when the folder was made here).
    Result<void> makeDurable();
    Result<void> link();
    void flushFolder();
    // The output folder's device and inode, to flush each folder once; known
    // once linked.
    std::pair<std::uint64_t, std::uint64_t> folderIdentity() const;

private:
    OutputFile(int dirFd, int fd, std::string name, std::string tempName);
    static Result<OutputFile> createIn(int dirFd, const std::string& name, Temporary temporary);
    void discard();
    // The output folder, made now when it is still to be made.
    Result<void> openFolder();
    Result<void> linkIntoFolder();

    int dirFd_ = -1;     // the output folder; -1 while it is still to be made
    int parentFd_ = -1;  // the folder above it, while it is to be made or once made here
    std::string folderName_;  // the output folder's name in parentFd_
    bool madeFolder_ = false;
    int fd_ = -1;
    std::string name_;
    std::string tempName_;  // empty for an unnamed file
    bool published_ = false;
};

}  // namespace tavrelin::media
