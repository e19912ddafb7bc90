#include "platform/media/rebuild/av_library.h"

#include <dlfcn.h>

#define TAVRELIN_SONAME(name, major) "lib" name ".so." #major
#define TAVRELIN_SONAME_OF(name, major) TAVRELIN_SONAME(name, major)

namespace tavrelin::media {
namespace {

// The sonames of the versions whose headers this file was compiled with, so
// that every function found has the type its member declares.
constexpr const char* CodecLibrary = TAVRELIN_SONAME_OF("avcodec", LIBAVCODEC_VERSION_MAJOR);
constexpr const char* UtilityLibrary = TAVRELIN_SONAME_OF("avutil", LIBAVUTIL_VERSION_MAJOR);

template <typename Function>
bool find(void* library, const char* name, Function& into) {
    into = reinterpret_cast<Function>(::dlsym(library, name));
    return into != nullptr;
}

bool load(AvLibrary& av) {
    // Loaded for good: a decoder may be opened again by the next job, and
    // unloading libraries that started threads of their own is not safe.
    void* codec = ::dlopen(CodecLibrary, RTLD_NOW | RTLD_LOCAL);
    void* utility = ::dlopen(UtilityLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!codec || !utility) return false;
    return find(codec, "avcodec_find_decoder", av.avcodec_find_decoder) &&
           find(codec, "avcodec_alloc_context3", av.avcodec_alloc_context3) &&
           find(codec, "avcodec_open2", av.avcodec_open2) &&
           find(codec, "avcodec_free_context", av.avcodec_free_context) &&
           find(codec, "avcodec_send_packet", av.avcodec_send_packet) &&
           find(codec, "avcodec_receive_frame", av.avcodec_receive_frame) &&
           find(codec, "avcodec_flush_buffers", av.avcodec_flush_buffers) &&
           find(codec, "avcodec_default_get_buffer2", av.avcodec_default_get_buffer2) &&
           find(codec, "av_packet_alloc", av.av_packet_alloc) &&
           find(codec, "av_packet_free", av.av_packet_free) &&
           find(codec, "av_new_packet", av.av_new_packet) &&
           find(codec, "av_packet_unref", av.av_packet_unref) &&
           find(utility, "av_frame_alloc", av.av_frame_alloc) &&
           find(utility, "av_frame_free", av.av_frame_free) &&
           find(utility, "av_frame_unref", av.av_frame_unref) &&
           find(utility, "av_mallocz", av.av_mallocz) &&
           find(utility, "av_log_set_level", av.av_log_set_level);
}

}  // namespace

const AvLibrary* avLibrary() {
    static const AvLibrary* const loaded = [] {
        static AvLibrary av{};
        return load(av) ? &av : nullptr;
    }();
    return loaded;
}

}  // namespace tavrelin::media
