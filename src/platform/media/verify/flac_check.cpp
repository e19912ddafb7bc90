#include "platform/media/verify/flac_check.h"

#include <FLAC/stream_decoder.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/media/io/errno_text.h"
#include "platform/media/io/range_copier.h"

namespace tavrelin::media {
namespace {

constexpr std::size_t ReadSize = 1u << 20;

Failure notFaithful(std::size_t track) {
    return {FailureKind::IO, "The audio of track " + std::to_string(track + 1) +
                              " stored as FLAC did not decode to the source's samples, so it was not saved."};
}

// The stream the decoder reads: "fLaC", STREAMINFO as the last metadata
// block, then the samples of the track as the output holds them.
struct Reader {
    int fd = -1;
    std::vector<std::uint8_t> head;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> chunks;  // output offset, bytes
    std::size_t chunk = 0;
    std::uint64_t inChunk = 0;
    std::uint64_t position = 0;  // bytes handed to the decoder
    const std::atomic<bool>* cancelled = nullptr;
    std::optional<Failure> failure;

    std::uint64_t decodedFrames = 0;
    std::uint32_t lastBlockSize = 0;
    bool streamError = false;
};

FLAC__StreamDecoderReadStatus readBytes(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client) {
    auto& r = *static_cast<Reader*>(client);
    if (r.cancelled && r.cancelled->load()) {
        r.failure = cancelled();
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    }
    std::size_t given = 0;
    if (r.position < r.head.size()) {
        given = std::min<std::size_t>(*bytes, r.head.size() - std::size_t(r.position));
        std::copy_n(r.head.begin() + std::ptrdiff_t(r.position), given, buffer);
    } else {
        while (r.chunk < r.chunks.size() && r.inChunk == r.chunks[r.chunk].second) {
            ++r.chunk;
            r.inChunk = 0;
        }
        if (r.chunk == r.chunks.size()) {
            *bytes = 0;
            return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
        }
        const auto& [offset, size] = r.chunks[r.chunk];
        const std::size_t want = std::size_t(std::min<std::uint64_t>(*bytes, size - r.inChunk));
        const ssize_t n = ::pread(r.fd, buffer, want, off_t(offset + r.inChunk));
        if (n <= 0) {
            if (n < 0 && errno == EINTR) return readBytes(nullptr, buffer, bytes, client);
            r.failure = Failure{FailureKind::IO, n < 0 ? errnoText(errno) : "The converted movie could not be read back."};
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        }
        given = std::size_t(n);
        r.inChunk += given;
    }
    r.position += given;
    *bytes = given;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderTellStatus tell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client) {
    *offset = static_cast<Reader*>(client)->position;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderWriteStatus decoded(const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[],
                                       void* client) {
    auto& r = *static_cast<Reader*>(client);
    r.decodedFrames += frame->header.blocksize;
    r.lastBlockSize = frame->header.blocksize;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void streamError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client) {
    static_cast<Reader*>(client)->streamError = true;
}

struct DecoderDeleter {
    void operator()(FLAC__StreamDecoder* d) const { FLAC__stream_decoder_delete(d); }
};

}  // namespace

Result<void> checkFlacTrack(int outputFd, const FlacTrack& flac, const std::vector<std::uint64_t>& chunkOffsets,
                            const std::atomic<bool>* cancelled) {
    const auto& sizes = flac.samples->sampleSizes();
    const auto& perChunk = flac.samples->chunkSampleCounts();
    if (perChunk.size() != chunkOffsets.size()) return notFaithful(flac.track);

    Reader r;
    r.fd = outputFd;
    r.cancelled = cancelled;
    r.head = {'f', 'L', 'a', 'C', 0x80, 0, 0, 34};
    r.head.insert(r.head.end(), flac.streamInfo.begin(), flac.streamInfo.end());
    std::size_t sample = 0;
    for (std::size_t c = 0; c < perChunk.size(); ++c) {
        std::uint64_t bytes = 0;
        for (std::uint32_t s = 0; s < perChunk[c]; ++s) bytes += sizes[sample++];
        r.chunks.push_back({chunkOffsets[c], bytes});
    }

    std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder(FLAC__stream_decoder_new());
    if (!decoder) return Failure{FailureKind::IO, "There was not enough memory to convert this movie."};
    FLAC__stream_decoder_set_md5_checking(decoder.get(), true);
    if (FLAC__stream_decoder_init_stream(decoder.get(), readBytes, nullptr, tell, nullptr, nullptr, decoded, nullptr,
                                         streamError, &r) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return Failure{FailureKind::IO, "The audio decoder could not be set up."};

    bool faithful = FLAC__stream_decoder_process_until_end_of_metadata(decoder.get()) && !r.streamError;
    // Each MP4 sample must end where one decoded frame ends.
    std::uint64_t sampleEnd = r.head.size();
    for (std::size_t s = 0; faithful && s < sizes.size(); ++s) {
        const std::uint64_t before = r.decodedFrames;
        faithful = FLAC__stream_decoder_process_single(decoder.get()) && !r.streamError && r.decodedFrames > before;
        sampleEnd += sizes[s];
        FLAC__uint64 at = 0;
        faithful = faithful && FLAC__stream_decoder_get_decode_position(decoder.get(), &at) && at == sampleEnd;
    }
    if (faithful) {
        // Nothing may follow the last frame.
        faithful = FLAC__stream_decoder_process_single(decoder.get()) && !r.streamError &&
                   FLAC__stream_decoder_get_state(decoder.get()) == FLAC__STREAM_DECODER_END_OF_STREAM;
    }
    // finish() compares the MD5 of everything decoded with STREAMINFO's.
    const bool md5Holds = FLAC__stream_decoder_finish(decoder.get());
    if (r.failure) return *r.failure;
    if (!faithful || !md5Holds || r.decodedFrames != flac.totalFrames) return notFaithful(flac.track);
    return {};
}

}  // namespace tavrelin::media
