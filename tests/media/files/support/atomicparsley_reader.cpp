#include "media/files/support/atomicparsley_reader.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "media/files/support/box_walk.h"
#include "media/files/support/run_command.h"
#include "support/temp_folder.h"

namespace tavrelin::mediatests {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// Outputs in these tests are small; a larger file is not copied.
constexpr std::uintmax_t kMaxCopiedFile = 256u << 20;

std::uint64_t readBE(const Bytes& data, std::size_t at, int width) {
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i) v = v << 8 | data[at + static_cast<std::size_t>(i)];
    return v;
}

// A copy of `data` (the bytes of `file`) with every QuickTime-layout `meta`
// made a full box: four zero bytes after its header, its size and those of
// the boxes around it grown to match. The boxes are those box_walk finds.
bool withIsoMetaBoxes(const fs::path& file, const Bytes& data, Bytes& copy, std::string& why) {
    const auto boxes = movieBoxes(file, why);
    if (!boxes) return false;
    copy = data;
    // From the last insertion to the first, so that each one leaves the
    // offsets of the boxes before it as box_walk found them.
    for (auto meta = boxes->rbegin(); meta != boxes->rend(); ++meta) {
        if (!meta->path.ends_with("/meta") || meta->fullBox) continue;
        const std::uint64_t at = meta->offset + meta->headerSize;
        for (const auto& box : *boxes) {
            if (box.offset >= at || at > box.offset + box.size) continue;  // not around the insertion
            const std::size_t field = box.headerSize == 16 ? box.offset + 8 : box.offset;
            const int width = box.headerSize == 16 ? 8 : 4;
            const std::uint64_t size = readBE(copy, field, width);
            if (size == 0) continue;  // "to the end": grows by itself
            if (width == 4 && size + 4 > 0xFFFFFFFFu) return false;
            for (int i = 0; i < width; ++i)
                copy[field + static_cast<std::size_t>(i)] = static_cast<unsigned char>((size + 4) >> (8 * (width - 1 - i)));
        }
        copy.insert(copy.begin() + static_cast<long>(at), 4, 0);
    }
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
    std::string why;
    if (data.size() != size || !withIsoMetaBoxes(file, data, copy, why)) {
        tree.why = "cannot rewrite the meta boxes of " + file.string() + ": " + why;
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
