#include "platform/media/rebuild/av_decoder.h"

#include <cstring>

extern "C" {
#include <libavutil/log.h>
}

namespace tavrelin::media {
namespace {

int countingGetBuffer(AVCodecContext* context, AVFrame* frame, int flags) {
    ++static_cast<AvDecoder*>(context->opaque)->framesBegun;
    return avcodec_default_get_buffer2(context, frame, flags);
}

}  // namespace

AvDecoder::~AvDecoder() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
}

std::unique_ptr<AvDecoder> openDecoder(AVCodecID codec, std::span<const std::uint8_t> configuration,
                                       int errorRecognition) {
    av_log_set_level(AV_LOG_QUIET);
    const AVCodec* found = avcodec_find_decoder(codec);
    if (!found) return nullptr;
    auto decoder = std::make_unique<AvDecoder>();
    decoder->context = avcodec_alloc_context3(found);
    decoder->packet = av_packet_alloc();
    decoder->frame = av_frame_alloc();
    if (!decoder->context || !decoder->packet || !decoder->frame) return nullptr;
    auto* extradata = static_cast<std::uint8_t*>(av_mallocz(configuration.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!extradata) return nullptr;
    std::memcpy(extradata, configuration.data(), configuration.size());
    decoder->context->extradata = extradata;
    decoder->context->extradata_size = int(configuration.size());
    decoder->context->thread_count = 1;
    decoder->context->opaque = decoder.get();
    decoder->context->get_buffer2 = countingGetBuffer;
    if (errorRecognition != 0) decoder->context->err_recognition = errorRecognition;
    if (avcodec_open2(decoder->context, found, nullptr) < 0) return nullptr;
    return decoder;
}

}  // namespace tavrelin::media
