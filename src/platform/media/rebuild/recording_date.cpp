/*
 * Finds when an interrupted recording was made by reading the date it carries in its own top-level
 * `uuid` (XMP) or `udta` boxes, and turns an ISO 8601 text into seconds since 1904 in UTC.
 * recordingDate picks and reads the boxes, dateOfXmp and dateOfUserData find the text inside each
 * kind, and dated and secondsSince1904 check and convert it. The first box whose text parses wins.
 */
#include "platform/media/rebuild/recording_date.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <span>

#include "platform/media/boxes/box_list.h"

namespace tavrelin::media {
namespace {

// The most bytes of a box read to look for a date: an XMP packet with
// room for its padding, a camera's user data.
constexpr std::uint64_t MaxDateBoxBytes = 256 * 1024;

// The UUID of a `uuid` box that holds an XMP packet.
constexpr std::array<std::uint8_t, 16> XmpUuid{0xBE, 0x7A, 0xCF, 0xCB, 0x97, 0xA9, 0x42, 0xE8,
                                               0x9C, 0x71, 0x99, 0x94, 0x91, 0xE3, 0xAF, 0xAC};

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Counts the year from March so the leap day falls last. For example, 1970-01-01 gives y=1969,
    // era=4, yoe=369, doy=306 and doe=135080, and 4*146097+135080-719468 is 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + std::int64_t(doe) - 719468;
}

// The value an XMP packet gives `name`, as an attribute (name="…") or an
// element (<name>…</name>).
std::optional<std::string> xmpValue(const std::string& xmp, const std::string& name) {
    // A match that is neither followed by =" or =' nor inside an element tag is passed over, and
    // the search resumes one character later.
    for (std::size_t at = xmp.find(name); at != std::string::npos; at = xmp.find(name, at + 1)) {
        std::size_t from = at + name.size();
        char end = 0;
        if (xmp.compare(from, 2, "=\"") == 0) {
            from += 2;
            end = '"';
        } else if (xmp.compare(from, 2, "='") == 0) {
            from += 2;
            end = '\'';
        } else if (at > 0 && xmp[at - 1] == '<' && xmp.compare(from, 1, ">") == 0) {
            from += 1;
            end = '<';
        } else {
            continue;
        }
        const std::size_t stop = xmp.find(end, from);
        // A value longer than 64 characters or without a closing mark is not a date, so the next
        // match is tried.
        if (stop == std::string::npos || stop - from > 64) continue;
        return xmp.substr(from, stop - from);
    }
    return std::nullopt;
}

// Trailing whitespace is trimmed first, because an element's text may end in a newline before its
// closing tag.
std::optional<RecordingDate> dated(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    // A date with a fraction of a second to a hundred places is not a camera's.
    if (text.size() > 40) return std::nullopt;
    const auto seconds = secondsSince1904(text);
    if (!seconds) return std::nullopt;
    return RecordingDate{std::move(text), *seconds};
}

std::optional<RecordingDate> dateOfXmp(std::span<const std::uint8_t> packet) {
    const std::string xmp(packet.begin(), packet.end());
    // When the pictures were taken before when the file was made.
    for (const char* name : {"exif:DateTimeOriginal", "photoshop:DateCreated", "xmp:CreateDate"})
        if (auto value = xmpValue(xmp, name))
            if (auto date = dated(*value)) return date;
    return std::nullopt;
}

// `©day` in a QuickTime user data list: a text of its own size and language.
std::optional<RecordingDate> dateOfUserData(std::span<const std::uint8_t> list) {
    std::optional<RecordingDate> found;
    walkBoxList(list, [&](const ListedBox& box) {
        // Returning true moves on to the next box in the list, while false ends the walk.
        if (box.type != FourCC("\251day")) return true;
        if (box.payload.size() < 4) return false;
        // The payload starts with a 2-byte text size and then 2 bytes of language, so the text
        // starts at byte 4.
        const std::size_t size = std::size_t(box.payload[0]) << 8 | box.payload[1];
        if (size > box.payload.size() - 4) return false;
        found = dated(std::string(box.payload.begin() + 4, box.payload.begin() + 4 + std::ptrdiff_t(size)));
        // Only the first `©day` box is read, even when its text does not parse.
        return false;
    }, ZeroTypeBox::EndsTheList);
    return found;
}

}  // namespace

