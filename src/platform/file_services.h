#pragma once

#include <ctime>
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

    // True when anything (file, folder, link target) is at the path.
    virtual bool fileExistsAtPath(const std::string& path) = 0;

    // Removes a file or an empty folder; false when that did not happen.
    virtual bool removeItem(const FileURL& item) = 0;

    // The item's creation (birth) and modification dates; nullopt when the
    // item cannot be read. A date the file system does not keep is absent.
    virtual std::optional<FileDates> attributesOfItemAtPath(const std::string& path) = 0;

    // Sets the dates present in `dates`. A creation date the file system
    // cannot set is skipped without counting as a failure.
    virtual bool setAttributes(const FileDates& dates, const std::string& path) = 0;
};

// The real implementation, shared by the whole process.
FileServices& defaultFileManager();

}  // namespace tavrelin
