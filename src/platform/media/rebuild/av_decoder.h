#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/media/rebuild/av_library.h"

namespace tavrelin::media {

// A libavcodec decoder with the packet and frame it is fed through, freed
// together. The rebuild decodes only to prove what it found: an AAC frame
// whole, a key frame with the reference's configuration.
struct AvDecoder {
    // The library's functions, through which the decoder is fed and freed.
    const AvLibrary* av = nullptr;
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    // How many frames the decoder has begun (asked a buffer for). Each call
    // into the decoder begins one, even a call that ends up yielding
    // nothing, so this tells how many calls a packet took.
    std::uint64_t framesBegun = 0;
    AvDecoder() = default;
    AvDecoder(const AvDecoder&) = delete;
    AvDecoder& operator=(const AvDecoder&) = delete;
    ~AvDecoder();
};

// The decoder for `codec` opened on one thread with `configuration` (an
// AudioSpecificConfig, `avcC` or `hvcC` payload) as its extradata and
// `errorRecognition` as its AV_EF_ flags (0 keeps libavcodec's own); null when libavcodec lacks it or
// refuses the configuration, or when the library cannot be loaded
// (avLibrary). libavcodec's own messages are silenced: the
// engine logs nothing.
std::unique_ptr<AvDecoder> openDecoder(AVCodecID codec, std::span<const std::uint8_t> configuration,
                                       int errorRecognition = 0);

}  // namespace tavrelin::media
