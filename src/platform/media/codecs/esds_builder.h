#pragma once

#include <cstdint>

#include "platform/media/boxes/out_box.h"

namespace tavrelin::media {

enum class EsdsStream : std::uint8_t { Visual = 0x04, Audio = 0x05 };

// An `esds` (ISO 14496-14) for a stream that needs no decoder-specific info:
// an ES_Descriptor with ES_ID 0 (as stored in a file), a
// DecoderConfigDescriptor with `objectType` and `stream`, buffer size and
// bit rates 0 (unknown: they would have to be measured from the samples, and
// readers take 0 as "not given"), and an SLConfigDescriptor of the
// predefined MP4 kind (2).
OutBox buildEsds(std::uint8_t objectType, EsdsStream stream);

}  // namespace tavrelin::media
