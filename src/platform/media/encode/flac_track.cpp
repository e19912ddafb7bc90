/*
 * Turns the movie's PCM tracks that the codec table stores as FLAC into planned FlacTracks,
 * checking each chunk table against the format and the sample durations, and then encodes them.
 * planFlacTracks must run first. encodeTrack feeds a PcmReader over the planned chunks to the
 * stretch encoder. Its sink lambda appends each frame to the shared AppendSink, adds it to the
 * track's built sample table and credits its bytes to the source chunk where the frame begins.
 * pcmBytesOf gives the total that progress reports count toward.
 */
#include "platform/media/encode/flac_track.h"

#include <algorithm>

#include "platform/media/boxes/byte_cursor.h"
#include "platform/media/codecs/codec_policy.h"
#include "platform/media/encode/ordered_work.h"
#include "platform/media/source/sample_table.h"

namespace tavrelin::media {
namespace {

Failure damaged(const std::string& what) { return unreadable("the PCM audio " + what); }

std::uint64_t constantSampleSize(const Track& track) {
    return track.tables.sizes ? track.tables.sizes->constantSize() : 0;
}

std::uint64_t sampleDurationSum(const Track& track) {
    return track.tables.times ? summedDurations(*track.tables.times) : 0;
}

// Encodes one track, placing each frame into the chunk its first sample
// comes from.
Result<void> encodeTrack(FlacTrack& track, int sourceFd, AppendSink& sink, const EncodeControl& control) {
    // One byte counter per source chunk, and the sink's size now, which is where this track's
    // first frame will land.
    track.encodedBytes.assign(track.sourceChunks.size(), 0);
    track.sinkOffset = sink.size();
    track.samples = std::make_shared<BuiltSampleTable>();

    // The chunk a frame starting at `frameStart` belongs to: frames come out
    // in order, so the search only ever moves forward.
    std::size_t placing = 0;
    // The end, in frames from the track's start, of the chunk now taking frames; 0 when there are
    // no chunks.
    std::uint64_t placingEnd = track.sourceChunks.empty() ? 0 : track.sourceChunks[0].frames;
    std::uint64_t frameStart = 0;
    auto sinkFrame = [&](std::span<const std::uint8_t> frame, std::uint32_t blockSize) -> Result<void> {
        // Moves forward, closing a chunk on each step, while the frame begins at or past the
        // current chunk's end, but never past the last chunk. With chunks of 3000 and 3000 frames
        // and blocks of 2048, the frames at 0 and 2048 go to chunk 0 and the frame at 4096 goes to
        // chunk 1.
        while (frameStart >= placingEnd && placing + 1 < track.sourceChunks.size()) {
            track.samples->endChunk(1);
            ++placing;
            placingEnd += track.sourceChunks[placing].frames;
        }
        if (auto appended = sink.append(frame); !appended) return appended;
        track.samples->add({blockSize, std::uint32_t(frame.size()), 0, true});
        track.encodedBytes[placing] += frame.size();
        frameStart += blockSize;
        return {};
    };
    // The digest is started before encoding reads the source, and is told whether more than one
    // work thread is in use.
    if (control.digest)
        track.digest = StreamDigest::start(sourceFd, track.format, track.sourceChunks, control.cancelled,
                                           workThreads(control.threads) > 1);
    const PcmReader pcm(sourceFd, track.format, track.sourceChunks);
    auto info = encodeFlacInStretches(pcm, sinkFrame, control);
    if (!info) return info.failure();
    // Closes the chunk that took the last frames; the STREAMINFO kept here still has its MD5 at 0.
    track.samples->endChunk(1);
    track.streamInfo = *info;
    return {};
}

// Whether every sample of the track is one byte long (as its own table or
// its fragments say).
bool oneByteSamples(const Track& track) {
    if (!track.fragmentSamples) return constantSampleSize(track) == 1;
    const auto& sizes = track.fragmentSamples->sampleSizes();
    // An empty size list counts as not one byte long.
    return !sizes.empty() && std::ranges::all_of(sizes, [](std::uint32_t size) { return size == 1; });
}

}  // namespace

Result<std::vector<PcmChunk>> pcmChunksOf(const Track& track, const PcmFormat& format) {
    const std::uint64_t frameBytes = format.bytesPerFrame();
    // A size of 1 for frames wider than a byte counts frames, not bytes.
    const bool countsFrames = oneByteSamples(track) && frameBytes > 1;
    std::vector<PcmChunk> chunks;
    chunks.reserve(track.chunks.offsets.size());
    std::uint64_t frames = 0;
    for (std::size_t i = 0; i < track.chunks.offsets.size(); ++i) {
        PcmChunk chunk;
        chunk.offset = track.chunks.offsets[i];
        const std::uint64_t size = track.chunks.sizes[i];
        if (countsFrames) {
            // Keeps size × frameBytes from wrapping.
            if (size > UINT64_MAX / frameBytes) return damaged("has a chunk too large to read");
            chunk.frames = size;
            chunk.bytes = size * frameBytes;
        } else {
            // With 4-byte frames, a chunk of 6 bytes fails here.
            if (size % frameBytes != 0) return damaged("has a chunk that does not hold whole frames");
            chunk.frames = size / frameBytes;
            chunk.bytes = size;
        }
        frames += chunk.frames;
        chunks.push_back(chunk);
    }
    // The samples of a fragmented movie are in its fragments.
    const std::uint64_t lasts = track.fragmentSamples ? track.fragmentSamples->mediaDuration() : sampleDurationSum(track);
    if (frames != lasts) return damaged("does not last as long as its samples say");
    return chunks;
}

Result<std::vector<FlacTrack>> planFlacTracks(const Movie& movie) {
    std::vector<FlacTrack> tracks;
    for (std::size_t t = 0; t < movie.tracks.size(); ++t) {
        const Track& source = movie.tracks[t];
        if (!isStoredAsFlac(source)) continue;
        auto format = pcmFormatOf(source.entries.front().bytes);
        if (!format) return format.failure();
        auto chunks = pcmChunksOf(source, *format);
        if (!chunks) return chunks.failure();
        FlacTrack track;
        track.track = t;
        track.format = *format;
        track.sourceChunks = std::move(*chunks);
        for (const auto& chunk : track.sourceChunks) track.totalFrames += chunk.frames;
        tracks.push_back(std::move(track));
    }
    return tracks;
}

Result<void> encodeFlacTracks(std::vector<FlacTrack>& tracks, int sourceFd, AppendSink& sink,
                              const EncodeControl& control) {
    // Stops at the first failing track; the frames of the tracks before it are already in the
    // sink.
    for (auto& track : tracks)
        if (auto encoded = encodeTrack(track, sourceFd, sink, control); !encoded) return encoded;
    return {};
}

std::uint64_t pcmBytesOf(const std::vector<FlacTrack>& tracks) {
    std::uint64_t total = 0;
    for (const auto& track : tracks)
        for (const auto& chunk : track.sourceChunks) total += chunk.bytes;
    return total;
}

}  // namespace tavrelin::media
