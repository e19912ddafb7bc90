/*
 * Reads the box layout of a QuickTime or MP4 file. topLevelBoxes steps header by header through
 * the whole file, checking each size against what remains, and every other entry point starts from
 * its list. movieBoxes loads the first moov into memory and walks it recursively, descending only
 * into boxes whose child offset childrenStart knows, so each BoxInfo gets a slash-joined path and
 * an offset from the start of the file. fileTypeBrands and boxBytes reread one listed box from
 * disk, and countPath counts exact path matches.
 */
#include "media/files/support/box_walk.h"

#include <fstream>
#include <set>

namespace tavrelin::mediatests {
namespace {

namespace fs = std::filesystem;

// Limits that bound the work on a malformed file: how many top-level boxes are listed, how large a
// moov (or a boxBytes box) is read into memory, and how deep the recursive walk goes.
constexpr std::size_t kMaxTopLevelBoxes = 100000;
constexpr std::uint64_t kMaxMovieBox = 64u << 20;
constexpr int kMaxDepth = 16;

std::uint32_t be32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::uint64_t be64(const unsigned char* p) { return (std::uint64_t{be32(p)} << 32) | be32(p + 4); }

std::uint16_t be16(const unsigned char* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

bool readAt(std::ifstream& in, std::uint64_t offset, unsigned char* buffer, std::size_t length) {
    // Clearing first resets the eof or fail state left by an earlier short read; otherwise the
    // seek and every later read would fail.
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(length));
    // True only when all `length` bytes arrived, so a read that runs past the end of the file
    // returns false.
    return static_cast<std::size_t>(in.gcount()) == length;
}

// Containers whose children start right after the header.
const std::set<std::string> kContainers{"moov", "trak", "mdia", "minf", "stbl", "edts", "dinf",
                                         "udta", "tref", "gmhd", "mvex", "wave"};
const std::set<std::string> kVisualEntries{"avc1", "avc3", "hvc1", "hev1", "dvh1", "dvhe", "dva1", "dvav", "mp4v"};
const std::set<std::string> kSoundEntries{"mp4a", "ac-3", "ec-3", "alac", "Opus", "fLaC", "apac"};

// Bytes between a box's header and its first child, or -1 for a leaf.
long childrenStart(const std::string& type, const std::string& parent, const unsigned char* payload,
                   std::uint64_t length) {
    if (kContainers.count(type)) return 0;
    // stsd and dref carry 4 bytes of version/flags and a 4-byte entry count before their entries.
    if (type == "stsd" || type == "dref") return 8;
    // In QuickTime layout a meta's payload opens with the hdlr box, so bytes 4 to 7 read "hdlr"
    // and children start at 0; otherwise 4 bytes of version/flags are skipped.
    if (type == "meta") return length >= 8 && std::string(reinterpret_cast<const char*>(payload) + 4, 4) == "hdlr" ? 0 : 4;
    // Sample entries are recognised only directly under stsd; any other box not matched above is a
    // leaf.
    if (parent != "stsd") return -1;
    // 8 bytes of reserved and data reference index, then 70 bytes of fixed visual fields.
    if (kVisualEntries.count(type)) return 78;
    if (kSoundEntries.count(type)) {
        if (length < 10) return -1;
        // The version sits after the 6 reserved bytes and the data reference index, and it picks
        // the fixed length: 0 gives 28, 1 gives 44, 2 gives 64. An unknown version makes the entry
        // a leaf.
        switch (be16(payload + 8)) {
            case 0: return 28;
            case 1: return 44;
            case 2: return 64;
            default: return -1;
        }
    }
    if (type == "mebx") return 8;
    return -1;
}

// Lists the boxes in data[begin, end) in file order, adding `base` to turn buffer offsets into
// file offsets. It fails with `why` on an overrun or on depth beyond kMaxDepth. A tail shorter
// than 8 bytes, or a cut-short 64-bit header, ends the loop without error.
bool walk(const std::vector<unsigned char>& data, std::uint64_t begin, std::uint64_t end, std::uint64_t base,
          const std::string& prefix, const std::string& parent, int depth, std::vector<BoxInfo>& out,
          std::string& why) {
    if (depth > kMaxDepth) {
        why = "boxes nested too deep";
        return false;
    }
    std::uint64_t pos = begin;
    while (pos + 8 <= end) {
        std::uint64_t size = be32(&data[pos]);
        const std::string type(reinterpret_cast<const char*>(&data[pos + 4]), 4);
        std::uint64_t header = 8;
        if (size == 1) {
            if (pos + 16 > end) break;
            size = be64(&data[pos + 8]);
            header = 16;
        } else if (size == 0) {
            // Size 0 means the box runs to the end of its parent.
            size = end - pos;
        }
        // Compared as `end - pos` so the sum cannot overflow: with pos 100, end 150 and size 60
        // the box overruns.
        if (size < header || size > end - pos) {
            why = prefix + type + " overruns its parent";
            return false;
        }
        BoxInfo info{prefix + type, base + pos, size, header, false};
        const long start = childrenStart(type, parent, &data[pos + header], size - header);
        if (type == "meta") info.fullBox = start == 4;
        out.push_back(info);
        // A payload shorter than the fixed fields is listed but not entered: a version 0 sound
        // entry with a 12-byte payload is below 28.
        if (start >= 0 && static_cast<std::uint64_t>(start) <= size - header) {
            if (!walk(data, pos + header + start, pos + size, base, info.path + "/", type, depth + 1, out, why))
                return false;
        }
        pos += size;
    }
    return true;
}

}  // namespace

std::optional<std::vector<BoxInfo>> topLevelBoxes(const fs::path& file, std::string& why) {
    std::error_code error;
    const std::uint64_t fileSize = fs::file_size(file, error);
    std::ifstream in(file, std::ios::binary);
    if (error || !in) {
        why = "cannot open " + file.string();
        return std::nullopt;
    }
    std::vector<BoxInfo> boxes;
    std::uint64_t pos = 0;
    while (pos < fileSize) {
        // Unlike walk, fewer than 8 trailing bytes in the file is an error.
        if (boxes.size() >= kMaxTopLevelBoxes || fileSize - pos < 8) {
            why = "stray bytes or too many boxes at offset " + std::to_string(pos);
            return std::nullopt;
        }
        unsigned char head[16];
        // Reads 8 bytes first and rereads 16 only for a 64-bit size, so a small box at the very
        // end still reads.
        if (!readAt(in, pos, head, 8)) {
            why = "cannot read at " + std::to_string(pos);
            return std::nullopt;
        }
        std::uint64_t size = be32(head);
        std::uint64_t header = 8;
        if (size == 1) {
            if (fileSize - pos < 16 || !readAt(in, pos, head, 16)) {
                why = "truncated 64-bit size at " + std::to_string(pos);
                return std::nullopt;
            }
            size = be64(head + 8);
            header = 16;
        } else if (size == 0) {
            size = fileSize - pos;
        }
        const std::string type(reinterpret_cast<const char*>(head + 4), 4);
        if (size < header || size > fileSize - pos) {
            why = "box " + type + " at " + std::to_string(pos) + " does not fit in the file";
            return std::nullopt;
        }
        boxes.push_back({type, pos, size, header, false});
        pos += size;
    }
    return boxes;
}

// Only the first moov is walked. Offsets come out relative to the file because the buffer's base
// is the moov's offset, and the moov itself is the first entry, with path "moov".
std::optional<std::vector<BoxInfo>> movieBoxes(const fs::path& file, std::string& why) {
    const auto top = topLevelBoxes(file, why);
    if (!top) return std::nullopt;
    for (const auto& box : *top) {
        if (box.path != "moov") continue;
        if (box.size > kMaxMovieBox) {
            why = "moov larger than this walker reads";
            return std::nullopt;
        }
        std::vector<unsigned char> data(box.size);
        std::ifstream in(file, std::ios::binary);
        if (!readAt(in, box.offset, data.data(), data.size())) {
            why = "cannot read moov";
            return std::nullopt;
        }
        std::vector<BoxInfo> out;
        if (!walk(data, 0, data.size(), box.offset, "", "", 0, out, why)) return std::nullopt;
        return out;
    }
    why = "no moov";
    return std::nullopt;
}

std::vector<std::string> fileTypeBrands(const fs::path& file) {
    std::string why;
    const auto top = topLevelBoxes(file, why);
    if (!top) return {};
    for (const auto& box : *top) {
        if (box.path != "ftyp") continue;
        // Needs the header, a 4-byte major brand and a 4-byte minor version.
        if (box.size > 4096 || box.size < box.headerSize + 8) return {};
        std::vector<unsigned char> data(box.size);
        std::ifstream in(file, std::ios::binary);
        if (!readAt(in, box.offset, data.data(), data.size())) return {};
        std::vector<std::string> brands;
        const std::uint64_t body = box.headerSize;
        brands.emplace_back(reinterpret_cast<const char*>(&data[body]), 4);
        // Skips the minor version, then reads a brand every 4 bytes. For a 32-byte ftyp with an
        // 8-byte header, the major brand is at 8 and compatible brands are at 16, 20, 24 and 28:
        // five in all.
        for (std::uint64_t p = body + 8; p + 4 <= box.size; p += 4)
            brands.emplace_back(reinterpret_cast<const char*>(&data[p]), 4);
        return brands;
    }
    return {};
}

std::vector<unsigned char> boxBytes(const fs::path& file, const BoxInfo& box) {
    // Same cap as the moov read; too large a box, or a short read, gives empty bytes.
    if (box.size > kMaxMovieBox) return {};
    std::vector<unsigned char> data(box.size);
    std::ifstream in(file, std::ios::binary);
    if (!readAt(in, box.offset, data.data(), data.size())) return {};
    return data;
}

std::size_t countPath(const std::vector<BoxInfo>& boxes, const std::string& path) {
    std::size_t n = 0;
    // Exact match only: "moov/trak" does not count "moov/trak/mdia".
    for (const auto& box : boxes) n += box.path == path;
    return n;
}

}  // namespace tavrelin::mediatests
