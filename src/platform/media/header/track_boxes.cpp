#include "platform/media/header/track_boxes.h"

#include <vector>

#include "platform/media/boxes/byte_cursor.h"
#include "platform/media/boxes/byte_writer.h"
#include "platform/media/source/language_codes.h"
#include "platform/media/source/timed_headers.h"

namespace tavrelin::media {

std::string handlerName(std::span<const std::uint8_t> field) {
    if (field.empty() || field[0] == 0) return {};
    // A Pascal string: the length byte, that many bytes without a NUL, then
    // nothing but zero padding. Anything else is taken as a C string.
    const std::size_t length = field[0];
    bool pascal = length + 1 <= field.size();
    for (std::size_t i = 1; pascal && i < field.size(); ++i)
        if ((i <= length) == (field[i] == 0)) pascal = false;
    std::string name = pascal ? std::string(field.begin() + 1, field.begin() + 1 + std::ptrdiff_t(length))
                              : std::string(field.begin(), field.end());
    if (const auto nul = name.find('\0'); nul != std::string::npos) name.resize(nul);
    return name;
}

OutBox translateHandler(std::span<const std::uint8_t> payload) {
    ByteCursor c(payload);
    c.skip(8);  // version/flags, pre_defined (QuickTime's component type)
    const std::uint32_t handlerType = c.u32();
    c.skip(12);  // reserved (QuickTime's manufacturer, flags, mask)
    const auto nameField = c.rest();
    std::vector<std::uint8_t> fields;
    ByteWriter w(fields);
    w.u32(0);
    w.u32(0);
    w.u32(handlerType);
    w.zeros(12);
    w.text(handlerName(nameField));
    w.u8(0);
    return OutBox::built(FourCC("hdlr"), std::move(fields));
}

Result<OutBox> translateDataReferences(std::span<const std::uint8_t> payload) {
    const Failure external =
        incompatible("The movie refers to media stored in another file, which cannot be converted.");
    ByteCursor c(payload);
    const std::uint32_t versionFlags = c.u32();
    const std::uint32_t count = c.u32();
    if (c.failed() || std::uint64_t(count) * 12 > c.remaining())
        return unreadable("the data reference box is damaged");
    std::vector<std::uint8_t> fields;
    ByteWriter w(fields);
    w.u32(versionFlags);
    w.u32(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t size = c.u32();
        c.skip(4);  // the type
        const std::uint32_t flags = c.u32();
        if (c.failed() || size < 12 || size - 12 > c.remaining())
            return unreadable("the data reference box is damaged");
        c.skip(size - 12);
        // Flag 1 says "the media is in this file" whatever the entry's type:
        // QuickTime writes `alis`, `url ` and `rsrc` entries so, and older
        // tools other types; the record after the flags then means nothing.
        if ((flags & 1) == 0) return external;
        w.u32(12);
        w.fourcc(FourCC("url "));
        w.u32(1);
    }
    return OutBox::built(FourCC("dref"), std::move(fields));
}

Result<OutBox> translateMediaHeader(std::span<const std::uint8_t> payload) {
    // The language comes right after the duration.
    const auto header = readTimedHeader(payload, TimedHeaderKind::Media);
    if (!header || header->rest.size() < 2) return unreadable("a media header is truncated");
    const std::size_t languageAt = payload.size() - header->rest.size();
    std::vector<std::uint8_t> fields(payload.begin(), payload.end());
    const auto language =
        isoPackedLanguage(std::uint16_t(std::uint16_t(fields[languageAt]) << 8 | fields[languageAt + 1]));
    fields[languageAt] = std::uint8_t(language >> 8);
    fields[languageAt + 1] = std::uint8_t(language);
    return OutBox::built(FourCC("mdhd"), std::move(fields));
}

}  // namespace tavrelin::media
