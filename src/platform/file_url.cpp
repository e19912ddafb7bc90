/*
 * Implements FileURL's lexical operations on the stored text, where a trailing '/' marks a folder.
 * Most of them start from trimmedPath, which drops trailing slashes but leaves the root as "/",
 * then split at the last '/' or the last '.'. Results are built as new text; the file system is
 * never asked. standardizedURL first asks needsStandardizing, so a path already in shape comes
 * back as a plain copy without being split into segments.
 */
#include "file_url.h"

#include <vector>

namespace tavrelin {

FileURL::FileURL(std::string path) : text_(std::move(path)) {}

FileURL FileURL::fileURLWithPath(std::string path, bool isDirectory) {
    // A folder gets exactly one trailing '/': "/a" becomes "/a/", "/a/" stays, and "" becomes "/".
    if (isDirectory && (path.empty() || path.back() != '/')) path.push_back('/');
    return FileURL(std::move(path));
}

std::string FileURL::trimmedPath() const {
    // At least one byte is kept, so "//" trims to "/" and the root stays itself.
    std::string p = text_;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

std::string FileURL::path() const { return trimmedPath(); }

bool FileURL::hasDirectoryPath() const { return !text_.empty() && text_.back() == '/'; }

std::string FileURL::lastPathComponent() const {
    const std::string p = trimmedPath();
    // The root answers "/" here; pathExtension and the methods below test for that text.
    if (p == "/") return "/";
    const auto slash = p.rfind('/');
    // A text with no '/' is its own name.
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string FileURL::pathExtension() const {
    const std::string name = lastPathComponent();
    if (name == "/") return "";
    // Only the last '.' counts: "a.b.mov" gives "mov", and ".mov" gives "mov" too.
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string FileURL::lastPathComponentWithoutExtension() const {
    std::string name = lastPathComponent();
    if (name == "/") return name;
    const auto dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

bool FileURL::needsStandardizing() const {
    const std::string_view t = text_;
    if (t.empty() || t.front() != '/') return true;
    // One pass: a segment that is empty, "." or ".." needs work (a trailing '/' does not).
    for (std::size_t i = 0; i != std::string_view::npos; i = t.find('/', i + 1)) {
        const std::string_view rest = t.substr(i + 1);
        if (rest.empty()) return false;
        if (rest.front() == '/') return true;
        if (rest.front() == '.') {
            // dots is 2 only for a leading "..", and the segment counts only when it ends right
            // there, so ".hidden" or "..x" is a plain name.
            const std::size_t dots = rest.size() > 1 && rest[1] == '.' ? 2 : 1;
            if (rest.size() == dots || rest[dots] == '/') return true;
        }
    }
    return false;
}

FileURL FileURL::standardizedURL() const {
    if (!needsStandardizing()) return *this;
    std::vector<std::string> kept;
    std::size_t start = 0;
    // The `<=` lets the segment after the last '/' be read even when it is empty.
    while (start <= text_.size()) {
        auto end = text_.find('/', start);
        if (end == std::string::npos) end = text_.size();
        std::string segment = text_.substr(start, end - start);
        if (segment == "..") {
            // A ".." at the root is dropped: "/../a" gives "/a".
            if (!kept.empty()) kept.pop_back();
        } else if (!segment.empty() && segment != ".") {
            kept.push_back(std::move(segment));
        }
        start = end + 1;
    }
    std::string out;
    for (const auto& segment : kept) {
        out.push_back('/');
        out.append(segment);
    }
    if (out.empty()) out.push_back('/');
    const std::string last = lastPathComponent();
    // A trailing "." or ".." names a folder, so "/a/b/.." gives "/a/", slash kept.
    if ((hasDirectoryPath() || last == "." || last == "..") && out != "/") out.push_back('/');
    return FileURL(std::move(out));
}

FileURL FileURL::URLByDeletingLastPathComponent() const {
    const std::string p = trimmedPath();
    const auto slash = p.rfind('/');
    // A text with no '/', and the root, get the root as parent.
    if (slash == std::string::npos || p == "/") return FileURL("/");
    // The parent keeps its trailing '/': "/a/b.mov" gives "/a/".
    return FileURL(p.substr(0, slash + 1));
}

FileURL FileURL::URLByDeletingPathExtension() const {
    const std::string ext = pathExtension();
    const std::string name = lastPathComponent();
    if (name == "/" || name.find('.') == std::string::npos) return *this;
    const std::string rest = lastPathComponentWithoutExtension();
    if (rest.empty() || rest == "." || rest == "..") return *this;
    std::string p = trimmedPath();
    // Cuts the extension and its dot off the trimmed path: "/a/clip.mov/" loses 4 bytes to
    // "/a/clip", then the '/' comes back.
    p.erase(p.size() - ext.size() - 1);
    if (hasDirectoryPath()) p.push_back('/');
    return FileURL(std::move(p));
}

FileURL FileURL::URLByAppendingPathComponent(const std::string& component) const {
    std::string p = text_;
    // Exactly one '/' goes between: "/a" and "/a/" both give "/a/x".
    if (p.empty() || p.back() != '/') p.push_back('/');
    p += component;
    return FileURL(std::move(p));
}

FileURL FileURL::URLByAppendingPathComponent(const std::string& component, bool isDirectory) const {
    FileURL url = URLByAppendingPathComponent(component);
    return isDirectory ? fileURLWithPath(url.text_, true) : url;
}

FileURL FileURL::URLByAppendingPathExtension(const std::string& extension) const {
    std::string p = trimmedPath();
    // The extension goes before any trailing '/': "/a/" with "mov" gives "/a.mov/".
    p += "." + extension;
    if (hasDirectoryPath()) p.push_back('/');
    return FileURL(std::move(p));
}

bool hasPathExtensionIgnoringCase(const FileURL& url, std::string_view extension) {
    std::string_view path = url.absoluteString();
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    // A name with no '.', or an extension of another length, fails before any byte is compared:
    // "clip.move" against "mov" stops here.
    if (dot == std::string_view::npos || name.size() - dot - 1 != extension.size()) return false;
    for (std::size_t i = 0; i < extension.size(); ++i) {
        char c = name[dot + 1 + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != extension[i]) return false;
    }
    return true;
}

std::string lowercaseString(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace tavrelin
