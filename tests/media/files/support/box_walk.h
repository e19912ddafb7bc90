#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavrelin::mediatests {

struct BoxInfo {
    std::string path;          // "moov/trak/mdia/hdlr" (a top-level box: just its type)
    std::uint64_t offset = 0;  // of the header, from the start of the file
    std::uint64_t size = 0;    // header included
    std::uint64_t headerSize = 0;
    // moov/meta: true when it carries a version/flags field (ISO layout),
    // false in QuickTime layout where `hdlr` follows the header at once.
    bool fullBox = false;
};

// The file's top-level boxes in order, read header by header and checked
// against the file size. Empty with `why` set when the layout is broken.
std::optional<std::vector<BoxInfo>> topLevelBoxes(const std::filesystem::path& file, std::string& why);

// Every box inside `moov` that our walker knows how to reach (containers,
// sample descriptions and the sample entries' child boxes), in file order.
std::optional<std::vector<BoxInfo>> movieBoxes(const std::filesystem::path& file, std::string& why);

// The `ftyp` major brand followed by its compatible brands.
std::vector<std::string> fileTypeBrands(const std::filesystem::path& file);

// The bytes of one box, header included (empty when it cannot be read).
std::vector<unsigned char> boxBytes(const std::filesystem::path& file, const BoxInfo& box);

// How many boxes have exactly this path.
std::size_t countPath(const std::vector<BoxInfo>& boxes, const std::string& path);

}  // namespace tavrelin::mediatests
