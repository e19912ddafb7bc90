/*
 * Parses the sample-table, edit-list and movie-fragment boxes of an MP4 payload into views that
 * decode entries only when asked. The counted tables share one path: readCountedHeader reads
 * version, flags and count and checks that count times the entry size fits in what is left. It
 * then hands the entry bytes to a CountedTable, whose decode function turns one entry into a
 * struct. Sample sizes, chunk offsets and track runs have their own layouts and their own readers.
 * A trun sample is decoded field by field from the flags stored with the run.
 */
#include "platform/media/source/table_readers.h"

#include <bit>
#include <string>

#include "platform/media/boxes/byte_cursor.h"

namespace tavrelin::media {
namespace {

// The `of` clause goes between the box and the complaint, so "stts", "is truncated" and "of track
// 2" give "the 'stts' box of track 2 is truncated"; an empty `of` is left out.
Failure damaged(const std::string& box, const char* what, const std::string& of = {}) {
    return unreadable("the '" + box + "' box " + (of.empty() ? "" : of + " ") + what);
}

// The version, the flags and the entry count, and the entries after them
// if the box holds `count` of `entrySize` bytes.
struct CountedHeader {
    std::uint8_t version = 0;
    std::uint32_t count = 0;
    std::span<const std::uint8_t> entries;
};
// Version 1 selects the wider entry size and any other version the narrow one. The product of
// count and size is formed in 64 bits, so a count near 2^32 times a 20-byte entry cannot wrap. A
// short fixed header is reported as truncated, and entries past the end with the caller's
// `overfull` clause.
Result<CountedHeader> readCountedHeader(std::span<const std::uint8_t> payload, const std::string& box,
                                        std::size_t entrySize, std::size_t entrySizeVersion1, const char* overfull,
                                        const std::string& of = {}) {
    ByteCursor c(payload);
    CountedHeader header;
    header.version = c.u8();
    c.skip(3);
    header.count = c.u32();
    if (c.failed()) return damaged(box, "is truncated", of);
    const std::size_t size = header.version == 1 ? entrySizeVersion1 : entrySize;
    // Example: a version 1 'elst' with count 3 needs 60 bytes after its header; with 59 left, it
    // is refused as overfull.
    if (std::uint64_t(header.count) * size > c.remaining()) return damaged(box, overfull, of);
    header.entries = c.bytes(std::uint64_t(header.count) * size);
    return header;
}

// Reads big-endian; u64At joins two of these words, the high one first.
std::uint32_t u32At(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 | std::uint32_t(bytes[at + 2]) << 8 |
           bytes[at + 3];
}
std::uint64_t u64At(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint64_t(u32At(bytes, at)) << 32 | u32At(bytes, at + 4);
}

// One of the many boxes of a kind that movie fragments hold.
Failure damagedFragmentBox(const char* box, const char* what) {
    return unreadable(std::string("a '") + box + "' box " + what);
}

// tfhd flags
constexpr std::uint32_t BaseDataOffsetPresent = 0x000001;
constexpr std::uint32_t DescriptionIndexPresent = 0x000002;
constexpr std::uint32_t DefaultDurationPresent = 0x000008;
constexpr std::uint32_t DefaultSizePresent = 0x000010;
constexpr std::uint32_t DefaultFlagsPresent = 0x000020;
constexpr std::uint32_t DefaultBaseIsMoof = 0x020000;
// trun flags
constexpr std::uint32_t DataOffsetPresent = 0x000001;
constexpr std::uint32_t FirstSampleFlagsPresent = 0x000004;
constexpr std::uint32_t DurationPresent = 0x000100;
constexpr std::uint32_t SizePresent = 0x000200;
constexpr std::uint32_t FlagsPresent = 0x000400;
constexpr std::uint32_t CompositionOffsetPresent = 0x000800;

// Entry sizes in bytes. stsc has three 32-bit fields, stts and ctts have two, and stss and stps
// have one. elst has 4+4+4 in version 0 and 8+8+4 in version 1.
constexpr std::size_t SampleToChunkEntrySize = 12;
constexpr std::size_t TimeToSampleEntrySize = 8;
constexpr std::size_t CompositionOffsetEntrySize = 8;
constexpr std::size_t SampleNumberEntrySize = 4;
constexpr std::size_t EditEntrySize = 12;
constexpr std::size_t EditEntrySizeVersion1 = 20;

}  // namespace

// Sizes are packed at fieldBits_ bits each. With 4-bit fields the even index takes the high
// nibble, so index 5 reads the low nibble of byte 2. 16-bit fields are two big-endian bytes. The
// stsz width of 32 is reached through the default case.
std::uint64_t SampleSizeTable::size(std::uint32_t index) const {
    assert(index < count_);
    if (table_.empty()) return constant_;
    switch (fieldBits_) {
    case 4: {
        const std::uint8_t b = table_[index / 2];
        return index % 2 ? b & 0x0F : b >> 4;
    }
    case 8: return table_[index];
    case 16: return std::uint64_t(table_[2 * std::size_t(index)]) << 8 | table_[2 * std::size_t(index) + 1];
    default: return u32At(table_, 4 * std::size_t(index));
    }
}

// For stsz the width stays 32, so a zero constant means count 4-byte sizes follow. For stz2, 24
// reserved bits precede the one-byte width and constant_ stays 0. The byte count rounds up: five
// 4-bit sizes take (20+7)/8 = 3 bytes.
Result<SampleSizeTable> readSampleSizes(std::span<const std::uint8_t> payload, bool compact) {
    const char* box = compact ? "stz2" : "stsz";
    SampleSizeTable table;
    ByteCursor c(payload);
    c.skip(4);  // version, flags
    if (compact) {
        c.skip(3);
        table.fieldBits_ = c.u8();
        // The width is checked only when the read succeeded, so a short box is reported as
        // truncated rather than as having a bad width.
        if (!c.failed() && table.fieldBits_ != 4 && table.fieldBits_ != 8 && table.fieldBits_ != 16)
            return damaged(box, "has an invalid field size");
    } else {
        table.constant_ = c.u32();
    }
    table.count_ = c.u32();
    if (c.failed()) return damaged(box, "is truncated");
    if (compact || table.constant_ == 0) {
        const std::uint64_t bytes = (std::uint64_t(table.count_) * table.fieldBits_ + 7) / 8;
        if (bytes > c.remaining()) return damaged(box, "declares more samples than it holds");
        table.table_ = c.bytes(bytes);
        // An empty table of per-sample sizes reads as the constant 0.
    }
    return table;
}

SampleToChunkRun decodeSampleToChunk(std::span<const std::uint8_t> entry, std::uint8_t) {
    return {u32At(entry, 0), u32At(entry, 4), u32At(entry, 8)};
}

// previousFirst starts at 0, so a first chunk of 0 fails as out of order, and each later run must
// start strictly after the one before. Runs starting at 1, 3, 3 fail at the third. With chunkCount
// 0, any run fails as naming chunks that do not exist.
Result<SampleToChunkTable> readSampleToChunk(std::span<const std::uint8_t> payload, std::uint32_t chunkCount,
                                             std::size_t descriptionCount) {
    auto header = readCountedHeader(payload, "stsc", SampleToChunkEntrySize, SampleToChunkEntrySize,
                                    "declares more entries than it holds");
    if (!header) return header.failure();
    const SampleToChunkTable table(header->entries, header->count, header->version, SampleToChunkEntrySize);
    if (table.count() == 0) {
        if (chunkCount > 0) return damaged("stsc", "is empty while the track has chunks");
        return table;
    }
    std::uint64_t previousFirst = 0;
    for (std::uint32_t r = 0; r < table.count(); ++r) {
        const SampleToChunkRun run = table[r];
        if (run.firstChunk <= previousFirst) return damaged("stsc", "is out of order");
        if (run.firstChunk > chunkCount) return damaged("stsc", "refers to chunks that do not exist");
        if (run.samplesPerChunk == 0) return damaged("stsc", "has a run without samples");
        if (run.descriptionIndex == 0 || run.descriptionIndex > descriptionCount)
            return damaged("stsc", "names a sample description that does not exist");
        previousFirst = run.firstChunk;
    }
    // After the loop, this catches only a first run that starts past chunk 1, since a start of 0
    // already failed as out of order.
    if (table[0].firstChunk != 1) return damaged("stsc", "does not start at the first chunk");
    return table;
}

std::uint64_t decodeChunkOffset32(std::span<const std::uint8_t> entry, std::uint8_t) { return u32At(entry, 0); }
std::uint64_t decodeChunkOffset64(std::span<const std::uint8_t> entry, std::uint8_t) { return u64At(entry, 0); }

// The version byte is skipped and the entry width comes from `wide` alone: 8 bytes for co64, 4 for
// stco. 64-bit arithmetic keeps the byte count from wrapping.
Result<ChunkOffsetList> readChunkOffsets(std::span<const std::uint8_t> payload, bool wide) {
    const char* box = wide ? "co64" : "stco";
    ByteCursor c(payload);
    c.skip(4);
    ChunkOffsetList table;
    table.wide_ = wide;
    table.count_ = c.u32();
    if (c.failed()) return damaged(box, "is truncated");
    const std::uint64_t bytes = std::uint64_t(table.count_) * (wide ? 8 : 4);
    if (bytes > c.remaining()) return damaged(box, "declares more chunks than it holds");
    table.entries_ = c.bytes(bytes);
    return table;
}

TimeToSampleRun decodeTimeToSample(std::span<const std::uint8_t> entry, std::uint8_t) {
    return {u32At(entry, 0), u32At(entry, 4)};
}

Result<TimeToSampleTable> readTimeToSample(std::span<const std::uint8_t> payload, const std::string& of) {
    auto header = readCountedHeader(payload, "stts", TimeToSampleEntrySize, TimeToSampleEntrySize,
                                    "declares more entries than it holds", of);
    if (!header) return header.failure();
    return TimeToSampleTable(header->entries, header->count, header->version, TimeToSampleEntrySize);
}

// Each product of two 32-bit values fits in 64 bits, so only the sum across runs can wrap.
std::uint64_t summedDurations(const TimeToSampleTable& table) {
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < table.count(); ++i) {
        const TimeToSampleRun run = table[i];
        total += std::uint64_t(run.sampleCount) * run.duration;
    }
    return total;
}

