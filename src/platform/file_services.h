#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "error.h"
#include "file_url.h"

namespace tavrelin {

// The two dates that travel from a source to its output.
struct FileDates {
    std::optional<timespec> creationDate;
    std::optional<timespec> modificationDate;
};

// What makes a file itself, whatever name reaches it: two paths name the
// same file exactly when their identities are equal.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

// What is at a location, as far as a walk through folders cares.
enum class ItemKind { Folder, Link, Other };

// The file operations the program needs. Errors are values; nothing throws.
class FileServices {
public:
    virtual ~FileServices() = default;

    // Direct entries of a folder, hidden ones (name starting with '.') left
    // out, in the order the file system lists them. nullopt when it cannot be read.
    virtual std::optional<std::vector<FileURL>> contentsOfDirectory(const FileURL& folder) = 0;

    // Makes the folder inside its parent, which must exist: a missing parent is
    // an error, never made, so a folder that vanished (a card pulled, a folder
    // renamed) is not re-created somewhere it does not belong. A folder already
    // there is success. The returned error alone tells failure.
    virtual std::optional<Error> createDirectory(const FileURL& folder) = 0;

    // Checks, making nothing, that the folder can be made and then written in:
    // it is there as a folder that may be written in, or it is not there and
    // its parent is a folder that may be written in. A failure is the error
    // createDirectory would give, sentence and all; a folder that is there
    // but may not be written in (which createDirectory takes as success) has
    // an error of its own.
    virtual std::optional<Error> checkDirectoryCreatable(const FileURL& folder) = 0;

    // True when anything (file, folder, link target) is at the path.
    virtual bool fileExistsAtPath(const std::string& path) = 0;

    // The identity of the file each location names, links followed, in the
    // order given; nullopt where nothing is there (a dangling link included)
    // or it cannot be reached. One call for many: locations of one folder in
    // a row cost one look-up of that folder.
    virtual std::vector<std::optional<FileIdentity>> identitiesOfItems(const std::vector<const FileURL*>& items) = 0;

    // What is at the location; nullopt where nothing is there or it cannot
    // be reached. With `followLinks` a link answers for its target (a
    // dangling one is nothing); without, a link is an ItemKind::Link.
    virtual std::optional<ItemKind> kindOfItem(const FileURL& item, bool followLinks) = 0;

    // Why what is at the location, links followed, cannot be taken in:
    // nothing is there, a folder on the way may not be searched, a file may
    // not be opened for reading, a folder may not be listed. nullopt when it
    // can, and for anything that is neither file nor folder (a pipe, a
    // device), which is not opened here. The error's code is the errno value
    // and its description the system's own text for it (strerror), as
    // console tools print it.
    virtual std::optional<Error> accessErrorOfItem(const FileURL& item) = 0;

    // The size in bytes of what is at the location, links followed; nullopt
    // where nothing can be read.
    virtual std::optional<std::uint64_t> sizeOfItem(const FileURL& item) = 0;

    // Removes a file or an empty folder; false when that did not happen.
    virtual bool removeItem(const FileURL& item) = 0;

    // Removes the folder only while it is empty, never anything else at its
    // path (a file, a link); false when that did not happen.
    virtual bool removeEmptyDirectory(const FileURL& folder) = 0;

    // The item's creation (birth) and modification dates; nullopt when the
    // item cannot be read. A date the file system does not keep is absent.
    virtual std::optional<FileDates> attributesOfItemAtPath(const std::string& path) = 0;

    // Sets the dates present in `dates`. A creation date the file system
    // cannot set is skipped without counting as a failure.
    virtual bool setAttributes(const FileDates& dates, const std::string& path) = 0;

    // Starts reading a regular file of at most `maxBytes` into the cache in
    // the background, for a conversion that will read it soon, and gives its
    // size; does nothing for anything else, and gives 0. Only a hint:
    // nothing waits for it, nothing fails.
    virtual std::uint64_t prefetch(const FileURL&, std::uint64_t /*maxBytes*/) { return 0; }
};

// The real implementation, shared by the whole process.
FileServices& defaultFileManager();

}  // namespace tavrelin

template <>
struct std::hash<tavrelin::FileIdentity> {
    std::size_t operator()(const tavrelin::FileIdentity& identity) const noexcept {
        return std::hash<std::uint64_t>{}(identity.inode * 0x9e3779b97f4a7c15ULL ^ identity.device);
    }
};
