#include "platform/media/rebuild/aac_frames.h"

#include <cstring>

#include "platform/media/rebuild/av_decoder.h"

namespace tavrelin::media {

std::vector<std::uint8_t> audioSpecificConfig(std::span<const std::uint8_t> esds) {
    // version/flags, then ES_Descriptor (3) > DecoderConfigDescriptor (4) >
    // DecoderSpecificInfo (5).
    std::size_t at = 4;
    auto descriptor = [&](std::uint8_t tag, std::size_t end) -> std::optional<std::size_t> {
        if (at >= end || esds[at] != tag) return std::nullopt;
        ++at;
        std::size_t length = 0;
        for (int i = 0; i < 4; ++i) {
            if (at >= end) return std::nullopt;
            const std::uint8_t b = esds[at++];
            length = length << 7 | (b & 0x7Fu);
            if (!(b & 0x80)) break;
        }
        if (length > end - at) return std::nullopt;
        return at + length;
    };
    auto es = descriptor(3, esds.size());
    if (!es || at + 3 > *es) return {};
    const std::uint8_t flags = esds[at + 2];
    at += 3;
    if (flags & 0x80) at += 2;
    if (flags & 0x40) {
        if (at >= *es) return {};
        at += 1 + esds[at];
    }
    if (flags & 0x20) at += 2;
    auto config = descriptor(4, *es);
    if (!config || at + 13 > *config) return {};
    at += 13;
    auto info = descriptor(5, *config);
    if (!info) return {};
    return {esds.begin() + std::ptrdiff_t(at), esds.begin() + std::ptrdiff_t(*info)};
}

AacFrameProver::AacFrameProver(std::unique_ptr<AvDecoder> decoder) : decoder_(std::move(decoder)) {}
AacFrameProver::~AacFrameProver() = default;

std::unique_ptr<AacFrameProver> AacFrameProver::open(std::span<const std::uint8_t> config) {
    if (config.size() < 2 || config.size() > 64) return nullptr;
    auto decoder = openDecoder(AV_CODEC_ID_AAC, config);
    if (!decoder) return nullptr;
    std::unique_ptr<AacFrameProver> prover(new AacFrameProver(std::move(decoder)));
    const int channels = prover->decoder_->context->ch_layout.nb_channels;
    prover->maxFrameSize_ = std::size_t(768) * std::size_t(channels > 0 ? channels : 8);
    if (prover->decoder_->context->frame_size > 0) prover->samplesPerFrame_ = std::uint32_t(prover->decoder_->context->frame_size);
    return prover;
}

bool AacFrameProver::decodes(std::span<const std::uint8_t> bytes, std::size_t length, bool whole) {
    AvDecoder& d = *decoder_;
    // Each attempt starts afresh: what one left behind must not count for the next.
    avcodec_flush_buffers(d.context);
    if (av_new_packet(d.packet, int(length)) < 0) return false;
    std::memcpy(d.packet->data, bytes.data(), length);
    const int sent = avcodec_send_packet(d.context, d.packet);
    av_packet_unref(d.packet);
    if (sent < 0) return false;
    if (avcodec_receive_frame(d.context, d.frame) < 0) return false;
    const int samples = d.frame->nb_samples;
    av_frame_unref(d.frame);
    // SBR doubles the output; any whole frame has the configuration's length.
    if (samples <= 0 || (std::uint32_t(samples) != samplesPerFrame_ && std::uint32_t(samples) != 2 * samplesPerFrame_))
        return false;
    if (!whole) return true;
    // A frame that ends early leaves bytes the decoder takes for another.
    const int after = avcodec_receive_frame(d.context, d.frame);
    av_frame_unref(d.frame);
    return after == AVERROR(EAGAIN);
}

bool AacFrameProver::proves(std::span<const std::uint8_t> frame) {
    if (frame.empty() || frame.size() > maxFrameSize_) return false;
    return decodes(frame, frame.size(), true) && !decodes(frame, frame.size() - 1, false);
}

std::optional<std::size_t> AacFrameProver::frameLength(std::span<const std::uint8_t> bytes) {
    std::size_t hi = std::min(bytes.size(), maxFrameSize_);
    if (hi == 0) return std::nullopt;
    bool allZero = true;
    for (std::size_t i = 0; i < std::min<std::size_t>(hi, 16) && allZero; ++i) allZero = bytes[i] == 0;
    if (allZero) return std::nullopt;
    if (!decodes(bytes, hi, false)) return std::nullopt;
    // The shortest prefix that decodes: every shorter one fails, every longer
    // one decodes the same frame.
    std::size_t lo = 0;  // known to fail (or empty)
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (decodes(bytes, mid, false)) hi = mid;
        else lo = mid;
    }
    return hi;
}

}  // namespace tavrelin::media
