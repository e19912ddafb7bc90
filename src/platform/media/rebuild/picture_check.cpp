/*
 * Decodes one access unit as a key frame with a fresh decoder on the given configuration and
 * strict error flags, then drains it. The answer is yes only when a picture comes out and none
 * fails or is marked corrupt.
 */
#include "platform/media/rebuild/picture_check.h"

#include <cstring>
#include <memory>

#include "platform/media/rebuild/av_decoder.h"

namespace tavrelin::media {

bool keyFrameDecodes(VideoCodec codec, std::span<const std::uint8_t> configuration,
                     std::span<const std::uint8_t> accessUnit) {
    // The cap keeps the size within the int the packet takes.
    if (configuration.empty() || accessUnit.empty() || accessUnit.size() > (256u << 20)) return false;
    auto opened = openDecoder(codec == VideoCodec::H264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_HEVC, configuration,
                              AV_EF_EXPLODE | AV_EF_BITSTREAM | AV_EF_BUFFER | AV_EF_CAREFUL);
    if (!opened) return false;
    AvDecoder& c = *opened;
    if (c.av->av_new_packet(c.packet, int(accessUnit.size())) < 0) return false;
    std::memcpy(c.packet->data, accessUnit.data(), accessUnit.size());
    c.packet->flags |= AV_PKT_FLAG_KEY;
    if (c.av->avcodec_send_packet(c.context, c.packet) < 0) return false;
    // Ending the stream makes the decoder give up frames held for reordering before AVERROR_EOF.
    if (c.av->avcodec_send_packet(c.context, nullptr) < 0) return false;
    bool decoded = false;
    for (;;) {
        const int received = c.av->avcodec_receive_frame(c.context, c.frame);
        if (received == AVERROR_EOF) break;
        if (received < 0) return false;
        if (c.frame->decode_error_flags != 0 || (c.frame->flags & AV_FRAME_FLAG_CORRUPT)) return false;
        decoded = true;
        c.av->av_frame_unref(c.frame);
    }
    return decoded;
}

}  // namespace tavrelin::media
