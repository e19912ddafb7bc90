#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/media/boxes/box_reader.h"
#include "platform/media/source/built_sample_table.h"
#include "platform/media/source/sample_entry.h"
#include "platform/media/source/sample_table.h"

namespace tavrelin::media {

// The payload of one source `mdat`. A cut-off last `mdat` ends at the end of
// the file and is marked truncated.
struct MediaDataRange {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    bool truncated = false;
};

struct Track {
    std::size_t index = 0;  // 1-based position among the movie's tracks, for messages
    const Box* trak = nullptr;
    const Box* mdia = nullptr;
    const Box* minf = nullptr;
    const Box* stbl = nullptr;
    FourCC handlerType;
    std::vector<SampleEntry> entries;
    // Its sample tables and edit list as read once (views into `moovBytes`).
    SampleTables tables;
    // For a fragmented movie (read with ReadScope::Everything): `chunks` are
    // the runs of its fragments and `fragmentSamples` the sample table built
    // from them; `firstDecodeTime` is when its first fragment begins, in the
    // media's time scale (a gap before the first sample).
    ChunkTable chunks;
    std::shared_ptr<BuiltSampleTable> fragmentSamples;
    std::uint64_t firstDecodeTime = 0;
    // The start of an audio track's first chunk, up to MaxLeadingBytes of it
    // (read with ReadScope::Everything), and the size of the first sample,
    // which begins it: some configurations that QuickTime writers leave out
    // are built from the stream itself. Empty when the track has no sample
    // or its first chunk does not lie inside the file.
    std::vector<std::uint8_t> leadingBytes;
    std::uint64_t firstSampleSize = 0;
};

// A fragmented recording that was cut off while its last fragment was
// written, or whose last blocks were never written (zeros where boxes should
// be): the complete fragments before it are converted, the cut one is left
// out. `lostSeconds` is its longest track's declared length when its header
// could be read, else that of the last complete fragment, when there is one.
struct Interruption {
    std::optional<double> lostSeconds;
};

// A movie as read from its source: the top-level boxes, the `moov` box held in
// memory with its tree, and one Track per `trak`. Box offsets inside `moov`
// count from the start of `moovBytes`. Not copyable: tracks point into `moov`.
struct Movie {
    // In file order, movie fragments (`moof`) left out; a cut-off mdat keeps
    // its declared size.
    std::vector<BoxHeader> topLevel;
    BoxHeader moovHeader;
    std::vector<std::uint8_t> moovBytes;
    Box moov;
    std::vector<Track> tracks;
    std::vector<MediaDataRange> mediaData;
    // The top-level movie fragments (`moof`), in file order. A movie is
    // fragmented when it has any; an `mvex` alone announces nothing.
    std::vector<BoxHeader> fragments;
    // Set when the last fragment was cut off and is left out.
    std::optional<Interruption> interruption;

    bool fragmented() const { return !fragments.empty(); }

    Movie() = default;
    Movie(const Movie&) = delete;
    Movie& operator=(const Movie&) = delete;

    // The bytes of a box of the moov tree, header included, and its payload.
    std::span<const std::uint8_t> bytesOf(const Box& box) const;
    std::span<const std::uint8_t> payloadOf(const Box& box) const;
};

// The most bytes of an audio track's first chunk kept in its Track: an
// E-AC-3 access unit at its largest (an independent frame and eight
// dependent ones, 4096 bytes each), and at common sizes some dozens of them.
inline constexpr std::size_t MaxLeadingBytes = 9 * 4096;

// Largest movie header read into memory (a ten-hour recording needs a few MB).
inline constexpr std::uint64_t MaxMovieHeaderSize = 512ull << 20;
// Most chunks over all tracks. Each costs some 40 bytes while the output is
// laid out; ten hours at 60 frames a second, a frame per chunk, need 2.2 M.
inline constexpr std::uint64_t MaxChunkCount = 8'000'000;
// Most movie fragments (`moof`), and most media data boxes: each fragment
// also counts as a chunk. Recorders write a fragment every second or few
// (ten hours: some 36,000); one every frame of 25 fps video still fits
// eleven hours. Reading a fragment's header costs some microseconds even
// when it is empty, so the count bounds the time too.
inline constexpr std::uint64_t MaxFragmentCount = 1'000'000;
// Most samples over all tracks of a fragmented movie, whose tables are built
// in memory (up to some 30 bytes a sample): ten hours of 60 frames a second
// with 48 kHz AAC hold 3.9 M.
inline constexpr std::uint64_t MaxFragmentSampleCount = 16'000'000;

// Reads the movie of `source`. Failures are FailureKind::Unreadable with a
// clause ("the 'moov' box is truncated"), or FailureKind::Incompatible with a
// sentence for well-formed movies of a kind the engine does not write
// (compressed header, a fragmented movie cut off in its last fragment).
// `ReadScope::Descriptions` leaves the tracks' chunk tables empty: enough for
// the sample descriptions and the metadata, at a fraction of the cost for a
// long movie, whose index may hold millions of samples. It also leaves the
// movie fragments unread (only their places are listed), so the checks of
// their contents happen when everything is read, before an export; a
// fragmented movie whose last media data box is cut off is refused at either
// scope, as is one that announces fragments and has no sample at all.
// `cancelFlag` (may be null) ends a long read with FailureKind::Cancelled.
enum class ReadScope { Descriptions, Everything };
Result<std::unique_ptr<Movie>> readMovie(const ByteSource& source, ReadScope scope = ReadScope::Everything,
                                         const std::atomic<bool>* cancelFlag = nullptr);

// A movie whose `moov` is held apart from its file (a recording rebuilt
// without an index of its own): `moov` is read as readMovie reads the one
// it finds, chunk tables and all, and `topLevel` and `mediaData` are the
// file's own. The header counts as lying right after the file's end.
Result<std::unique_ptr<Movie>> readMovieWithHeader(const ByteSource& source, std::vector<std::uint8_t> moov,
                                                   std::vector<BoxHeader> topLevel,
                                                   std::vector<MediaDataRange> mediaData);

}  // namespace tavrelin::media
