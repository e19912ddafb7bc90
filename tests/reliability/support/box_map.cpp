/*
 * Lists every box of a QuickTime or MP4 file as a flat list in file order, each with a readable
 * path, its offset, size and depth. walk scans one byte range box by box and recurses into plain
 * containers, item lists, meta, stsd and known sample entries, each with its own offset to its
 * children. tableLayout then finds the entry count and entries inside a table box found this way.
 * readU32, writeU32 and writeU64 read and write big-endian values in place.
 */
#include "support/box_map.h"

#include <algorithm>
#include <map>
#include <set>

namespace tavrelin::reliability {
namespace {

// Boxes whose body is nothing but child boxes; meta, stsd and sample entries carry fields before
// their children and are handled apart.
const std::set<std::string> Containers = {"moov", "trak", "mdia", "minf", "stbl", "edts", "udta",
                                          "dinf", "mvex", "tref", "moof", "traf"};

// Where the child boxes of a sample entry start, counted from the entry's header.
std::size_t sampleEntryChildrenAt(const Bytes& file, const BoxPlace& entry) {
    const std::string& t = entry.type;
    // Video sample entry: the 8-byte header plus 78 bytes of fixed fields, so children start at
    // 86.
    if (t == "avc1" || t == "avc3" || t == "hvc1" || t == "hev1") return 8 + 78;
    if (t == "mp4a") {
        // The sound entry's version follows the header and 8 more bytes (reserved and data
        // reference index).
        const std::size_t versionAt = entry.offset + 8 + 8;
        const unsigned version = versionAt + 2 <= file.size() ? (file[versionAt] << 8 | file[versionAt + 1]) : 0;
        // Version 0 gives 36, version 1 gives 52, version 2 gives 72; a file too short to hold the
        // version counts as version 0.
        return 8 + 28 + (version == 1 ? 16 : version == 2 ? 36 : 0);
    }
    return 0;
}

// Where the child boxes of a `meta` start: QuickTime's movie-level `meta`
// has its `hdlr` right after the header, ISO's (a full box) four bytes later.
std::size_t metaChildrenAt(const Bytes& file, const BoxPlace& meta) {
    const std::size_t at = meta.offset + meta.headerSize;
    // Looks at the type of the first child: "hdlr" right after the header means there are no
    // version and flags.
    const bool quickTime = at + 8 <= file.size() && std::equal(file.begin() + at + 4, file.begin() + at + 8, "hdlr");
    return meta.headerSize + (quickTime ? 0 : 4);
}

// A box type for a path: the mdta items of an `ilst` are numbered by key
// (0x00000001 is "#1"); other bytes outside printable ASCII show as '?'.
std::string pathName(const std::string& type) {
    // Reads the four type bytes as a big-endian number: bytes 00 00 00 01 give 1, so "#1";
    // ordinary types such as "moov" are far above 0x10000.
    const std::uint32_t value = readU32(Bytes(type.begin(), type.end()), 0);
    if (value > 0 && value < 0x10000) return std::string("#").append(std::to_string(value));
    std::string name = type;
    for (auto& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
    return name;
}

void walk(const Bytes& file, std::size_t begin, std::size_t end, int depth, const std::string& parentPath,
          std::vector<BoxPlace>& boxes) {
    std::size_t at = begin;
    std::map<std::string, int> seen;
    // A range ending with fewer than 8 bytes leaves them unlisted.
    while (at + 8 <= end) {
        BoxPlace box;
        box.offset = at;
        box.depth = depth;
        box.type.assign(reinterpret_cast<const char*>(&file[at + 4]), 4);
        std::uint64_t size = readU32(file, at);
        // Size 1 means a 64-bit size follows; without room for it, size stays 1, falls below the
        // header size and ends the scan.
        if (size == 1 && at + 16 <= end) {
            size = (std::uint64_t{readU32(file, at + 8)} << 32) | readU32(file, at + 12);
            box.headerSize = 16;
        } else if (size == 0) {
            // Size 0 means the box runs to the end of its enclosing range.
            size = end - at;
        }
        // Stops this level at the first box too small for its header or running past its parent;
        // boxes already listed stay.
        if (size < box.headerSize || size > end - at) break;
        box.size = static_cast<std::size_t>(size);
        // Counts per type within one parent: the first trak has no suffix, the second is
        // "trak[1]".
        const int index = seen[box.type]++;
        box.path = (parentPath.empty() ? "" : parentPath + "/") + pathName(box.type) +
                   (index ? std::string("[").append(std::to_string(index)).append("]") : "");
        boxes.push_back(box);
        // True for the items of an ilst, whose children (such as data) are walked as well.
        const bool insideItemList = parentPath.size() >= 4 && parentPath.compare(parentPath.size() - 4, 4, "ilst") == 0;
        if (Containers.count(box.type) || box.type == "ilst" || insideItemList) {
            walk(file, at + box.headerSize, at + box.size, depth + 1, box.path, boxes);
        } else if (box.type == "meta") {
            if (const std::size_t children = metaChildrenAt(file, box); children < box.size)
                walk(file, at + children, at + box.size, depth + 1, box.path, boxes);
        } else if (box.type == "stsd") {
            // Skips the 4 bytes of version and flags and the 4-byte entry count before the first
            // sample entry.
            walk(file, at + box.headerSize + 8, at + box.size, depth + 1, box.path, boxes);
        } else if (depth > 0 && boxes.size() >= 2 && parentPath.size() >= 4 &&
                   parentPath.compare(parentPath.size() - 4, 4, "stsd") == 0) {
            // Only entries directly under stsd; an unknown type yields 0 and its contents are not
            // walked.
            if (const std::size_t children = sampleEntryChildrenAt(file, box); children && children < box.size)
                walk(file, at + children, at + box.size, depth + 1, box.path, boxes);
        }
        at += box.size;
    }
}

}  // namespace

// The caller must keep at + 4 within bytes.
std::uint32_t readU32(const Bytes& bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
           bytes[at + 3];
}

void writeU32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// High word first, giving the big-endian layout of a 64-bit value.
void writeU64(Bytes& bytes, std::size_t at, std::uint64_t value) {
    writeU32(bytes, at, static_cast<std::uint32_t>(value >> 32));
    writeU32(bytes, at + 4, static_cast<std::uint32_t>(value));
}

std::vector<BoxPlace> mapBoxes(const Bytes& file) {
    std::vector<BoxPlace> boxes;
    walk(file, 0, file.size(), 0, "", boxes);
    return boxes;
}

bool tableLayout(const Bytes& file, const BoxPlace& box, TableLayout& layout) {
    const std::size_t body = box.offset + box.headerSize + 4;  // past version and flags
    std::size_t entrySize = 0;
    std::size_t countAt = body;
    const std::string& t = box.type;
    // Entry sizes per table type: stsz has a default sample size before its count, so the count
    // sits 4 bytes later; an elst of version 1 has 64-bit fields, so its entries are 20 bytes
    // instead of 12.
    if (t == "stts" || t == "ctts") entrySize = 8;
    else if (t == "stss" || t == "stco") entrySize = 4;
    else if (t == "stsc") entrySize = 12;
    else if (t == "co64") entrySize = 8;
    else if (t == "stsz") { countAt = body + 4; entrySize = 4; }
    else if (t == "elst") entrySize = file[box.offset + box.headerSize] == 1 ? 20 : 12;
    else if (t == "stsd" || t == "dref") entrySize = 0;
    else return false;
    // The count must lie inside the box; if it does not, layout is left untouched.
    if (countAt + 4 > box.offset + box.size) return false;
    layout.countAt = countAt;
    layout.firstEntryAt = countAt + 4;
    layout.entrySize = entrySize;
    layout.count = readU32(file, countAt);
    // A nonzero default size means every sample has that size and no table follows, though count
    // still gives the number of samples.
    if (t == "stsz" && readU32(file, body) != 0) layout.entrySize = 0;  // one size for all samples, no table
    return true;
}

}  // namespace tavrelin::reliability
