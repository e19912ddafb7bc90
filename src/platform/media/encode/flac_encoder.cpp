#include "platform/media/encode/flac_encoder.h"

#include <FLAC/stream_encoder.h>

#include <optional>
#include <string>


// Exported by libFLAC (1.4.2 on Debian 12 among them) but not declared in
// its public headers. Declared weak: where a library lacks it, each
// encoder only spends the time of a digest nobody reads.
extern "C" FLAC__bool FLAC__stream_encoder_set_do_md5(FLAC__StreamEncoder* encoder, FLAC__bool value)
    __attribute__((weak));

namespace tavrelin::media {

struct FlacEncoder::State {
    FLAC__StreamEncoder* encoder = nullptr;
    FrameSink sink;
    std::optional<Failure> sinkFailure;
    std::optional<FlacStreamInfo> streamInfo;

    ~State() {
        if (encoder) FLAC__stream_encoder_delete(encoder);
    }
};

namespace {

FLAC__StreamEncoderWriteStatus writeFrame(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                          uint32_t samples, uint32_t, void* client) {
    auto& state = *static_cast<FlacEncoder::State*>(client);
    // The stream's own header ("fLaC", STREAMINFO, a vendor comment) comes
    // with no samples; MP4 keeps STREAMINFO in `dfLa` instead.
    if (samples == 0) return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    auto written = state.sink(std::span<const std::uint8_t>(buffer, bytes), samples);
    if (written) return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    state.sinkFailure = written.failure();
    return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
}

// The final STREAMINFO, written as FLAC stores it.
void keepStreamInfo(const FLAC__StreamEncoder*, const FLAC__StreamMetadata* metadata, void* client) {
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO) return;
    const auto& info = metadata->data.stream_info;
    FlacStreamInfoFields fields;
    fields.minBlockSize = info.min_blocksize;
    fields.maxBlockSize = info.max_blocksize;
    fields.minFrameSize = info.min_framesize;
    fields.maxFrameSize = info.max_framesize;
    fields.sampleRate = info.sample_rate;
    fields.channels = info.channels;
    fields.bitsPerSample = info.bits_per_sample;
    fields.totalSamples = info.total_samples;
    for (unsigned i = 0; i < 16; ++i) fields.md5[i] = info.md5sum[i];
    const FlacStreamInfo out = packStreamInfo(fields);
    static_cast<FlacEncoder::State*>(client)->streamInfo = out;
}

}  // namespace

Result<std::unique_ptr<FlacEncoder>> FlacEncoder::create(const PcmFormat& format, std::uint64_t totalFrames,
                                                        FrameSink sink, unsigned level, std::uint32_t blockSize) {
    std::unique_ptr<FlacEncoder> self(new FlacEncoder);
    self->state_ = std::make_unique<State>();
    auto& state = *self->state_;
    state.sink = std::move(sink);
    state.encoder = FLAC__stream_encoder_new();
    if (!state.encoder) return Failure{FailureKind::IO, "There was not enough memory to convert this movie."};
    FLAC__StreamEncoder* e = state.encoder;
    // The subset of FLAC that every player reads (pcm_format.h keeps to it).
    // No verify mode: the check after writing decodes the frames from the
    // output itself against the MD5 of the source's samples, which is
    // stricter, and a second decoder here cost a third of the encoding time.
    const bool set = FLAC__stream_encoder_set_verify(e, false) && FLAC__stream_encoder_set_streamable_subset(e, true) &&
                     FLAC__stream_encoder_set_channels(e, format.channels) &&
                     FLAC__stream_encoder_set_bits_per_sample(e, format.bitsPerSample) &&
                     FLAC__stream_encoder_set_sample_rate(e, format.sampleRate) &&
                     FLAC__stream_encoder_set_compression_level(e, level) &&
                     FLAC__stream_encoder_set_total_samples_estimate(e, totalFrames) &&
                     (blockSize == 0 || FLAC__stream_encoder_set_blocksize(e, blockSize));
    if (!set) return Failure{FailureKind::IO, "The audio encoder could not be set up."};
    if (FLAC__stream_encoder_set_do_md5) FLAC__stream_encoder_set_do_md5(e, false);
    const auto status = FLAC__stream_encoder_init_stream(e, writeFrame, nullptr, nullptr, keepStreamInfo, &state);
    if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        return Failure{FailureKind::IO, std::string("The audio encoder could not be set up (") +
                                         FLAC__StreamEncoderInitStatusString[status] + ")."};
    return self;
}

FlacEncoder::~FlacEncoder() = default;

std::uint32_t FlacEncoder::blockSize() const { return FLAC__stream_encoder_get_blocksize(state_->encoder); }

Result<void> FlacEncoder::failure(const char* during) {
    if (state_->sinkFailure) return *state_->sinkFailure;
    const auto encoderState = FLAC__stream_encoder_get_state(state_->encoder);
    return Failure{FailureKind::IO, std::string("The audio could not be encoded ") + during + " (" +
                                     FLAC__StreamEncoderStateString[encoderState] + ")."};
}

Result<void> FlacEncoder::process(const std::int32_t* samples, std::uint32_t frames) {
    if (FLAC__stream_encoder_process_interleaved(state_->encoder, samples, frames)) return {};
    return failure("while converting");
}

Result<FlacStreamInfo> FlacEncoder::finish() {
    const bool finished = FLAC__stream_encoder_finish(state_->encoder);
    if (!finished || !state_->streamInfo) {
        auto failed = failure("at its end");
        return failed ? Failure{FailureKind::IO, "The audio could not be encoded."} : failed.failure();
    }
    return *state_->streamInfo;
}

}  // namespace tavrelin::media
