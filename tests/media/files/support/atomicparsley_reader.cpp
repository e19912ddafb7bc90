#include "media/files/support/atomicparsley_reader.h"

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <vector>

#include "media/files/support/run_command.h"
#include "support/temp_folder.h"

namespace tavrelin::mediatests {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// Outputs in these tests are small; a larger file is not copied.
constexpr std::uintmax_t kMaxCopiedFile = 256u << 20;

const std::set<std::string> kContainers{"moov", "trak", "mdia", "minf", "stbl", "udta", "edts", "dinf"};

std::uint64_t readBE(const Bytes& data, std::size_t at, int width) {
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i) v = v << 8 | data[at + static_cast<std::size_t>(i)];
    return v;
}

void appendBox(Bytes& out, const std::string& type, const Bytes& payload) {
    const std::uint64_t size = 8 + payload.size();
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<unsigned char>(size >> (8 * i)));
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), payload.begin(), payload.end());
}

// The boxes of [begin, end) with every QuickTime-layout meta made a full box.
// Bytes that do not read as a box (a terminator) are copied as they are.
bool isoMetaList(const Bytes& data, std::size_t begin, std::size_t end, int depth, Bytes& out) {
    std::size_t pos = begin;
    while (end - pos >= 8) {
        std::uint64_t size = readBE(data, pos, 4);
        const std::string type(data.begin() + static_cast<long>(pos) + 4, data.begin() + static_cast<long>(pos) + 8);
        std::size_t header = 8;
        if (size == 1) {
            if (end - pos < 16) break;
            size = readBE(data, pos + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = end - pos;
        }
        if (size < header || size > end - pos) break;
        const std::size_t payloadAt = pos + header, boxEnd = pos + static_cast<std::size_t>(size);
        if (type == "moov" || (depth > 0 && kContainers.count(type))) {
            Bytes payload;
            if (depth > 16 || !isoMetaList(data, payloadAt, boxEnd, depth + 1, payload)) return false;
            if (payload.size() + 8 > 0xFFFFFFFFu) return false;
            appendBox(out, type, payload);
        } else if (type == "meta" && depth > 0 && boxEnd - payloadAt >= 8 &&
                   std::string(data.begin() + static_cast<long>(payloadAt) + 4,
                               data.begin() + static_cast<long>(payloadAt) + 8) == "hdlr") {
            Bytes payload{0, 0, 0, 0};
            payload.insert(payload.end(), data.begin() + static_cast<long>(payloadAt),
                           data.begin() + static_cast<long>(boxEnd));
            appendBox(out, type, payload);
        } else {
            out.insert(out.end(), data.begin() + static_cast<long>(pos), data.begin() + static_cast<long>(boxEnd));
        }
        pos = boxEnd;
    }
    out.insert(out.end(), data.begin() + static_cast<long>(pos), data.begin() + static_cast<long>(end));
    return true;
}

}  // namespace

AtomicParsleyTree atomicParsleyTree(const fs::path& file) {
    AtomicParsleyTree tree;
    std::error_code error;
    const auto size = fs::file_size(file, error);
    if (error || size > kMaxCopiedFile) {
        tree.why = "cannot copy " + file.string();
        return tree;
    }
    std::ifstream in(file, std::ios::binary);
    const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Bytes copy;
    if (data.size() != size || !isoMetaList(data, 0, data.size(), 0, copy)) {
        tree.why = "cannot rewrite the meta boxes of " + file.string();
        return tree;
    }
    test::TempFolder folder;
    const fs::path copyPath = folder.path() / file.filename();
    std::ofstream(copyPath, std::ios::binary).write(reinterpret_cast<const char*>(copy.data()),
                                                     static_cast<std::streamsize>(copy.size()));

    const auto result = runCommand({"AtomicParsley", copyPath.string(), "-T"});
    tree.text = result.out + result.err;
    if (result.exitCode != 0) {
        tree.why = "AtomicParsley: " + tree.text;
        return tree;
    }
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("Atom trak @") != std::string::npos) ++tree.tracks;
        if (line.find("Atom mdat @") != std::string::npos) tree.mediaData = true;
        const std::string media = "Media data: ";
        if (line.rfind(media, 0) == 0) tree.mediaDataBytes = std::stoull(line.substr(media.size()));
    }
    tree.read = true;
    return tree;
}

}  // namespace tavrelin::mediatests
