#include "platform/media/io/errno_text.h"

#include <cstring>

namespace tavrelin::media {

std::string errnoText(int error) {
    // strerrordesc_np is thread-safe and gives the text without a locale.
    const char* text = ::strerrordesc_np(error);
    return text ? text : "Unknown error " + std::to_string(error);
}

}  // namespace tavrelin::media
