#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "platform/media/boxes/chunk_offsets.h"
#include "platform/media/encode/flac_track.h"
#include "platform/media/metadata_item.h"
#include "platform/media/source/movie.h"
#include "platform/media/boxes/out_box.h"

namespace tavrelin::media {

// The output `moov` and the chunk-offset tables inside it (one per track, in
// track order), still holding source offsets. Boxes that need no change point
// into `movie`, which must outlive the result.
struct MovieBuild {
    OutBox moov;
    std::vector<std::shared_ptr<ChunkOffsetTable>> chunkOffsets;
    // Brand facts for `ftyp`.
    bool hasAvc = false;
    bool hasIso4Features = false;  // `ctts` version 1 or `cslg`
    bool hasDolbyVision = false;   // `dvcC` / `dvvC`
};

// A box buildMovie makes anew where the box kinds say Rebuild, under the
// parent it makes it in.
struct RebuiltBox {
    FourCC type;
    FourCC parent;
};
std::span<const RebuiltBox> rebuiltBoxes();

// Applies the QuickTime → MP4 translations to every track and writes `items`
// back as movie-level metadata. Fails with a readable reason (external data
// reference, untranslatable sound description, damaged box), or cancelled
// when `cancelled` is raised while the metadata is built. The tracks of
// `flac` (encoded) get the FLAC sample entry and sample tables of their
// frames; their chunk offsets hold the source offsets of the PCM chunks the
// FLAC chunks replace.
Result<MovieBuild> buildMovie(const Movie& movie, const std::vector<MetadataItem>& items,
                              const std::atomic<bool>* cancelled = nullptr, std::span<const FlacTrack> flac = {});

}  // namespace tavrelin::media
