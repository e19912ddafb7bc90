#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace tavrelin::media {

// The libavcodec and libavutil functions the rebuild's proofs call, found in
// the libraries when a rebuild first needs a decoder rather than when the
// program starts: the libraries pull in some hundred others, which would
// slow every start and every conversion that decodes nothing. Each member
// has the type and name of the function it stands for.
struct AvLibrary {
    decltype(&::avcodec_find_decoder) avcodec_find_decoder;
    decltype(&::avcodec_alloc_context3) avcodec_alloc_context3;
    decltype(&::avcodec_open2) avcodec_open2;
    decltype(&::avcodec_free_context) avcodec_free_context;
    decltype(&::avcodec_send_packet) avcodec_send_packet;
    decltype(&::avcodec_receive_frame) avcodec_receive_frame;
    decltype(&::avcodec_flush_buffers) avcodec_flush_buffers;
    decltype(&::avcodec_default_get_buffer2) avcodec_default_get_buffer2;
    decltype(&::av_packet_alloc) av_packet_alloc;
    decltype(&::av_packet_free) av_packet_free;
    decltype(&::av_new_packet) av_new_packet;
    decltype(&::av_packet_unref) av_packet_unref;
    decltype(&::av_frame_alloc) av_frame_alloc;
    decltype(&::av_frame_free) av_frame_free;
    decltype(&::av_frame_unref) av_frame_unref;
    decltype(&::av_mallocz) av_mallocz;
    decltype(&::av_log_set_level) av_log_set_level;
};

// The functions, loaded once for the whole program (the first call loads,
// later calls share it, from any thread); null when the libraries of the
// version this program was built against are missing or lack one of them.
const AvLibrary* avLibrary();

}  // namespace tavrelin::media
