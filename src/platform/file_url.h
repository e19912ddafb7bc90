#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tavrelin {

// An absolute file location. The path is kept as raw bytes exactly as given,
// so names that are not valid UTF-8 survive every operation unchanged.
// All operations are lexical: none of them asks the file system anything.
class FileURL {
public:
    FileURL() = default;
    // `path` must be absolute; a trailing '/' marks a folder.
    explicit FileURL(std::string path);
    static FileURL fileURLWithPath(std::string path, bool isDirectory);

    // The file-system path, without a trailing '/' (except for the root).
    std::string path() const;
    // The text the location was made from, trailing '/' included.
    const std::string& absoluteString() const { return text_; }
    bool hasDirectoryPath() const;

    // The name after the last '/' ("" for the root).
    std::string lastPathComponent() const;
    // The part of the name after its last '.'; "" when the name has none.
    std::string pathExtension() const;
    // The name without its extension and the '.' before it: "clip" for
    // "clip.MOV", "" for ".mov". Unlike URLByDeletingPathExtension it may be empty.
    std::string lastPathComponentWithoutExtension() const;

    // "." segments removed and each segment followed by ".." dropped with it,
    // repeated '/' collapsed; letter case and links untouched.
    FileURL standardizedURL() const;
    FileURL URLByDeletingLastPathComponent() const;
    // The URL unchanged when taking the extension off would leave "", "." or
    // "..": a name that would then mean the folder, not this item.
    FileURL URLByDeletingPathExtension() const;
    FileURL URLByAppendingPathComponent(const std::string& component) const;
    FileURL URLByAppendingPathComponent(const std::string& component, bool isDirectory) const;
    FileURL URLByAppendingPathExtension(const std::string& extension) const;

    // True when standardizedURL() would change the text.
    bool needsStandardizing() const;

    bool empty() const { return text_.empty(); }
    friend bool operator==(const FileURL& a, const FileURL& b) { return a.text_ == b.text_; }

private:
    std::string trimmedPath() const;
    std::string text_;
};

// Lower-cases ASCII letters; other bytes are kept as they are.
std::string lowercaseString(const std::string& text);

// lowercaseString(url.pathExtension()) == extension, without building either
// text; `extension` must already be lower case.
bool hasPathExtensionIgnoringCase(const FileURL& url, std::string_view extension);

}  // namespace tavrelin

template <>
struct std::hash<tavrelin::FileURL> {
    std::size_t operator()(const tavrelin::FileURL& url) const noexcept {
        return std::hash<std::string>{}(url.absoluteString());
    }
};
