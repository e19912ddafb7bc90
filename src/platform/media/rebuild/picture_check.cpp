#include "platform/media/rebuild/picture_check.h"

#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

namespace tavrelin::media {

bool keyFrameDecodes(VideoCodec codec, std::span<const std::uint8_t> configuration,
                     std::span<const std::uint8_t> accessUnit) {
    if (configuration.empty() || accessUnit.empty() || accessUnit.size() > (256u << 20)) return false;
    av_log_set_level(AV_LOG_QUIET);
    const AVCodec* decoder = avcodec_find_decoder(codec == VideoCodec::H264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_HEVC);
    if (!decoder) return false;
    struct Context {
        AVCodecContext* context = nullptr;
        AVPacket* packet = nullptr;
        AVFrame* frame = nullptr;
        ~Context() {
            av_frame_free(&frame);
            av_packet_free(&packet);
            avcodec_free_context(&context);
        }
    } c;
    c.context = avcodec_alloc_context3(decoder);
    c.packet = av_packet_alloc();
    c.frame = av_frame_alloc();
    if (!c.context || !c.packet || !c.frame) return false;
    auto* extradata = static_cast<std::uint8_t*>(av_mallocz(configuration.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!extradata) return false;
    std::memcpy(extradata, configuration.data(), configuration.size());
    c.context->extradata = extradata;
    c.context->extradata_size = int(configuration.size());
    c.context->thread_count = 1;
    c.context->err_recognition = AV_EF_EXPLODE | AV_EF_BITSTREAM | AV_EF_BUFFER | AV_EF_CAREFUL;
    if (avcodec_open2(c.context, decoder, nullptr) < 0) return false;
    if (av_new_packet(c.packet, int(accessUnit.size())) < 0) return false;
    std::memcpy(c.packet->data, accessUnit.data(), accessUnit.size());
    c.packet->flags |= AV_PKT_FLAG_KEY;
    if (avcodec_send_packet(c.context, c.packet) < 0) return false;
    if (avcodec_send_packet(c.context, nullptr) < 0) return false;
    bool decoded = false;
    for (;;) {
        const int received = avcodec_receive_frame(c.context, c.frame);
        if (received == AVERROR_EOF) break;
        if (received < 0) return false;
        if (c.frame->decode_error_flags != 0 || (c.frame->flags & AV_FRAME_FLAG_CORRUPT)) return false;
        decoded = true;
        av_frame_unref(c.frame);
    }
    return decoded;
}

}  // namespace tavrelin::media
