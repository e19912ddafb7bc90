/*
 * Opens a libavcodec decoder through the function table loaded at run time, gives it the caller's
 * configuration as zero-padded extradata on one thread, and counts in framesBegun each buffer the
 * decoder asks for. The destructor frees frame, packet and context together through the same
 * table.
 */
#include "platform/media/rebuild/av_decoder.h"

#include <cstring>

namespace tavrelin::media {
namespace {

// The context's opaque points back at the AvDecoder that owns it, set before the context is
// opened, so the count is taken there before the default allocator does the work.
int countingGetBuffer(AVCodecContext* context, AVFrame* frame, int flags) {
    auto* decoder = static_cast<AvDecoder*>(context->opaque);
    ++decoder->framesBegun;
    return decoder->av->avcodec_default_get_buffer2(context, frame, flags);
}

}  // namespace

AvDecoder::~AvDecoder() {
    // Without a table nothing was allocated, and nothing could be freed.
    if (!av) return;
    av->av_frame_free(&frame);
    av->av_packet_free(&packet);
    av->avcodec_free_context(&context);
}

std::unique_ptr<AvDecoder> openDecoder(AVCodecID codec, std::span<const std::uint8_t> configuration,
                                       int errorRecognition) {
    const AvLibrary* av = avLibrary();
    if (!av) return nullptr;
    av->av_log_set_level(AV_LOG_QUIET);
    const AVCodec* found = av->avcodec_find_decoder(codec);
    if (!found) return nullptr;
    auto decoder = std::make_unique<AvDecoder>();
    decoder->av = av;
    decoder->context = av->avcodec_alloc_context3(found);
    decoder->packet = av->av_packet_alloc();
    decoder->frame = av->av_frame_alloc();
    // av is set before these allocations, so an early return leaves whatever did succeed for the
    // destructor to free.
    if (!decoder->context || !decoder->packet || !decoder->frame) return nullptr;
    // libavcodec may read past extradata_size, so the padding is allocated too and left zero.
    auto* extradata = static_cast<std::uint8_t*>(av->av_mallocz(configuration.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!extradata) return nullptr;
    std::memcpy(extradata, configuration.data(), configuration.size());
    decoder->context->extradata = extradata;
    decoder->context->extradata_size = int(configuration.size());
    decoder->context->thread_count = 1;
    decoder->context->opaque = decoder.get();
    decoder->context->get_buffer2 = countingGetBuffer;
    // Zero keeps libavcodec's own error recognition.
    if (errorRecognition != 0) decoder->context->err_recognition = errorRecognition;
    if (av->avcodec_open2(decoder->context, found, nullptr) < 0) return nullptr;
    return decoder;
}

}  // namespace tavrelin::media
