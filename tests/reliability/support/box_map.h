#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/movie_tools.h"

namespace tavrelin::reliability {

// Where one box sits in a file. Found by a deliberately simple walker of our
// own (independent of the engine) over well-formed movies made by ffmpeg.
struct BoxPlace {
    std::string type;        // four characters
    std::string path;        // e.g. "moov/trak[1]/mdia/minf/stbl/stsz", "moov/udta/meta/ilst/#1/data"
    std::size_t offset = 0;  // of the header
    std::size_t size = 0;    // header included
    std::size_t headerSize = 8;
    int depth = 0;           // 0 for top-level boxes
};

std::vector<BoxPlace> mapBoxes(const Bytes& file);

std::uint32_t readU32(const Bytes& bytes, std::size_t at);
void writeU32(Bytes& bytes, std::size_t at, std::uint32_t value);
void writeU64(Bytes& bytes, std::size_t at, std::uint64_t value);

// Where a sample table's entry count and entries are, for the tables with
// fixed-size entries (stts, stss, stsc, stsz, stco, co64, ctts, elst, stsd, dref).
struct TableLayout {
    std::size_t countAt = 0;
    std::size_t firstEntryAt = 0;
    std::size_t entrySize = 0;   // 0 when entries vary in size (stsd, dref)
    std::uint32_t count = 0;
};
bool tableLayout(const Bytes& file, const BoxPlace& box, TableLayout& layout);

}  // namespace tavrelin::reliability
