/*
 * Checks that a FLAC track written into the output file decodes back to the source's PCM samples.
 * checkFlacTrack finds where each MP4 sample, one FLAC frame, lies in the output. It then splits
 * the frames into stretches of FramesPerStretch and runs checkStretch on each through runInOrder,
 * whose deliver step turns an unfaithful stretch into a failure. Each stretch has its own decoder,
 * fed by readBytes with the shared head and then the stretch's frames read back from the output.
 * `decoded` compares every decoded block with the source.
 */
#include "platform/media/verify/flac_check.h"

#include <FLAC/stream_decoder.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>

#include "platform/media/encode/ordered_work.h"
#include "platform/media/encode/pcm_reader.h"
#include "platform/media/io/errno_text.h"

namespace tavrelin::media {
namespace {

// FLAC frames decoded by one task.
constexpr std::size_t FramesPerStretch = 64;

// `track` is 0-based; the message names it 1-based.
Failure notFaithful(std::size_t track) {
    return {FailureKind::IO, "The audio of track " + std::to_string(track + 1) +
                              " stored as FLAC did not decode to the source's samples, so it was not saved."};
}

// What every stretch shares: the stream's head, where each frame lies in
// the output, and the source's samples.
struct Stream {
    int outputFd = -1;
    std::vector<std::uint8_t> head;             // "fLaC" and STREAMINFO as the last metadata block
    std::vector<std::uint64_t> frameOffsets;    // in the output, one per MP4 sample
    const std::vector<std::uint32_t>* sizes = nullptr;
    const PcmReader* source = nullptr;
    std::uint32_t blockSize = 0;
    std::uint64_t totalFrames = 0;  // PCM frames
    const std::atomic<bool>* cancelled = nullptr;
};

// One stretch as the decoder reads it: the head, then the stretch's FLAC
// frames one after another; and what decoding them found.
struct Stretch {
    const Stream* stream = nullptr;
    std::size_t first = 0, end = 0;  // FLAC frames [first, end)
    std::size_t frame = 0;           // being read
    // Bytes of frame `frame` already handed over; this equals the frame's size once the frame is
    // finished.
    std::uint64_t inFrame = 0;
    std::uint64_t position = 0;      // bytes handed to the decoder
    std::optional<Failure> failure;

