#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/media/metadata_item.h"
#include "platform/media/source/movie.h"
#include "platform/media/layout/mp4_layout.h"
#include "platform/media/io/result.h"

namespace tavrelin::media {

// The edit list of a track as its entries read, whatever bytes surround
// them (QuickTime may close `edts` with a zero terminator, which the output
// drops).
struct EditList {
    std::uint8_t version = 0;
    std::vector<EditEntry> edits;
    friend bool operator==(const EditList&, const EditList&) = default;
};

// What a sample entry must keep through the conversion: its type, data
// reference index, picture size (video) or channel count and sample rate
// (audio; a QuickTime version-2 rate as the 16.16 value it rounds to), and
// its codec configuration boxes (avcC, hvcC, esds, dOps, …), each whole, in
// order (those inside a sound description's `wave` where that box stands).
// Entries of other tracks are carried whole: `bytes` holds them.
struct EntrySummary {
    FourCC type;
    std::uint16_t dataReferenceIndex = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint32_t channelCount = 0;
    std::uint64_t sampleRate = 0;
    std::vector<std::vector<std::uint8_t>> configurations;
    std::vector<std::uint8_t> bytes;
    friend bool operator==(const EntrySummary&, const EntrySummary&) = default;
};

// What a conversion must keep of one track, as its sample tables say.
struct TrackSummary {
    FourCC handlerType;
    std::uint64_t sampleCount = 0;     // `stsz` / `stz2`
    std::uint64_t sampleBytes = 0;     // the sample sizes summed
    std::uint64_t sampleDuration = 0;  // the `stts` deltas summed, modulo 2^64
    std::uint32_t timescale = 0;       // `mdhd`; 0 without one
    std::uint64_t mediaDuration = 0;   // `mdhd`
    std::uint64_t trackDuration = 0;   // `tkhd`
    std::optional<EditList> editList;  // `edts/elst`
    std::vector<EntrySummary> sampleEntries;

    friend bool operator==(const TrackSummary&, const TrackSummary&) = default;
};

// The summary of a track of `movie`, read with ReadScope::Everything. The
// same function serves the source and the read-back output, so a track's
// figures are compared with themselves, not with two readings of them.
TrackSummary summarizeTrack(const Movie& movie, const Track& track);

// Before the output gets its name: reads its header (`layout.header`, ftyp +
// moov, final once laid out) back with the engine's own reader and checks it
// against the source, not against what the builder meant to write: the same
// tracks with the source's samples, every chunk where its source bytes are
// copied, each sample entry with what it must keep (its type as the codec
// table translates it) and its codec configuration byte for byte, exactly
// the movie-level metadata items of `items` that are written back (per
// format, in order). The movie header, media times and edit lists are the
// source's; a fragmented source's were written before its samples and are
// rebuilt, so there they must agree with each other and with the samples:
// the edits of a track add up to its duration, the movie lasts as long as
// its longest track, and each track's media covers its samples.
// A track of `flac` must instead hold its FLAC frames: as many samples and
// bytes as were encoded, lasting as long as the source's PCM, the FLAC
// sample entry of the source entry's format and STREAMINFO, each chunk the
// size of the frames placed in it and where the layout copies them; the
// decoded audio itself is checked once written (flac_check.h).
// Every failure is FailureKind::IO: a difference names what differs, and an
// output our reader cannot read back says the reader's clause.
Result<void> verifyOutput(const Movie& source, const Mp4Layout& layout, const std::vector<MetadataItem>& items,
                          std::span<const FlacTrack> flac = {});

}  // namespace tavrelin::media
