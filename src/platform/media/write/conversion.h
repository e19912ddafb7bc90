#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/media/codecs/codec_policy.h"
#include "platform/media/io/append_sink.h"
#include "platform/media/io/byte_source.h"
#include "platform/media/io/result.h"
#include "platform/media/metadata_item.h"
#include "platform/media/rebuild/rebuilt_movie.h"
#include "platform/media/source/movie.h"
#include "platform/media/write/mp4_writer.h"

namespace tavrelin::media {

// The stages of a conversion, in the order they run.
enum class ConversionStage {
    Read,         // the source read (or, for a recording without an index, rebuilt)
    Policy,       // its streams checked against the codec table
    Metadata,     // its metadata items read (and the items to write settled)
    FlacPlanned,  // the PCM to store as FLAC planned, its chunks checked: nothing encoded yet
    Planned,      // the PCM encoded, the header built, laid out and read back: ready to write
};

// What a conversion is asked to do, by the export and by its dry run alike.
struct ConversionRequest {
    const ByteSource* source = nullptr;  // the movie file
    int sourceFd = -1;                   // the same file, for the PCM encoder
    PcmHandling pcm = PcmHandling::Refuse;
    // The movie-level items to write back; empty: the source's own.
    std::optional<std::vector<MetadataItem>> items;
    // The output file system's block size, which the media data is aligned on.
    std::uint64_t outputBlockSize = 4096;
    const std::atomic<bool>* cancelled = nullptr;
    // Where encoded FLAC frames go, asked for only when a track is stored as
    // FLAC (null, or returning null: they are counted only, as a dry run does).
    std::function<Result<AppendSink*>()> flacSink;
    std::function<void(double)> encodingProgress;  // the fraction of the PCM encoded
    bool digest = true;                            // compute the FLAC streams' MD5s
    // A movie recorded by the same device with the same settings: a source
    // that is a recording interrupted before its index was written is read
    // by rebuilding its index from it. Empty: such a source is refused.
    std::string referencePath;
    std::function<void(double)> findingProgress;  // the fraction of such a recording searched
    // The last stage to run: a check that the source would convert, short
    // of encoding its audio (which takes as long as converting), stops at
    // FlacPlanned.
    ConversionStage until = ConversionStage::Planned;
};

// A conversion settled before its first byte is written.
struct Conversion {
    std::unique_ptr<Movie> movie;
    ConversionStage reached = ConversionStage::Read;  // the request's `until` once it succeeds
    PlannedMp4 plan;  // from the Planned stage on
    std::uint64_t blockSize = 0;  // the grid the layout is aligned on
    std::optional<RebuildSummary> rebuilt;  // the source was read by rebuilding its index
};

// The one sequence of a conversion's stages (ConversionStage), in order, up
// to `request.until`: the source read (or, for a recording without an index
// and a reference, rebuilt), the codec policy, the metadata items, the PCM
// to store as FLAC planned (planFlac), then encoded and the header built,
// laid out and read back (planMp4). Writing it (writeMp4) is the one stage
// left. Fails with the first stage's failure.
Result<Conversion> planConversion(ConversionRequest request);

// The grid sample data is laid out on for an output on a file system of
// `blockSize`.
std::uint64_t alignmentUnit(const Movie& movie, std::uint64_t blockSize);

}  // namespace tavrelin::media