    std::size_t decoded = 0;  // frames decoded so far
    bool faithful = true;
    std::vector<std::uint8_t> bytes;
    std::vector<std::int32_t> samples;
};

// Serves the head first, then the frames. Finished frames are stepped past, back-to-back frames
// are read in one pread up to the decoder's request, and the bytes received are charged frame by
// frame. Example: frames of 100 and 50 bytes lie together and 120 bytes are asked for. The run
// grows to 150 and 120 bytes are read; the first frame takes 100, and the second's inFrame ends at
// 20.
FLAC__StreamDecoderReadStatus readBytes(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client) {
    auto& r = *static_cast<Stretch*>(client);
    const Stream& s = *r.stream;
    if (s.cancelled && s.cancelled->load()) {
        r.failure = cancelled();
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    }
    std::size_t given = 0;
    if (r.position < s.head.size()) {
        given = std::min<std::size_t>(*bytes, s.head.size() - std::size_t(r.position));
        std::copy_n(s.head.begin() + std::ptrdiff_t(r.position), given, buffer);
    } else {
        while (r.frame < r.end && r.inFrame == (*s.sizes)[r.frame]) {
            ++r.frame;
            r.inFrame = 0;
        }
        if (r.frame == r.end) {
            *bytes = 0;
            return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
        }
        // Frames of one chunk lie back to back: read on through them.
        std::uint64_t run = (*s.sizes)[r.frame] - r.inFrame;
        for (std::size_t f = r.frame + 1; f < r.end && run < *bytes &&
                                          s.frameOffsets[f] == s.frameOffsets[f - 1] + (*s.sizes)[f - 1];
             ++f)
            run += (*s.sizes)[f];
        const std::size_t want = std::size_t(std::min<std::uint64_t>(*bytes, run));
        const ssize_t n = ::pread(s.outputFd, buffer, want, off_t(s.frameOffsets[r.frame] + r.inFrame));
        if (n <= 0) {
            // EINTR repeats the same request; a zero read means the output ends before the frame
            // does.
            if (n < 0 && errno == EINTR) return readBytes(nullptr, buffer, bytes, client);
            r.failure = Failure{FailureKind::IO, n < 0 ? errnoText(errno) : "The converted movie could not be read back."};
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        }
        given = std::size_t(n);
        for (std::uint64_t left = given; left > 0;) {
            const std::uint64_t step = std::min(left, (*s.sizes)[r.frame] - r.inFrame);
            r.inFrame += step;
            left -= step;
            if (left > 0) {
                ++r.frame;
                r.inFrame = 0;
            }
        }
    }
    r.position += given;
    *bytes = given;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

// Reports the bytes handed over so far, which lets checkStretch ask for the decode position.
FLAC__StreamDecoderTellStatus tell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client) {
    *offset = static_cast<Stretch*>(client)->position;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

// Each decoded frame must be the next of the stream, a whole block unless
// it is the stream's last, and hold the source's samples at its place.
FLAC__StreamDecoderWriteStatus decoded(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                       const FLAC__int32* const channels[], void* client) {
    auto& r = *static_cast<Stretch*>(client);
    const Stream& s = *r.stream;
    const auto& h = frame->header;
    // Frames are numbered in decode order from the stretch's first. With a block size of 4096,
    // frame 3 must start at sample 12288. The stream's last frame must hold the remainder: 10000
    // PCM frames in blocks of 4096 leave 1808 for frame 2.
    const std::uint64_t index = r.first + r.decoded++;
    const std::uint64_t start = index * s.blockSize;
    const auto& format = s.source->format();
    const bool last = index + 1 == s.frameOffsets.size();
    bool holds = h.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER && h.number.sample_number == start &&
                 h.channels == format.channels && h.bits_per_sample == format.bitsPerSample &&
                 index < s.frameOffsets.size() && start <= s.totalFrames &&
                 (last ? h.blocksize == s.totalFrames - start : h.blocksize == s.blockSize);
    if (holds) {
        if (auto read = s.source->read(start, h.blocksize, r.bytes, r.samples); !read) {
            r.failure = read.failure();
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        const std::size_t width = format.channels;
        // Source samples are interleaved by channel, so channel c of PCM frame i is at i times the
        // channel count plus c.
        for (std::size_t c = 0; holds && c < width; ++c)
            for (std::size_t i = 0; i < h.blocksize; ++i)
                if (channels[c][i] != r.samples[i * width + c]) {
                    holds = false;
                    break;
                }
    }
    if (holds) return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    r.faithful = false;
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
}

// Any stream error marks the stretch unfaithful, and checkStretch's loop stops on it.
void streamError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client) {
    static_cast<Stretch*>(client)->faithful = false;
}

struct DecoderDeleter {
    void operator()(FLAC__StreamDecoder* d) const { FLAC__stream_decoder_delete(d); }
};

// Decodes frames [first, end): each MP4 sample must end where one decoded
// frame ends, and nothing may follow the stretch's last.
Result<bool> checkStretch(const Stream& stream, std::size_t first, std::size_t end) {
    Stretch r;
    r.stream = &stream;
    r.first = r.frame = first;
    r.end = end;
    std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder(FLAC__stream_decoder_new());
    if (!decoder) return Failure{FailureKind::IO, "There was not enough memory to convert this movie."};
    // The samples are compared one by one; an MD5 over a stretch would say less.
    FLAC__stream_decoder_set_md5_checking(decoder.get(), false);
    if (FLAC__stream_decoder_init_stream(decoder.get(), readBytes, nullptr, tell, nullptr, nullptr, decoded, nullptr,
                                         streamError, &r) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return Failure{FailureKind::IO, "The audio decoder could not be set up."};

    // After the metadata, each pass must decode exactly one frame and leave the decode position at
    // the head size plus the sizes so far. This shows that each MP4 sample ends where its frame
    // ends. A final step must reach end of stream, so no bytes after the stretch can decode as
    // more.
    bool faithful = FLAC__stream_decoder_process_until_end_of_metadata(decoder.get());
    std::uint64_t sampleEnd = stream.head.size();
    for (std::size_t f = first; faithful && r.faithful && f < end; ++f) {
        const std::size_t before = r.decoded;
        faithful = FLAC__stream_decoder_process_single(decoder.get()) && r.decoded == before + 1;
        sampleEnd += (*stream.sizes)[f];
        FLAC__uint64 at = 0;
        faithful = faithful && FLAC__stream_decoder_get_decode_position(decoder.get(), &at) && at == sampleEnd;
    }
    if (faithful && r.faithful)
        faithful = FLAC__stream_decoder_process_single(decoder.get()) &&
                   FLAC__stream_decoder_get_state(decoder.get()) == FLAC__STREAM_DECODER_END_OF_STREAM;
    FLAC__stream_decoder_finish(decoder.get());
    // An I/O failure or cancellation from a callback outranks the verdict.
    if (r.failure) return *r.failure;
    return faithful && r.faithful && r.decoded == end - first;
}

}  // namespace

Result<void> checkFlacTrack(int sourceFd, int outputFd, const FlacTrack& flac,
                            const std::vector<std::uint64_t>& chunkOffsets, const std::atomic<bool>* cancelled,
                            unsigned threads) {
    const auto& sizes = flac.samples->sampleSizes();
    const auto& perChunk = flac.samples->chunkSampleCounts();
    if (perChunk.size() != chunkOffsets.size()) return notFaithful(flac.track);
    const auto info = unpackStreamInfo(flac.streamInfo);
    // One nonzero block size is required because `decoded` places frame i at i times that size.
    if (info.minBlockSize != info.maxBlockSize || info.minBlockSize == 0 || info.totalSamples != flac.totalFrames)
        return notFaithful(flac.track);

    const PcmReader source(sourceFd, flac.format, flac.sourceChunks);
    Stream stream;
    stream.outputFd = outputFd;
    // "fLaC", then STREAMINFO as the last metadata block (34 bytes), sized
    // once and filled in place.
    constexpr std::uint8_t Marker[] = {'f', 'L', 'a', 'C', 0x80, 0, 0, 34};
    stream.head.resize(sizeof Marker + flac.streamInfo.size());
    std::copy(std::begin(Marker), std::end(Marker), stream.head.begin());
    std::copy(flac.streamInfo.begin(), flac.streamInfo.end(), stream.head.begin() + sizeof Marker);
    stream.sizes = &sizes;
    stream.source = &source;
    stream.blockSize = info.minBlockSize;
    stream.totalFrames = flac.totalFrames;
    stream.cancelled = cancelled;
    stream.frameOffsets.reserve(sizes.size());
    std::size_t sample = 0;
    // Frames in a chunk follow each other: a chunk at 1000 with samples of 300 and 200 bytes gives
    // offsets 1000 and 1300. Counts beyond the sizes are cut off, and too few offsets are refused
    // below.
    for (std::size_t c = 0; c < perChunk.size(); ++c) {
        std::uint64_t at = chunkOffsets[c];
        for (std::uint32_t s = 0; s < perChunk[c] && sample < sizes.size(); ++s) {
            stream.frameOffsets.push_back(at);
            at += sizes[sample++];
        }
    }
    if (stream.frameOffsets.size() != sizes.size()) return notFaithful(flac.track);
    // An empty track passes only if the source has no frames.
    if (sizes.empty()) return flac.totalFrames == 0 ? Result<void>{} : notFaithful(flac.track);

    // Rounds up: 130 frames make stretches [0,64), [64,128) and [128,130).
    const std::size_t count = (sizes.size() + FramesPerStretch - 1) / FramesPerStretch;
    const std::function<Result<bool>(std::size_t)> work = [&](std::size_t i) {
        return checkStretch(stream, i * FramesPerStretch, std::min(sizes.size(), (i + 1) * FramesPerStretch));
    };
    const std::function<Result<void>(std::size_t, bool&)> deliver = [&](std::size_t, bool& faithful) -> Result<void> {
        if (!faithful) return notFaithful(flac.track);
        return {};
    };
    return runInOrder(count, workThreads(threads), work, deliver);
}

}  // namespace tavrelin::media
