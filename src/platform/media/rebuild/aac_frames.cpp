#include "platform/media/rebuild/aac_frames.h"

#include <algorithm>
#include <bit>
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

namespace {

struct ObjectTypes {
    unsigned first = 0;  // 5 or 29 when SBR (and PS) are signalled explicitly
    unsigned core = 0;   // 0 when the configuration cannot be read
};

// The audio object types an AudioSpecificConfig names: its first, and past
// an explicit SBR or PS signal the core's own.
ObjectTypes objectTypes(std::span<const std::uint8_t> config) {
    std::size_t bit = 0;
    auto bits = [&](unsigned n) -> std::optional<unsigned> {
        if (bit + n > config.size() * 8) return std::nullopt;
        unsigned value = 0;
        for (unsigned i = 0; i < n; ++i, ++bit) value = value << 1 | ((config[bit / 8] >> (7 - bit % 8)) & 1u);
        return value;
    };
    auto objectType = [&]() -> std::optional<unsigned> {
        auto type = bits(5);
        if (type && *type == 31) {
            auto escaped = bits(6);
            if (!escaped) return std::nullopt;
            return 32 + *escaped;
        }
        return type;
    };
    auto frequency = [&]() -> bool {
        auto index = bits(4);
        return index && (*index != 15 || bits(24));
    };
    ObjectTypes types;
    auto type = objectType();
    if (!type) return types;
    types.first = *type;
    if (*type == 5 || *type == 29) {
        if (!frequency() || !bits(4) || !frequency()) return types;
        type = objectType();
        if (!type) return types;
    }
    types.core = *type;
    return types;
}

// Whether a frame could end with the byte before `end`: its END element's
// three one bits, then only the zero bits that align it.
bool endsLikeFrame(std::span<const std::uint8_t> bytes, std::size_t end) {
    const unsigned last = bytes[end - 1];
    if (last == 0) return false;
    const unsigned word = (end >= 2 ? unsigned(bytes[end - 2]) << 8 : 0u) | last;
    return ((word >> std::countr_zero(last)) & 7u) == 7u;
}

}  // namespace

AacFrameProver::AacFrameProver(std::unique_ptr<AvDecoder> decoder) : decoder_(std::move(decoder)) {}
AacFrameProver::~AacFrameProver() = default;

std::unique_ptr<AacFrameProver> AacFrameProver::open(std::span<const std::uint8_t> config) {
    if (config.size() < 2 || config.size() > 64) return nullptr;
    // The error resilient types (ER AAC LC, LTP, LD, ELD, ...) have no END
    // element: nothing in their frames says where one ends.
    const ObjectTypes types = objectTypes(config);
    if (types.core == 0 || (types.core >= 17 && types.core <= 27) || types.core == 39) return nullptr;
    auto decoder = openDecoder(AV_CODEC_ID_AAC, config);
    if (!decoder) return nullptr;
    std::unique_ptr<AacFrameProver> prover(new AacFrameProver(std::move(decoder)));
    const int channels = prover->decoder_->context->ch_layout.nb_channels;
    prover->maxFrameSize_ = std::size_t(768) * std::size_t(channels > 0 ? channels : 8);
    prover->channels_ = channels > 0 ? channels : 0;
    prover->explicitSbr_ = types.first == 5 || types.first == 29;
    if (prover->decoder_->context->frame_size > 0) prover->samplesPerFrame_ = std::uint32_t(prover->decoder_->context->frame_size);
    return prover;
}

bool AacFrameProver::decodes(std::span<const std::uint8_t> bytes, std::size_t length, bool whole) {
    AvDecoder& d = *decoder_;
    // Each attempt starts afresh: what one left behind must not count for the next.
    d.av->avcodec_flush_buffers(d.context);
    // The packet's padding is zeros, so a frame cut short reads zeros past its end.
    if (d.av->av_new_packet(d.packet, int(length)) < 0) return false;
    std::memcpy(d.packet->data, bytes.data(), length);
    const std::uint64_t begun = d.framesBegun;
    const int sent = d.av->avcodec_send_packet(d.context, d.packet);
    d.av->av_packet_unref(d.packet);
    if (sent < 0) return false;
    if (d.av->avcodec_receive_frame(d.context, d.frame) < 0) return false;
    const int samples = d.frame->nb_samples;
    const int channels = d.frame->ch_layout.nb_channels;
    d.av->av_frame_unref(d.frame);
    // SBR doubles the output; any whole frame has the configuration's length.
    if (samples <= 0 || (std::uint32_t(samples) != samplesPerFrame_ && std::uint32_t(samples) != 2 * samplesPerFrame_))
        return false;
    // The decoder follows a frame's own channel elements (it takes a stereo
    // pair in a mono configuration and turns stereo), so a frame of another
    // channel count is another configuration's. Only parametric stereo, which
    // rides on SBR, makes stereo of mono.
    const bool sbr = explicitSbr_ || std::uint32_t(samples) == 2 * samplesPerFrame_;
    if (channels_ > 0 && channels != channels_ && !(channels_ == 1 && channels == 2 && sbr)) return false;
    if (!whole) return true;
    // A frame that ends early leaves bytes the decoder takes for another:
    // one that fails, one that decodes, or elements without sound (a fill,
    // a lone END) that it takes quietly but begins a frame for all the same.
    const int after = d.av->avcodec_receive_frame(d.context, d.frame);
    d.av->av_frame_unref(d.frame);
    return after == AVERROR(EAGAIN) && d.framesBegun == begun + 1;
}

bool AacFrameProver::proves(std::span<const std::uint8_t> frame) {
    if (frame.empty() || frame.size() > maxFrameSize_ || frame.back() == 0) return false;
    return decodes(frame, frame.size(), true);
}

std::optional<std::size_t> AacFrameProver::frameLength(std::span<const std::uint8_t> bytes) {
    const std::size_t hi = std::min(bytes.size(), maxFrameSize_);
    if (hi == 0) return std::nullopt;
    bool allZero = true;
    for (std::size_t i = 0; i < std::min<std::size_t>(hi, 16) && allZero; ++i) allZero = bytes[i] == 0;
    if (allZero) return std::nullopt;
    // The two bytes after `end`, when there are two.
    auto follower = [&](std::size_t end) -> std::optional<std::size_t> {
        if (bytes.size() - end < 2) return std::nullopt;
        return std::size_t(bytes[end]) << 8 | bytes[end + 1];
    };
    std::optional<std::size_t> length;
    for (std::size_t end = 1; end <= hi && !length; ++end) {
        if (!endsLikeFrame(bytes, end)) continue;
        if (const auto next = follower(end); next && !follows_[*next]) continue;
        if (proves(bytes.first(end))) length = end;
    }
    if (!length) length = searchLength(bytes);
    if (length) {
        if (const auto next = follower(*length)) follows_.set(*next);
    }
    return length;
}

std::optional<std::size_t> AacFrameProver::searchLength(std::span<const std::uint8_t> bytes) {
    std::size_t hi = std::min(bytes.size(), maxFrameSize_);
    if (!decodes(bytes, hi, false)) return std::nullopt;
    // The shortest prefix that decodes: every shorter one fails, every longer
    // one decodes the same frame.
    std::size_t lo = 0;  // known to fail (or empty)
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (decodes(bytes, mid, false)) hi = mid;
        else lo = mid;
    }
    if (!proves(bytes.first(hi))) return std::nullopt;
    return hi;
}

}  // namespace tavrelin::media
