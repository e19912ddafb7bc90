#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/media/codecs/pcm_format.h"
#include "platform/media/encode/flac_encoder.h"
#include "platform/media/encode/flac_stretch_encoding.h"
#include "platform/media/encode/pcm_reader.h"
#include "platform/media/encode/stream_digest.h"
#include "platform/media/io/append_sink.h"
#include "platform/media/source/built_sample_table.h"
#include "platform/media/source/movie.h"

namespace tavrelin::media {

// The chunks of a PCM track read with ReadScope::Everything. QuickTime may
// index PCM one frame per sample with a sample size of 1 whatever a frame's
// width; otherwise the sample sizes are bytes and each chunk must hold whole
// frames. The frames must add up to the track's sample durations.
Result<std::vector<PcmChunk>> pcmChunksOf(const Track& track, const PcmFormat& format);

// A PCM track stored as FLAC: one FLAC frame per MP4 sample. Each frame goes
// into the chunk where its first sample lay in the source, so the encoded
// audio sits where its PCM sat; a source chunk in which no frame begins
// becomes none.
struct FlacTrack {
    std::size_t track = 0;  // index into Movie::tracks
    PcmFormat format;
    FlacStreamInfo streamInfo{};                      // its MD5 0 until `digest` gives it
    std::shared_ptr<StreamDigest> digest;             // the samples' MD5, on its way (none for a dry run)
    std::uint64_t totalFrames = 0;                    // PCM frames encoded (the whole media)
    std::vector<PcmChunk> sourceChunks;               // the PCM chunks the FLAC chunks replace
    std::vector<std::uint64_t> encodedBytes;          // per source chunk: the FLAC bytes placed there
    std::uint64_t sinkOffset = 0;                     // where the track's frames begin in the sink
    std::shared_ptr<BuiltSampleTable> samples;        // the FLAC frames, chunk by chunk
};

// The tracks that the codec table stores as FLAC, with their format and
// PCM chunks and nothing encoded yet: what the layout needs to check that
// every chunk lies in the media data before a byte is read.
Result<std::vector<FlacTrack>> planFlacTracks(const Movie& movie);

// Encodes the planned tracks one after another into `sink` (their frames,
// nothing else), each on several threads (flac_stretch_encoding.h), and
// starts each track's digest (unless control.digest is false). Memory
// does not grow with the length of the audio beyond a few bytes per frame.
// Fails as cancelled when cancelled, with an I/O failure when the source
// cannot be read or the sink cannot take the bytes (its own failure), or
// when an encoder fails.
Result<void> encodeFlacTracks(std::vector<FlacTrack>& tracks, int sourceFd, AppendSink& sink,
                              const EncodeControl& control);

// The PCM bytes the planned tracks hold: the measure of the encoding's progress.
std::uint64_t pcmBytesOf(const std::vector<FlacTrack>& tracks);

}  // namespace tavrelin::media