// Version 1 reinterprets the 32-bit offset as signed, so 0xFFFFFFFF becomes -1; any other version
// keeps it as 4294967295.
CompositionOffsetRun decodeCompositionOffset(std::span<const std::uint8_t> entry, std::uint8_t version) {
    const std::uint32_t offset = u32At(entry, 4);
    return {u32At(entry, 0), version == 1 ? std::int64_t(std::int32_t(offset)) : std::int64_t(offset)};
}

Result<CompositionOffsetTable> readCompositionOffsets(std::span<const std::uint8_t> payload, const std::string& of) {
    auto header = readCountedHeader(payload, "ctts", CompositionOffsetEntrySize, CompositionOffsetEntrySize,
                                    "declares more entries than it holds", of);
    if (!header) return header.failure();
    return CompositionOffsetTable(header->entries, header->count, header->version, CompositionOffsetEntrySize);
}

std::uint32_t decodeSampleNumber(std::span<const std::uint8_t> entry, std::uint8_t) { return u32At(entry, 0); }

Result<SampleNumberTable> readSampleNumbers(std::span<const std::uint8_t> payload, const char* type,
                                           const std::string& of) {
    auto header = readCountedHeader(payload, type, SampleNumberEntrySize, SampleNumberEntrySize,
                                    "declares more entries than it holds", of);
    if (!header) return header.failure();
    return SampleNumberTable(header->entries, header->count, header->version, SampleNumberEntrySize);
}

