#pragma once

// A QuickTime movie built byte by byte, shaped like a phone's: `ftyp qt`,
// `wide`, `mdat`, then `moov`, with Pascal handler names, Macintosh language
// codes, `alis` data references and movie-level metadata.

#include <functional>
#include <string>
#include <vector>

#include "box_bytes.h"

namespace tavrelin::media::test {

struct TrackPlan {
    std::string handler = "vide";
    Bytes sampleEntry;                    // one whole stsd entry
    std::vector<std::uint32_t> sampleSizes;
    std::uint32_t samplesPerChunk = 1;
    std::uint16_t language = 0;           // mdhd language field
    std::string handlerName = "Core Media Video";
    std::string dataReference = "alis";   // entry type; flag 1 (self-contained)
    std::uint32_t dataReferenceFlags = 1;
    Bytes extraTrackBoxes;                // e.g. load, clip
    Bytes extraSampleTableBoxes;          // e.g. ctts, stss
    std::uint32_t entryCount = 1;         // entries `sampleEntry` holds, one after the other
};

inline TrackPlan trackPlan(std::string handler, Bytes entry, std::vector<std::uint32_t> sizes,
                           std::uint32_t samplesPerChunk, std::uint16_t language) {
    TrackPlan t;
    t.handler = std::move(handler);
    t.sampleEntry = std::move(entry);
    t.sampleSizes = std::move(sizes);
    t.samplesPerChunk = samplesPerChunk;
    t.language = language;
    return t;
}

struct MoviePlan {
    std::vector<TrackPlan> tracks;
    Bytes extraMoovBoxes;   // e.g. udta, meta
    bool moovFirst = false;
    // Moves every chunk offset by this much (to point outside mdat).
    std::int64_t chunkOffsetSkew = 0;
};

// Sample bytes: sample i of track t is filled with byte (t * 16 + i) & 0xFF.
Bytes buildQuickTimeMovie(const MoviePlan& plan);

// Entries in QuickTime form.
Bytes avcEntry();
Bytes soundEntryV1WithWave(const Bytes& esds);
Bytes soundEntryV2WithWave(const Bytes& esds, double sampleRate, std::uint32_t channels);
Bytes esdsBox();

// The movie-level metadata boxes of a phone.
Bytes phoneQuickTimeMetadata();
// A QuickTime-layout moov/meta with `count` mdta keys, each with one UTF-8 value.
Bytes manyKeysQuickTimeMetadata(std::size_t count);
Bytes iTunesUserDataMeta();

}  // namespace tavrelin::media::test
