#include "platform/file_uri.h"

namespace tavrelin {
namespace {

// The RFC 3986 unreserved set, ASCII only, so every byte of a multi-byte UTF-8 name is escaped.
bool isUnreserved(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
           byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

int hexValue(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    // The -1 marks a non-hex character, which the decoder takes as a malformed escape.
    return -1;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        // Only `text` is folded, so `prefix` must be given in lower case, as both calls here do.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

std::string fileURIForURL(const FileURL& url) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const unsigned char byte : url.absoluteString()) {
        if (isUnreserved(byte) || byte == '/') {
            uri.push_back(static_cast<char>(byte));
        } else {
            uri.push_back('%');
            // High nibble then low: a space, byte 0x20, becomes "%20".
            uri.push_back(Hex[byte >> 4]);
            uri.push_back(Hex[byte & 0xF]);
        }
    }
    return uri;
}

std::optional<FileURL> fileURLForURI(std::string_view uri) {
    if (!startsWithIgnoringCase(uri, "file:")) return std::nullopt;
    std::string_view rest = uri.substr(5);
    // With "//" a host runs up to the next '/', which starts the path; without it, "file:/a" names
    // /a directly.
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        // A host with no path after it names no file.
        if (slash == std::string_view::npos) return std::nullopt;
        const std::string_view host = rest.substr(0, slash);
        // Another machine's file is not ours to open.
        const bool local = host.empty() || (host.size() == 9 && startsWithIgnoringCase(host, "localhost"));
        if (!local) return std::nullopt;
        rest.remove_prefix(slash);
    }
    if (rest.empty() || rest.front() != '/') return std::nullopt;
    // Checked before decoding, so an escaped "%3F" still becomes a literal '?' in the name.
    if (rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;

    std::string path;
    path.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path.push_back(rest[i]);
            continue;
        }
        // Both hex digits must exist: for "/a%41" the '%' is at 2 and 2+2 < 5, so it decodes; for
        // "/a%4", 4 >= 4 refuses it.
        if (i + 2 >= rest.size()) return std::nullopt;
        const int high = hexValue(rest[i + 1]);
        const int low = hexValue(rest[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        const char byte = static_cast<char>(high * 16 + low);
        // A path cannot hold a NUL byte, so "%00" gives nullopt.
        if (byte == '\0') return std::nullopt;
        path.push_back(byte);
        i += 2;
    }
    return FileURL(std::move(path));
}

}  // namespace tavrelin