// In version 0 the media time is sign-extended, so an all-ones field becomes -1, the empty-edit
// mark. Version 1 converts its 64 bits to signed directly. The rate sits at byte 16 in version 1
// and at byte 8 in version 0.
EditEntry decodeEdit(std::span<const std::uint8_t> entry, std::uint8_t version) {
    if (version == 1) return {u64At(entry, 0), std::int64_t(u64At(entry, 8)), u32At(entry, 16)};
    return {u32At(entry, 0), std::int64_t(std::int32_t(u32At(entry, 4))), u32At(entry, 8)};
}

Result<EditTable> readEdits(std::span<const std::uint8_t> payload, const std::string& of) {
    auto header =
        readCountedHeader(payload, "elst", EditEntrySize, EditEntrySizeVersion1, "declares more entries than it holds", of);
    if (!header) return header.failure();
    // This stride must match the one readCountedHeader used for the same version, or every entry
    // after the first would be decoded from the wrong bytes.
    return EditTable(header->entries, header->count, header->version,
                     header->version == 1 ? EditEntrySizeVersion1 : EditEntrySize);
}

Result<TrackExtends> readTrackExtends(std::span<const std::uint8_t> payload) {
    ByteCursor c(payload);
    c.skip(4);
    TrackExtends trex;
    trex.trackId = c.u32();
    // A braced list evaluates left to right, so the four reads fill description, duration, size
    // and flags in that order.
    trex.defaults = {c.u32(), c.u32(), c.u32(), c.u32()};
    if (c.failed()) return damagedFragmentBox("trex", "is truncated");
    return trex;
}

