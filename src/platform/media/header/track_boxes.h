#pragma once

#include <span>
#include <string>

#include "platform/media/boxes/out_box.h"
#include "platform/media/io/result.h"

namespace tavrelin::media {

// `hdlr` of a track's `mdia`: pre_defined and reserved become 0 and the name,
// a Pascal string in QuickTime (length byte first), becomes NUL-terminated
// UTF-8 (a name already NUL-terminated is kept). `payload` excludes the header.
OutBox translateHandler(std::span<const std::uint8_t> payload);

// The handler name as MP4 stores it, without the NUL.
std::string handlerName(std::span<const std::uint8_t> nameField);

// `dref`: each entry that means "in this file" (the self-contained flag 1,
// whatever its type) becomes `url ` with flag 1. An entry without the flag
// points at another file and fails (FailureKind::Incompatible): its media is
// not in the source.
Result<OutBox> translateDataReferences(std::span<const std::uint8_t> payload);

// `mdhd` with its language made ISO 639-2 (language_codes.h); everything else,
// the dates included, unchanged.
Result<OutBox> translateMediaHeader(std::span<const std::uint8_t> payload);

}  // namespace tavrelin::media
