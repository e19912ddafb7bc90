#pragma once

#include <cassert>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/media/io/result.h"

namespace tavrelin::media {

// Typed readers of the sample-table boxes, the edit list and the boxes of
// movie fragments. Each takes a
// box's payload (after its 8- or 16-byte header), checks the version/flags
// and entry count against the bytes the box holds, and returns a view that
// decodes entries on demand: nothing is copied and no entry outside the box
// can be asked for (an index past count() is a programming error, asserted).
// Every stage that needs a table reads it through these, the verifier
// included, so one set of checks decides what a table says.
//
// A failure is FailureKind::Unreadable with a clause naming the box ("the
// 'stsz' box is truncated", "… declares more samples than it holds"); the
// readers of tables copied as they are take `of` to say whose box it is
// ("the 'stts' box of track 2 …").

// A table of fixed-size entries after a full-box header and a 32-bit count.
template <class Entry, Entry (*Decode)(std::span<const std::uint8_t> entry, std::uint8_t version)>
class CountedTable {
public:
    CountedTable() = default;
    CountedTable(std::span<const std::uint8_t> entries, std::uint32_t count, std::uint8_t version,
                 std::size_t entrySize)
        : entries_(entries), count_(count), version_(version), entrySize_(entrySize) {}

    std::uint32_t count() const { return count_; }
    std::uint8_t version() const { return version_; }
    Entry operator[](std::uint32_t index) const {
        assert(index < count_);
        return Decode(entries_.subspan(entrySize_ * std::size_t(index), entrySize_), version_);
    }

private:
    std::span<const std::uint8_t> entries_;
    std::uint32_t count_ = 0;
    std::uint8_t version_ = 0;
    std::size_t entrySize_ = 1;
};

// `stsz` (a 32-bit size per sample, or one constant size for all) and
// `stz2` (4-, 8- or 16-bit sizes).
class SampleSizeTable {
public:
    std::uint32_t count() const { return count_; }
    bool constant() const { return table_.empty(); }
    // The constant size of `stsz` (0 when each sample has its own; always 0
    // for `stz2`).
    std::uint32_t constantSize() const { return constant_; }
    std::uint64_t size(std::uint32_t index) const;

private:
    friend Result<SampleSizeTable> readSampleSizes(std::span<const std::uint8_t>, bool);
    std::uint32_t constant_ = 0;
    std::uint32_t count_ = 0;
    std::uint8_t fieldBits_ = 32;
    std::span<const std::uint8_t> table_;
};
// `compact`: the payload is an `stz2`'s. Refused: a truncated header, a
// field size other than 4, 8 or 16, more sizes declared than the box holds.
Result<SampleSizeTable> readSampleSizes(std::span<const std::uint8_t> payload, bool compact);

// `stsc`: runs of chunks with the same number of samples and description.
struct SampleToChunkRun {
    std::uint32_t firstChunk = 0;  // 1-based
    std::uint32_t samplesPerChunk = 0;
    std::uint32_t descriptionIndex = 0;  // 1-based into `stsd`
};
SampleToChunkRun decodeSampleToChunk(std::span<const std::uint8_t> entry, std::uint8_t version);
using SampleToChunkTable = CountedTable<SampleToChunkRun, decodeSampleToChunk>;
// Checks the box holds every run it counts, and every run: that it starts
// after the one before, inside the `chunkCount` chunks, at chunk 1 for the
// first run, names at least one sample and one of the `descriptionCount`
// descriptions, and that a track with chunks has a run. Readers disagree on
// what a broken run means, so such a table is refused rather than guessed at.
Result<SampleToChunkTable> readSampleToChunk(std::span<const std::uint8_t> payload, std::uint32_t chunkCount,
                                             std::size_t descriptionCount);

// `stco` (32-bit) and `co64` (64-bit) chunk offsets.
std::uint64_t decodeChunkOffset32(std::span<const std::uint8_t> entry, std::uint8_t version);
std::uint64_t decodeChunkOffset64(std::span<const std::uint8_t> entry, std::uint8_t version);
class ChunkOffsetList {
public:
    std::uint32_t count() const { return count_; }
    bool wide() const { return wide_; }
    std::uint64_t operator[](std::uint32_t index) const {
        return wide_ ? decodeChunkOffset64(entry(index, 8), 0) : decodeChunkOffset32(entry(index, 4), 0);
    }

private:
    friend Result<ChunkOffsetList> readChunkOffsets(std::span<const std::uint8_t>, bool);
    std::span<const std::uint8_t> entry(std::uint32_t index, std::size_t size) const {
        assert(index < count_);
        return entries_.subspan(size * std::size_t(index), size);
    }
    std::span<const std::uint8_t> entries_;
    std::uint32_t count_ = 0;
    bool wide_ = false;
};
// `wide`: the payload is a `co64`'s.
Result<ChunkOffsetList> readChunkOffsets(std::span<const std::uint8_t> payload, bool wide);

// `stts`: runs of samples with the same duration.
struct TimeToSampleRun {
    std::uint32_t sampleCount = 0;
    std::uint32_t duration = 0;  // in the media's time scale
};
TimeToSampleRun decodeTimeToSample(std::span<const std::uint8_t> entry, std::uint8_t version);
using TimeToSampleTable = CountedTable<TimeToSampleRun, decodeTimeToSample>;
Result<TimeToSampleTable> readTimeToSample(std::span<const std::uint8_t> payload, const std::string& of = {});
// The sum of the durations of every sample of the table, modulo 2^64.
std::uint64_t summedDurations(const TimeToSampleTable& table);

// `ctts`: runs of samples with the same composition offset (signed in
// version 1, unsigned in version 0).
struct CompositionOffsetRun {
    std::uint32_t sampleCount = 0;
    std::int64_t offset = 0;
};
CompositionOffsetRun decodeCompositionOffset(std::span<const std::uint8_t> entry, std::uint8_t version);
using CompositionOffsetTable = CountedTable<CompositionOffsetRun, decodeCompositionOffset>;
Result<CompositionOffsetTable> readCompositionOffsets(std::span<const std::uint8_t> payload,
                                                     const std::string& of = {});

// `stss` (sync samples) and QuickTime's `stps` (partial sync samples): the
// 1-based numbers of the samples listed.
std::uint32_t decodeSampleNumber(std::span<const std::uint8_t> entry, std::uint8_t version);
using SampleNumberTable = CountedTable<std::uint32_t, decodeSampleNumber>;
// `type` names the box in a failure ("stss" or "stps").
Result<SampleNumberTable> readSampleNumbers(std::span<const std::uint8_t> payload, const char* type = "stss",
                                           const std::string& of = {});

// `elst`: version 0 has 32-bit durations and media times, version 1 64-bit.
struct EditEntry {
    std::uint64_t duration = 0;  // in the movie's time scale
    std::int64_t mediaTime = 0;  // -1: an empty edit
    std::uint32_t rate = 0;      // 16.16
    friend bool operator==(const EditEntry&, const EditEntry&) = default;
};
EditEntry decodeEdit(std::span<const std::uint8_t> entry, std::uint8_t version);
using EditTable = CountedTable<EditEntry, decodeEdit>;
Result<EditTable> readEdits(std::span<const std::uint8_t> payload, const std::string& of = {});

// The boxes of movie fragments. A movie holds one of each per track
// fragment, so a failure names the box as one of many ("a 'trun' box is
// truncated").

// What a track's samples in its fragments are unless a fragment says
// otherwise (`trex`), and a track fragment's own defaults (`tfhd`).
struct SampleDefaults {
    std::uint32_t description = 0;  // 1-based into `stsd`
    std::uint32_t duration = 0;
    std::uint32_t size = 0;
    std::uint32_t flags = 0;  // sample flags
};

// `trex`: the defaults of the track `trackId`.
struct TrackExtends {
    std::uint32_t trackId = 0;
    SampleDefaults defaults;
};
Result<TrackExtends> readTrackExtends(std::span<const std::uint8_t> payload);

// `tfhd`: the track a track fragment belongs to, where its data is counted
// from, and the defaults it sets over those of its track's `trex`.
struct TrackFragmentHeader {
    std::uint32_t trackId = 0;
    std::optional<std::uint64_t> baseDataOffset;
    // default-base-is-moof: without a base data offset, the data is counted
    // from the start of the `moof` rather than from the end of the previous
    // track fragment's data.
    bool baseIsMoof = false;
    std::optional<std::uint32_t> description;
    std::optional<std::uint32_t> duration;
    std::optional<std::uint32_t> size;
    std::optional<std::uint32_t> flags;
    // `defaults` with the ones this header sets in their place.
    SampleDefaults over(SampleDefaults defaults) const;
};
// Refused ("a track fragment header is truncated") when a field its flags
// announce is missing.
Result<TrackFragmentHeader> readTrackFragmentHeader(std::span<const std::uint8_t> payload);

// `tfdt`: when the track fragment's first sample decodes, in the media's
// time scale (32 bits in version 0, 64 in version 1).
Result<std::uint64_t> readDecodeTime(std::span<const std::uint8_t> payload);

// One sample of a `trun`: the fields its flags announce, absent where the
// defaults apply.
struct RunSample {
    std::optional<std::uint32_t> duration;
    std::optional<std::uint32_t> size;
    std::optional<std::uint32_t> flags;
    std::optional<std::int64_t> compositionOffset;  // unsigned in version 0, signed in version 1
};
// `trun`: a run of samples whose data lies together.
class TrackRun {
public:
    std::uint32_t count() const { return count_; }
    // Where the run's data lies, from the track fragment's base.
    std::optional<std::int32_t> dataOffset() const { return dataOffset_; }
    // The flags of the first sample, in place of the defaults' (its own
    // flags, when the run has flags per sample, win over these).
    std::optional<std::uint32_t> firstSampleFlags() const { return firstSampleFlags_; }
    RunSample operator[](std::uint32_t index) const;

private:
    friend Result<TrackRun> readTrackRun(std::span<const std::uint8_t>);
    std::span<const std::uint8_t> samples_;
    std::uint32_t count_ = 0;
    std::uint32_t flags_ = 0;
    std::uint8_t version_ = 0;
    std::size_t sampleSize_ = 0;
    std::optional<std::int32_t> dataOffset_;
    std::optional<std::uint32_t> firstSampleFlags_;
};
// Refused: a truncated header, more samples declared than the box holds, and
// a box larger than its samples (fields the flags do not announce: the flags
// or the size are damaged, and every sample boundary read from them would
// be wrong).
Result<TrackRun> readTrackRun(std::span<const std::uint8_t> payload);

}  // namespace tavrelin::media