// Example: a tfhd carrying only a duration of 1024 keeps the trex description, size and flags, and
// replaces only the duration.
SampleDefaults TrackFragmentHeader::over(SampleDefaults defaults) const {
    defaults.description = description.value_or(defaults.description);
    defaults.duration = duration.value_or(defaults.duration);
    defaults.size = size.value_or(defaults.size);
    defaults.flags = flags.value_or(defaults.flags);
    return defaults;
}

// Only the low 24 bits of the first word are flags; the version byte is dropped. Optional fields
// are read in the fixed order of their flag bits, so each present field shifts the ones after it.
// A single failed() check after all reads refuses a box shorter than its flags announce.
Result<TrackFragmentHeader> readTrackFragmentHeader(std::span<const std::uint8_t> payload) {
    ByteCursor c(payload);
    const std::uint32_t flags = c.u32() & 0xFFFFFF;
    TrackFragmentHeader tfhd;
    tfhd.trackId = c.u32();
    if (flags & BaseDataOffsetPresent) tfhd.baseDataOffset = c.u64();
    if (flags & DescriptionIndexPresent) tfhd.description = c.u32();
    if (flags & DefaultDurationPresent) tfhd.duration = c.u32();
    if (flags & DefaultSizePresent) tfhd.size = c.u32();
    if (flags & DefaultFlagsPresent) tfhd.flags = c.u32();
    tfhd.baseIsMoof = flags & DefaultBaseIsMoof;
    if (c.failed()) return unreadable("a track fragment header is truncated");
    return tfhd;
}

Result<std::uint64_t> readDecodeTime(std::span<const std::uint8_t> payload) {
    ByteCursor c(payload);
    const std::uint8_t version = c.u8();
    c.skip(3);
    const std::uint64_t time = version == 1 ? c.u64() : c.u32();
    if (c.failed()) return damagedFragmentBox("tfdt", "is truncated");
    return time;
}

// Sample i starts at i times sampleSize_. Its present fields come in the fixed order duration,
// size, flags, composition offset, 4 bytes each, and `next` steps through them. With duration and
// size present, sample 2 spans bytes 16 to 23, and its size is at 20.
RunSample TrackRun::operator[](std::uint32_t index) const {
    assert(index < count_);
    const auto fields = samples_.subspan(sampleSize_ * std::size_t(index), sampleSize_);
    std::size_t at = 0;
    auto next = [&] {
        const std::uint32_t value = u32At(fields, at);
        at += 4;
        return value;
    };
    RunSample sample;
    if (flags_ & DurationPresent) sample.duration = next();
    if (flags_ & SizePresent) sample.size = next();
    if (flags_ & FlagsPresent) sample.flags = next();
    if (flags_ & CompositionOffsetPresent) {
        const std::uint32_t raw = next();
        // Version 0 keeps the offset unsigned; other versions sign-extend it.
        sample.compositionOffset = version_ == 0 ? std::int64_t(raw) : std::int64_t(std::int32_t(raw));
    }
    return sample;
}

Result<TrackRun> readTrackRun(std::span<const std::uint8_t> payload) {
    ByteCursor c(payload);
    TrackRun run;
    run.version_ = c.u8();
    run.flags_ = c.u24();
    run.count_ = c.u32();
    if (run.flags_ & DataOffsetPresent) run.dataOffset_ = std::int32_t(c.u32());
    if (run.flags_ & FirstSampleFlagsPresent) run.firstSampleFlags_ = c.u32();
    if (c.failed()) return damagedFragmentBox("trun", "is truncated");
    // Each per-sample flag adds 4 bytes. Duration, size and composition offset give 12 bytes, so
    // 10 samples need exactly 120.
    run.sampleSize_ =
        4 * std::size_t(std::popcount(run.flags_ & (DurationPresent | SizePresent | FlagsPresent | CompositionOffsetPresent)));
    const std::uint64_t bytes = std::uint64_t(run.count_) * run.sampleSize_;
    if (bytes > c.remaining()) return damagedFragmentBox("trun", "declares more samples than it holds");
    // Too few bytes is reported as overfull; leftover bytes are reported as a size mismatch.
    if (bytes != c.remaining()) return unreadable("a 'trun' box's size does not match its samples");
    run.samples_ = c.bytes(bytes);
    return run;
}

}  // namespace tavrelin::media