std::optional<std::uint64_t> secondsSince1904(const std::string& text) {
    // YYYY-MM-DDTHH:MM:SS, then a fraction, then Z or ±HH:MM / ±HHMM.
    const auto digits = [&](std::size_t at, std::size_t count) -> std::optional<unsigned> {
        if (at + count > text.size()) return std::nullopt;
        unsigned value = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
            value = value * 10 + unsigned(text[i] - '0');
        }
        return value;
    };
    // Separators are checked at fixed places. Either 'T' or a space may come between the date and
    // the time.
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != ' ') ||
        text[13] != ':' || text[16] != ':')
        return std::nullopt;
    const auto year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
    const auto hour = digits(11, 2), minute = digits(14, 2), second = digits(17, 2);
    if (!year || !month || !day || !hour || !minute || !second || *month < 1 || *month > 12 || *day < 1 ||
        *day > 31 || *hour > 23 || *minute > 59 || *second > 60)
        return std::nullopt;
    std::size_t at = 19;
    // A fraction of a second is skipped and does not count toward the result.
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
    }
    std::int64_t offset = 0;  // the zone's, in seconds east of UTC
    if (at < text.size()) {
        // 'Z' must be the last character. It leaves the offset at zero.
        if (text[at] == 'Z' && at + 1 == text.size()) {
        } else if (text[at] == '+' || text[at] == '-') {
            const auto zoneHour = digits(at + 1, 2);
            const std::size_t minutesAt = at + 3 < text.size() && text[at + 3] == ':' ? at + 4 : at + 3;
            const auto zoneMinute = digits(minutesAt, 2);
            // The zone must end the text, so nothing may trail it.
            if (!zoneHour || !zoneMinute || minutesAt + 2 != text.size() || *zoneHour > 23 || *zoneMinute > 59)
                return std::nullopt;
            offset = (text[at] == '-' ? -1 : 1) * std::int64_t(*zoneHour * 3600 + *zoneMinute * 60);
        } else {
            return std::nullopt;
        }
    }
    const std::int64_t days = daysFromCivil(*year, *month, *day) - daysFromCivil(1904, 1, 1);
    // The offset is subtracted to get UTC. For example, 14:46:38-04:00 has an offset of -14400, so
    // it counts as 18:46:38 UTC.
    const std::int64_t seconds = days * 86400 + *hour * 3600 + *minute * 60 + *second - offset;
    // 1904-01-01T00:00:00Z itself also gives nothing, since zero is rejected.
    if (seconds <= 0) return std::nullopt;
    return std::uint64_t(seconds);
}

Result<std::optional<RecordingDate>> recordingDate(const ByteSource& source, const std::vector<BoxHeader>& topLevel) {
    std::vector<std::uint8_t> bytes;
    for (const BoxHeader& box : topLevel) {
        const bool xmp = box.type == FourCC("uuid");
        if (!xmp && box.type != FourCC("udta")) continue;
        // Boxes that run past the end of the source, or are larger than the read limit, are
        // skipped rather than failing the search.
        if (box.end() > source.size() || box.payloadSize() > MaxDateBoxBytes) continue;
        if (xmp) {
            std::array<std::uint8_t, 16> uuid{};
            // A `uuid` box's 16-byte identifier lies just before its payload offset.
            if (auto read = source.read(box.payloadOffset() - 16, uuid); !read) return read.failure();
            if (uuid != XmpUuid) continue;
        }
        // The buffer is reused for each box and sized to that box's payload.
        bytes.resize(std::size_t(box.payloadSize()));
        if (auto read = source.read(box.payloadOffset(), bytes); !read) return read.failure();
        auto date = xmp ? dateOfXmp(bytes) : dateOfUserData(bytes);
        if (date) return std::optional<RecordingDate>(std::move(*date));
    }
    return std::optional<RecordingDate>();
}

}  // namespace tavrelin::media
