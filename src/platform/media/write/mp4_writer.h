#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "platform/media/encode/flac_track.h"
#include "platform/media/io/append_sink.h"
#include "platform/media/io/result.h"
#include "platform/media/layout/mp4_layout.h"
#include "platform/media/metadata_item.h"
#include "platform/media/source/movie.h"

namespace tavrelin::media {

struct WriteControl {
    const std::atomic<bool>* cancelled = nullptr;
    // Called with the fraction done, 0…1.
    std::function<void(double)> progress;
    std::uint64_t blockSize = 4096;
};

// Where the PCM tracks that the codec table stores as FLAC are read from and
// their frames go: a scratch file beside the output, or a CountingSink when
// nothing is to be written (a dry run encodes all the same: the sizes of the
// frames decide the layout).
struct FlacEncoding {
    int sourceFd = -1;
    AppendSink* sink = nullptr;
    // Called with the fraction of the PCM encoded, 0…1.
    std::function<void(double)> progress;
    // Whether the FLAC streams' MD5s are computed (only for an output that is written).
    bool digest = true;
};

// What a conversion decided before writing: the laid-out output, and the
// tracks stored as FLAC with their chunk offsets in the output.
struct PlannedMp4 {
    Mp4Layout layout;
    std::vector<FlacTrack> flac;
    std::vector<std::vector<std::uint64_t>> flacChunkOffsets;  // per entry of `flac`
    std::vector<std::uint64_t> flacDigestOffsets;              // per entry of `flac`: its MD5 in the header
};

// The PCM tracks that the codec table stores as FLAC, planned (flac_track.h)
// with their chunks checked to lie in the media data, apart from every other
// sample: everything about them that can be settled before any is encoded.
Result<std::vector<FlacTrack>> planFlac(const Movie& movie);

// Everything a conversion decides before it writes a byte, once `flac`
// (planFlac's tracks of `movie`) is planned: their frames encoded through
// `encoding` (needed only when there are such tracks), the header built with
// `items`, laid out on `blockSize` and read back as the source
// (output_verifier.h). A movie this accepts is written by `writeMp4`, which
// checks only the decoded FLAC once written; a dry run stops here.
// `cancelled` is honoured while the metadata is built and audio encoded.
Result<PlannedMp4> planMp4(const Movie& movie, std::vector<FlacTrack> flac, const std::vector<MetadataItem>& items,
                           std::uint64_t blockSize, const std::atomic<bool>* cancelled = nullptr,
                           const FlacEncoding* encoding = nullptr);

// Writes a planned output into `outputFd` (empty, positioned nowhere in
// particular: all writes are positional): the laid-out header, kept top-level
// boxes and the sample data, each byte copied once from `sourceFd`, FLAC
// frames from `scratchFd` (the flushed sink they were encoded into); then
// the FLAC frames are decoded back from the output (flac_check.h) and the
// MD5 of each FLAC stream, computed meanwhile, is put into the header.
// `control.cancelled` is honoured while data is copied and checked;
// `control.blockSize` must be the one the layout was planned on.
Result<void> writeMp4(const PlannedMp4& plan, int sourceFd, int outputFd, const WriteControl& control,
                      int scratchFd = -1);

}  // namespace tavrelin::media
