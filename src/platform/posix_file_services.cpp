#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>

#include "file_services.h"

namespace tavrelin {
namespace {

std::string quoted(const std::string& name) { return "\xE2\x80\x9C" + name + "\xE2\x80\x9D"; }

// strerror's text, starting in lower case, to follow a colon.
std::string reasonFor(int err) {
    std::string reason = std::strerror(err);
    if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    return reason;
}

// The errno value with the system's own text for it.
Error systemError(int err) { return Error{POSIXErrorDomain, err, std::strerror(err)}; }

Error cannotCreate(const FileURL& folder, int err, const std::string& reason) {
    return Error{POSIXErrorDomain, err,
                 "The folder " + quoted(folder.lastPathComponent()) + " could not be created: " + reason + "."};
}

Error folderError(const FileURL& folder, int err) { return cannotCreate(folder, err, reasonFor(err)); }

// Something that is not a folder has the folder's name.
Error fileInTheWay(const FileURL& folder) {
    return cannotCreate(folder, EEXIST, "a file with that name is in the way");
}

// The folder that should hold it is a file now.
Error fileInTheWayOfParent(const FileURL& folder) {
    return cannotCreate(folder, ENOTDIR,
                        "a file named " + quoted(folder.URLByDeletingLastPathComponent().lastPathComponent()) +
                            " is in the way");
}

Error parentGone(const FileURL& folder, int err) {
    return Error{POSIXErrorDomain, err,
                 "The folder " + quoted(folder.URLByDeletingLastPathComponent().lastPathComponent()) +
                     " no longer exists."};
}

// What mkdir's ENOENT or ENOTDIR means: the parent has gone, or a file has
// taken its place.
Error parentMissing(const FileURL& folder, int err) {
    struct stat st{};
    const std::string parent = folder.URLByDeletingLastPathComponent().path();
    if (::stat(parent.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return fileInTheWayOfParent(folder);
    return parentGone(folder, err);
}

// Whether entries may be made in the folder at `path`, by our effective
// user; the errno value when not.
int writableFolderError(const std::string& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

std::optional<FileIdentity> identityAt(int folder, const char* name) {
    struct stat st{};
    if (::fstatat(folder, name, &st, 0) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Identities of items[begin, end). The folder of the previous item stays
// open while the items stay in it: each item then costs a look-up of its name
// alone, and a folder that is not there costs one failed open for all of them.
void identitiesOfRun(const std::vector<const FileURL*>& items, std::size_t begin, std::size_t end,
                     std::vector<std::optional<FileIdentity>>& identities) {
    std::string folderText;
    int folder = -1;
    bool folderTried = false;
    for (std::size_t i = begin; i < end; ++i) {
        const std::string& text = items[i]->absoluteString();
        const auto slash = text.rfind('/');
        if (slash == std::string::npos || slash + 1 == text.size()) {
            identities[i] = identityAt(AT_FDCWD, items[i]->path().c_str());
            continue;
        }
        const std::string_view folderPart(text.data(), slash + 1);
        if (!folderTried || folderPart != folderText) {
            if (folder >= 0) ::close(folder);
            folderText.assign(folderPart);
            folder = ::open(folderText.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            folderTried = true;
        }
        if (folder >= 0) identities[i] = identityAt(folder, text.c_str() + slash + 1);
    }
    if (folder >= 0) ::close(folder);
}

bool isDirectory(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class PosixFileServices final : public FileServices {
public:
    std::optional<std::vector<FileURL>> contentsOfDirectory(const FileURL& folder) override {
        DIR* dir = ::opendir(folder.path().c_str());
        if (!dir) return std::nullopt;
        std::vector<FileURL> entries;
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.') continue;  // hidden, and "." / ".."
            entries.push_back(folder.URLByAppendingPathComponent(entry->d_name));
        }
        ::closedir(dir);
        return entries;
    }

    std::optional<Error> createDirectory(const FileURL& folder) override {
        const std::string target = folder.path();
        if (::mkdir(target.c_str(), 0777) == 0) return std::nullopt;
        const int err = errno;
        if (err == EEXIST) {
            if (isDirectory(target)) return std::nullopt;
            return fileInTheWay(folder);
        }
        if (err == ENOENT || err == ENOTDIR) return parentMissing(folder, err);
        return folderError(folder, err);
    }

    // Asks what mkdir would find, in the order it finds it: the name taken,
    // else the parent missing or a file, else the parent not writable.
    std::optional<Error> checkDirectoryCreatable(const FileURL& folder) override {
        const std::string target = folder.path();
        struct stat st{};
        if (::lstat(target.c_str(), &st) == 0) {
            // A link to a folder counts as the folder, as for createDirectory.
            if (!isDirectory(target)) return fileInTheWay(folder);
            const int err = writableFolderError(target);
            if (err == 0) return std::nullopt;
            return Error{POSIXErrorDomain, err,
                         "The folder " + quoted(folder.lastPathComponent()) + " cannot be written in: " +
                             reasonFor(err) + "."};
        }
        const int err = errno;
        if (err != ENOENT && err != ENOTDIR) return folderError(folder, err);
        const std::string parent = folder.URLByDeletingLastPathComponent().path();
        if (::stat(parent.c_str(), &st) != 0) return parentGone(folder, errno);
        if (!S_ISDIR(st.st_mode)) return fileInTheWayOfParent(folder);
        if (const int parentErr = writableFolderError(parent)) return folderError(folder, parentErr);
        return std::nullopt;
    }

    bool fileExistsAtPath(const std::string& path) override {
        struct stat st{};
        return ::stat(path.c_str(), &st) == 0;
    }

    std::vector<std::optional<FileIdentity>> identitiesOfItems(const std::vector<const FileURL*>& items) override {
        std::vector<std::optional<FileIdentity>> identities(items.size());
        // A large drop is looked up by a few threads at once, each over a run
        // of its own; they only read the file system and are joined here.
        constexpr std::size_t ItemsPerThread = 8192;
        const std::size_t threads =
            std::min<std::size_t>({4, std::max(1u, std::thread::hardware_concurrency()), 1 + items.size() / ItemsPerThread});
        if (threads <= 1) {
            identitiesOfRun(items, 0, items.size(), identities);
            return identities;
        }
        std::vector<std::thread> helpers;
        helpers.reserve(threads - 1);
        const std::size_t share = (items.size() + threads - 1) / threads;
        // Runs [0, share) and [startedUpTo * share, end) are this thread's.
        // A thread that cannot be started (a process limit reached) leaves
        // its run and the later ones here: nothing throws out of this call.
        std::size_t startedUpTo = 1;
        for (; startedUpTo < threads; ++startedUpTo) {
            const std::size_t t = startedUpTo;
            try {
                helpers.emplace_back([&, t] {
                    identitiesOfRun(items, t * share, std::min(items.size(), (t + 1) * share), identities);
                });
            } catch (const std::system_error&) {
                break;
            }
        }
        identitiesOfRun(items, 0, share, identities);
        if (startedUpTo < threads)
            identitiesOfRun(items, std::min(items.size(), startedUpTo * share), items.size(), identities);
        for (auto& helper : helpers) helper.join();
        return identities;
    }

    std::optional<ItemKind> kindOfItem(const FileURL& item, bool followLinks) override {
        struct stat st{};
        const std::string p = item.path();
        if ((followLinks ? ::stat(p.c_str(), &st) : ::lstat(p.c_str(), &st)) != 0) return std::nullopt;
        if (S_ISDIR(st.st_mode)) return ItemKind::Folder;
        return S_ISLNK(st.st_mode) ? ItemKind::Link : ItemKind::Other;
    }

    std::optional<Error> accessErrorOfItem(const FileURL& item) override {
        const std::string p = item.path();
        struct stat st{};
        if (::stat(p.c_str(), &st) != 0) return systemError(errno);
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return std::nullopt;
        // Opening is the one test that every kind of permission (modes, ACLs,
        // security modules) answers; it reads nothing.
        const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) return systemError(errno);
        ::close(fd);
        return std::nullopt;
    }

    std::optional<std::uint64_t> sizeOfItem(const FileURL& item) override {
        struct stat st{};
        if (::stat(item.path().c_str(), &st) != 0) return std::nullopt;
        return static_cast<std::uint64_t>(st.st_size);
    }

    bool removeItem(const FileURL& item) override {
        const std::string p = item.path();
        if (::unlink(p.c_str()) == 0) return true;
        return errno == EISDIR || errno == EPERM ? ::rmdir(p.c_str()) == 0 : false;
    }

    bool removeEmptyDirectory(const FileURL& folder) override { return ::rmdir(folder.path().c_str()) == 0; }

    std::uint64_t prefetch(const FileURL& item, std::uint64_t maxBytes) override {
        // Looked at before it is opened: opening a device or a FIFO may do
        // something of its own.
        struct stat st{};
        const std::string path = item.path();
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || std::uint64_t(st.st_size) > maxBytes) return 0;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) return 0;
        std::uint64_t asked = 0;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED) == 0)
            asked = std::uint64_t(st.st_size);
        ::close(fd);
        return asked;
    }

    std::optional<FileDates> attributesOfItemAtPath(const std::string& path) override {
        struct statx stx{};
        if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &stx) != 0) return std::nullopt;
        FileDates dates;
        if (stx.stx_mask & STATX_BTIME)
            dates.creationDate = timespec{static_cast<time_t>(stx.stx_btime.tv_sec), stx.stx_btime.tv_nsec};
        if (stx.stx_mask & STATX_MTIME)
            dates.modificationDate = timespec{static_cast<time_t>(stx.stx_mtime.tv_sec), stx.stx_mtime.tv_nsec};
        return dates;
    }

    bool setAttributes(const FileDates& dates, const std::string& path) override {
        // Linux offers no call that sets a birth time; the creation date is
        // skipped, as a file system that cannot keep it would skip it.
        if (!dates.modificationDate) return fileExistsAtPath(path);
        const timespec times[2] = {{0, UTIME_OMIT}, *dates.modificationDate};
        return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
    }
};

}  // namespace

FileServices& defaultFileManager() {
    static PosixFileServices services;
    return services;
}

}  // namespace tavrelin
