#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/media/boxes/box_reader.h"
#include "platform/media/io/byte_source.h"

namespace tavrelin::media {

// When a recording was made, as it says itself.
struct RecordingDate {
    std::string text;                  // as written, ISO 8601 ("2024-05-09T14:46:38-04:00")
    std::uint64_t secondsSince1904 = 0; // the same moment in UTC, as movie headers count
};

// The date a recording without an index holds outside its media data: in an
// XMP packet (a `uuid` box) or user data (`udta` with `©day`) written
// before, between or after its media data boxes (`topLevel`). Nothing where
// it holds none; a date that does not read as one is passed over.
Result<std::optional<RecordingDate>> recordingDate(const ByteSource& source, const std::vector<BoxHeader>& topLevel);

// The moment an ISO 8601 date and time stands for, in seconds since
// 1904-01-01 UTC; one without a zone is taken as UTC. Nothing for any other
// text or a moment before 1904.
std::optional<std::uint64_t> secondsSince1904(const std::string& text);

}  // namespace tavrelin::media
