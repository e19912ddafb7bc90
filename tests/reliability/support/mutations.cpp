/*
 * Builds families of hostile cases from a well-formed source movie. mapBoxes lists each box with
 * its path, depth, offset, size, header size and type. tableLayout finds where a table's entry
 * count and entries lie, and the edits are aimed at those positions. Every case starts from a
 * fresh copy of the source, so each carries exactly one mutation. Random choices use a
 * std::mt19937 seeded with a constant, so the case names and bytes repeat from run to run. Small
 * box builders assemble the synthetic pathological files from scratch.
 */
#include "support/mutations.h"

#include <algorithm>
#include <random>
#include <set>

#include "support/box_map.h"

namespace tavrelin::reliability {
namespace {

// Exactly four characters are taken. No terminator is looked for.
Bytes fourcc(const char* type) { return Bytes(type, type + 4); }

void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// The size field counts the 8-byte header, so an empty payload gives a box of size 8.
Bytes box(const char* type, const Bytes& payload) {
    Bytes out(8);
    writeU32(out, 0, static_cast<std::uint32_t>(payload.size() + 8));
    std::copy(type, type + 4, out.begin() + 4);
    append(out, payload);
    return out;
}

// An ftyp of a QuickTime movie.
Bytes quickTimeFtyp() {
    // The payload holds the major brand, a four-byte minor version, and one compatible brand. That
    // is 12 bytes, or 20 with the header.
    Bytes payload = fourcc("qt  ");
    payload.resize(8, 0);
    payload[6] = 0x02;
    append(payload, fourcc("qt  "));
    return box("ftyp", payload);
}

// A plausible mvhd (version 0, timescale 600, one second).
Bytes movieHeader() {
    // Timescale and duration are both 600 ticks, which is one second.
    Bytes payload(100, 0);
    writeU32(payload, 12, 600);
    writeU32(payload, 16, 600);
    writeU32(payload, 20, 0x00010000);
    payload[24] = 0x01;
    writeU32(payload, 36, 0x00010000);
    writeU32(payload, 52, 0x00010000);
    writeU32(payload, 68, 0x40000000);
    writeU32(payload, 96, 2);
    return box("mvhd", payload);
}

// `depth` boxes of `type`, each holding the next, the innermost holding `core`.
Bytes nested(const char* type, int depth, const Bytes& core) {
    // Each wrap adds 8 bytes. Depth 0 returns core as it is, and 1000 levels add 8000 bytes.
    Bytes inner = core;
    for (int i = 0; i < depth; ++i) inner = box(type, inner);
    return inner;
}

// Tables in this set get four entry flips in bitFlips, others two.
bool isSampleTable(const std::string& type) {
    static const std::set<std::string> tables = {"stts", "stss", "stsc", "stsz", "stco", "co64", "ctts"};
    return tables.count(type) > 0;
}

}  // namespace

// Only depths 0 to 2 are cut. Each box gives its start, the point after its size field, the end of
// its header and its end. Cuts at or past the file's length are dropped, so the intact file is
// never a case, and a cut at 0 yields an empty file. The set merges shared boundaries (one box's
// end is the next one's start) and orders the cases by cut. For example, a box at 0 of size 20
// with an 8-byte header gives cuts 0, 4, 8 and 20.
std::vector<HostileCase> truncations(const std::string& label, const Bytes& source) {
    std::set<std::size_t> cuts;
    for (const auto& b : mapBoxes(source)) {
        if (b.depth > 2) continue;
        for (std::size_t at : {b.offset, b.offset + 4, b.offset + b.headerSize, b.offset + b.size})
            if (at < source.size()) cuts.insert(at);
    }
    std::mt19937 random(0x7A5E11u);
    std::uniform_int_distribution<std::size_t> anywhere(1, source.size() - 1);
    // Random cuts that hit an existing cut merge into it, so these may add fewer than 24 cases.
    for (int i = 0; i < 24; ++i) cuts.insert(anywhere(random));
    std::vector<HostileCase> cases;
    for (std::size_t at : cuts)
        cases.push_back({label + " truncated at " + std::to_string(at), Bytes(source.begin(), source.begin() + at)});
    return cases;
}

// Every box gets four flips: its size's top bit, its size's lowest bit, and one random bit each in
// its size and its type. Boxes that tableLayout recognises then also get flips in their entry
// count and entries.
std::vector<HostileCase> bitFlips(const std::string& label, const Bytes& source) {
    std::vector<HostileCase> cases;
    std::mt19937 random(0xB17F11Bu);
    auto flip = [&](const std::string& what, std::size_t byteAt, int bit) {
        Bytes bytes = source;
        bytes[byteAt] ^= static_cast<std::uint8_t>(1u << bit);
        cases.push_back({label + " " + what + " bit " + std::to_string(bit) + " of byte " + std::to_string(byteAt),
                         std::move(bytes)});
    };
    std::uniform_int_distribution<int> anyBit(0, 7);
    std::uniform_int_distribution<std::size_t> anyByte(0, 3);
    for (const auto& b : mapBoxes(source)) {
        // Box sizes are big-endian, so bit 7 of the first byte adds or removes 2^31.
        flip(b.path + " size", b.offset, 7);           // the top bit: a size far past the end
        // The lowest bit of the last size byte moves the size by exactly one.
        flip(b.path + " size", b.offset + 3, 0);       // off by one
        flip(b.path + " size", b.offset + anyByte(random), anyBit(random));
        flip(b.path + " type", b.offset + 4 + anyByte(random), anyBit(random));
        TableLayout table;
        if (!tableLayout(source, b, table)) continue;
        flip(b.path + " entry count", table.countAt + 3, 0);
        flip(b.path + " entry count", table.countAt + anyByte(random), anyBit(random));
        const std::size_t end = b.offset + b.size;
        // Entries of varying size, or tables whose entries begin at or past the box's end, take up
        // to six random flips anywhere in the bytes that remain. With no bytes left, the loop
        // makes none.
        if (table.entrySize == 0 || table.firstEntryAt >= end) {
            // Variable entries (sample descriptions, data references): flip inside their bytes.
            for (int i = 0; i < 6 && table.firstEntryAt < end; ++i) {
                std::uniform_int_distribution<std::size_t> inside(table.firstEntryAt, end - 1);
                flip(b.path + " entry data", inside(random), anyBit(random));
            }
            continue;
        }
        // Entries are counted from the box's span, not from the stored count, so flips stay inside
        // the box. For example, a 40-byte span of 12-byte entries holds 3 entries, so bytes 0 to
        // 35 are eligible and the 4 trailing bytes are not.
        const std::size_t entries = (end - table.firstEntryAt) / table.entrySize;
        std::uniform_int_distribution<std::size_t> anyEntryByte(0, entries * table.entrySize - 1);
        for (int i = 0; i < (isSampleTable(b.type) ? 4 : 2); ++i)
            flip(b.path + " entry", table.firstEntryAt + anyEntryByte(random), anyBit(random));
        flip(b.path + " first entry", table.firstEntryAt, 7);
    }
    return cases;
}

// Edits the source in several ways. Every top-level box gets sizes 0, 1 and 0xFFFFFFFF and a
// rename to free, and moov also gets a 64-bit header when it is last and a second copy. moov's
// children get sizes 4 and 0, every table gets extreme counts, and chunk offsets, sizes,
// sample-to-chunk entries, time deltas, sync samples and edit times get type-specific values. A
// last case empties the first top-level mdat.
std::vector<HostileCase> structuralEdits(const std::string& label, const Bytes& source) {
    std::vector<HostileCase> cases;
    auto edited = [&](const std::string& what, auto&& edit) {
        Bytes bytes = source;
        edit(bytes);
        cases.push_back({label + " " + what, std::move(bytes)});
    };
    const auto boxes = mapBoxes(source);
    // This is the file length cut to 32 bits. It is used as an offset one past the final byte.
    const std::uint32_t fileSize = static_cast<std::uint32_t>(source.size());
    for (const auto& b : boxes) {
        const std::size_t at = b.offset;
        if (b.depth == 0) {
            edited(b.path + " size 0 (to end of file)", [&](Bytes& f) { writeU32(f, at, 0); });
            // Size 1 says a 64-bit size follows; here the next 8 bytes are payload.
            edited(b.path + " size 1 over payload", [&](Bytes& f) { writeU32(f, at, 1); });
            edited(b.path + " size past the end", [&](Bytes& f) { writeU32(f, at, 0xFFFFFFFFu); });
            edited(b.path + " renamed to free", [&](Bytes& f) { std::copy_n("free", 4, f.begin() + at + 4); });
            // Only the last box may grow, because the 8 extra bytes then shift nothing after it,
            // and chunk offsets into an earlier mdat stay right.
            if (b.offset + b.size == source.size() && b.type == "moov") {
                // A correct 64-bit header on the last box: nothing moves but that box.
                edited(b.path + " with a 64-bit header", [&](Bytes& f) {
                    Bytes header(16);
                    writeU32(header, 0, 1);
                    std::copy_n("moov", 4, header.begin() + 4);
                    // The 16-byte header replaces the 8-byte one, so the box grows by 8. For
                    // example, a 1000-byte moov is written as 1008.
                    writeU64(header, 8, b.size + 8);
                    f.erase(f.begin() + at, f.begin() + at + 8);
                    f.insert(f.begin() + at, header.begin(), header.end());
                });
                edited(b.path + " 64-bit size of 2^64-1", [&](Bytes& f) {
                    Bytes header(16);
                    writeU32(header, 0, 1);
                    std::copy_n("moov", 4, header.begin() + 4);
                    writeU64(header, 8, ~std::uint64_t{0});
                    f.erase(f.begin() + at, f.begin() + at + 8);
                    f.insert(f.begin() + at, header.begin(), header.end());
                });
            }
            if (b.type == "moov") {
                edited(b.path + " doubled", [&](Bytes& f) {
                    // The copy goes at the end of the file, so the file holds two moov boxes.
                    f.insert(f.end(), source.begin() + at, source.begin() + at + b.size);
                });
            }
            continue;
        }
        if (b.depth == 1) {
            // A size of 4 is smaller than the 8-byte header itself.
            edited(b.path + " size below a header", [&](Bytes& f) { writeU32(f, at, 4); });
            edited(b.path + " size 0 inside moov", [&](Bytes& f) { writeU32(f, at, 0); });
        }
        TableLayout table;
        if (!tableLayout(source, b, table)) continue;
        edited(b.path + " count 2^32-1", [&](Bytes& f) { writeU32(f, table.countAt, 0xFFFFFFFFu); });
        edited(b.path + " count 0", [&](Bytes& f) { writeU32(f, table.countAt, 0); });
        // Per-entry edits need fixed-size entries and at least one stored entry.
        if (table.entrySize == 0 || table.count == 0) continue;
        const std::size_t first = table.firstEntryAt;
        const std::size_t last = first + (table.count - 1) * table.entrySize;
        // last is first plus (count-1) entry sizes. With count 3 and 4-byte entries, that is
        // first+8. Tables whose stored count would run past the box's end are skipped, so every
        // write lands inside it.
        if (last + table.entrySize > b.offset + b.size) continue;
        if (b.type == "stco") {
            edited(b.path + " first offset at the end", [&](Bytes& f) { writeU32(f, first, fileSize); });
            edited(b.path + " last offset past the end", [&](Bytes& f) { writeU32(f, last, 0xFFFFFFF0u); });
            edited(b.path + " last offset one byte before the end", [&](Bytes& f) { writeU32(f, last, fileSize - 1); });
            edited(b.path + " first offset 0", [&](Bytes& f) { writeU32(f, first, 0); });
        } else if (b.type == "stsz") {
            edited(b.path + " first size 2^32-1", [&](Bytes& f) { writeU32(f, first, 0xFFFFFFFFu); });
            edited(b.path + " last size the file's length", [&](Bytes& f) { writeU32(f, last, fileSize); });
            // The four bytes just before the count are set, which in stsz is the size shared by
            // all samples.
            edited(b.path + " one size for all of 2^31-1", [&](Bytes& f) { writeU32(f, table.countAt - 4, 0x7FFFFFFFu); });
        } else if (b.type == "stsc") {
            // An stsc entry is three 32-bit fields: first chunk, samples per chunk, and
            // description index.
            edited(b.path + " first chunk 0", [&](Bytes& f) { writeU32(f, first, 0); });
            edited(b.path + " samples per chunk 2^32-1", [&](Bytes& f) { writeU32(f, first + 4, 0xFFFFFFFFu); });
            edited(b.path + " samples per chunk 0", [&](Bytes& f) { writeU32(f, first + 4, 0); });
            edited(b.path + " description index 0", [&](Bytes& f) { writeU32(f, first + 8, 0); });
            edited(b.path + " description index 99", [&](Bytes& f) { writeU32(f, first + 8, 99); });
            edited(b.path + " last first-chunk 2^32-1", [&](Bytes& f) { writeU32(f, last, 0xFFFFFFFFu); });
        } else if (b.type == "stts") {
            edited(b.path + " sample count 2^32-1", [&](Bytes& f) { writeU32(f, first, 0xFFFFFFFFu); });
            edited(b.path + " delta 2^32-1", [&](Bytes& f) { writeU32(f, first + 4, 0xFFFFFFFFu); });
        } else if (b.type == "stss") {
            edited(b.path + " sync sample 0", [&](Bytes& f) { writeU32(f, first, 0); });
            edited(b.path + " sync sample 2^32-1", [&](Bytes& f) { writeU32(f, last, 0xFFFFFFFFu); });
        } else if (b.type == "elst") {
            // In a version-0 edit entry, the media time follows the four-byte segment duration.
            edited(b.path + " media time past the end", [&](Bytes& f) { writeU32(f, first + 4, 0x7FFFFFFFu); });
        }
    }
    // The whole sample data gone, the tables left pointing into it.
    for (const auto& b : boxes)
        if (b.depth == 0 && b.type == "mdat") {
            // The header stays and its size becomes 8, so the tables point into bytes that no
            // longer exist. The break limits this to the first top-level mdat.
            edited(b.path + " payload cut to nothing", [&](Bytes& f) {
                f.erase(f.begin() + b.offset + 8, f.begin() + b.offset + b.size);
                writeU32(f, b.offset, 8);
            });
            break;
        }
    return cases;
}

// A fixed list of inputs that do not depend on a source. The deep cases nest 1000 boxes. The flood
// cases add 100000 eight-byte free boxes (800000 bytes) or 50000 empty traks, and each is followed
// by a valid mvhd so that parsing goes on past the flood.
std::vector<HostileCase> pathologicalInputs() {
    std::vector<HostileCase> cases;
    cases.push_back({"zero-byte file", {}});
    const std::string text = "This is not a movie, only text that happens to be called clip.mov.\n";
    cases.push_back({"text file named .mov", Bytes(text.begin(), text.end())});
    std::mt19937 random(0x5EEDu);
    Bytes noise(64 * 1024);
    for (auto& b : noise) b = static_cast<std::uint8_t>(random());
    cases.push_back({"64 KiB of noise", noise});
    cases.push_back({"an ftyp alone", quickTimeFtyp()});
    // The header declares 8 bytes, but the file ends inside the box type.
    cases.push_back({"seven bytes", Bytes{0, 0, 0, 8, 'f', 't', 'y'}});

    Bytes deepMoov = quickTimeFtyp();
    append(deepMoov, nested("moov", 1000, movieHeader()));
    cases.push_back({"moov nested 1000 deep", deepMoov});

    Bytes deepTrak = quickTimeFtyp();
    Bytes inner = movieHeader();
    append(inner, nested("trak", 1000, box("tkhd", Bytes(84, 0))));
    append(deepTrak, box("moov", inner));
    cases.push_back({"trak nested 1000 deep", deepTrak});

    Bytes deepUdta = quickTimeFtyp();
    Bytes udtaInner = movieHeader();
    append(udtaInner, nested("udta", 1000, box("\xA9nam", Bytes{0, 4, 0, 0, 'd', 'e', 'e', 'p'})));
    append(deepUdta, box("moov", udtaInner));
    cases.push_back({"udta nested 1000 deep", deepUdta});

    Bytes manyBoxes = quickTimeFtyp();
    for (int i = 0; i < 100000; ++i) append(manyBoxes, box("free", {}));
    append(manyBoxes, box("moov", movieHeader()));
    cases.push_back({"100000 empty top-level boxes", manyBoxes});

    Bytes manyTraks = quickTimeFtyp();
    Bytes traks = movieHeader();
    for (int i = 0; i < 50000; ++i) append(traks, box("trak", {}));
    append(manyTraks, box("moov", traks));
    cases.push_back({"moov with 50000 empty traks", manyTraks});

    Bytes moovOnly = quickTimeFtyp();
    append(moovOnly, box("moov", movieHeader()));
    cases.push_back({"moov without tracks", moovOnly});

    Bytes hugeMdat = quickTimeFtyp();
    Bytes mdatHeader(16);
    writeU32(mdatHeader, 0, 1);
    std::copy_n("mdat", 4, mdatHeader.begin() + 4);
    // Size field 1 means the 64-bit size that follows applies. It declares 2^62 bytes, yet no
    // payload follows.
    writeU64(mdatHeader, 8, std::uint64_t{1} << 62);
    append(hugeMdat, mdatHeader);
    cases.push_back({"mdat declaring 2^62 bytes", hugeMdat});
    return cases;
}

}  // namespace tavrelin::reliability
