/*
 * Reads the fields that mvhd, tkhd and mdhd share into a TimedHeader whose spans view the payload.
 * It also writes a payload back from such a header, with a new duration and, for mvhd and mdhd
 * only, a new time scale. The payload must still be alive when timedHeaderPayload copies the
 * spans.
 */
#include "platform/media/source/timed_headers.h"

#include "platform/media/boxes/byte_cursor.h"
#include "platform/media/boxes/byte_writer.h"
#include "platform/media/source/movie.h"

namespace tavrelin::media {

std::optional<TimedHeader> readTimedHeader(std::span<const std::uint8_t> payload, TimedHeaderKind kind) {
    ByteCursor c(payload);
    TimedHeader h;
    h.kind = kind;
    h.version = c.u8();
    h.flags = c.u24();
    const bool wide = h.version == 1;
    h.created = wide ? c.u64() : c.u32();
    h.modified = wide ? c.u64() : c.u32();
    h.middle = c.bytes(kind == TimedHeaderKind::Track ? 8 : 4);
    h.duration = wide ? c.u64() : c.u32();
    h.rest = c.rest();
    if (c.failed()) return std::nullopt;
    // The middle is parsed from its own span only after failed() is checked, so a short payload
    // never reaches it.
    ByteCursor own(h.middle);
    if (kind == TimedHeaderKind::Track)
        h.trackId = own.u32();
    else
        h.timescale = own.u32();
    return h;
}

std::vector<std::uint8_t> timedHeaderPayload(const TimedHeader& h, std::uint64_t duration,
                                             std::optional<std::uint32_t> timescale) {
    // Example: a version 0 header given a duration of 5,000,000,000 is written as version 1, with
    // both times widened to 64 bits.
    const bool wide = h.version == 1 || duration > 0xFFFFFFFFull;
    std::vector<std::uint8_t> out;
    out.reserve(4 + (wide ? 24 : 12) + h.middle.size() + h.rest.size());
    ByteWriter w(out);
    w.u8(wide ? 1 : 0);
    w.u24(h.flags);
    if (wide) {
        w.u64(h.created);
        w.u64(h.modified);
    } else {
        w.u32(std::uint32_t(h.created));
        w.u32(std::uint32_t(h.modified));
    }
    const std::size_t middleAt = out.size();
    w.bytes(h.middle);
    // The time scale is the first word of the middle, so it is patched over the copied bytes; a
    // tkhd keeps its track ID.
    if (timescale && h.kind != TimedHeaderKind::Track) w.patchU32(middleAt, *timescale);
    if (wide)
        w.u64(duration);
    else
        w.u32(std::uint32_t(duration));
    w.bytes(h.rest);
    return out;
}

std::optional<TimedHeader> mediaHeaderOf(const Movie& movie, const Track& track) {
    const Box* mdhd = track.mdia ? track.mdia->child(FourCC("mdhd")) : nullptr;
    if (!mdhd) return std::nullopt;
    return readTimedHeader(movie.payloadOf(*mdhd), TimedHeaderKind::Media);
}

}  // namespace tavrelin::media
