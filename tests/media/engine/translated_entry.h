#pragma once

// A sample entry translated and written out (header included): the
// translation as the tests compare it with the bytes they expect.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/media/codecs/sample_entry_translation.h"

namespace tavrelin::media::test {

inline Result<std::vector<std::uint8_t>> translatedSampleEntryBytes(FourCC handler,
                                                                    std::span<const std::uint8_t> entry,
                                                                    StreamStart stream = {}) {
    auto box = translateSampleEntry(handler, entry, stream);
    if (!box) return box.failure();
    return box->bytes();
}

}  // namespace tavrelin::media::test
