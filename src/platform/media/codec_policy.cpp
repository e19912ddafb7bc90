#include "platform/media/codec_policy.h"

#include <array>

#include "platform/media/byte_cursor.h"

namespace tavrelin::media {
namespace {

constexpr std::array VideoAllowed{
    FourCC("avc1"), FourCC("avc3"), FourCC("hvc1"), FourCC("hev1"), FourCC("dva1"), FourCC("dvav"),
};
// Dolby Vision over HEVC; QuickTime also uses `dvh1` for DVCPRO HD, which has
// no `hvcC`, so these pass only with one.
constexpr std::array VideoNeedingHvcC{FourCC("dvh1"), FourCC("dvhe")};
// `apac` (Apple Positional Audio) is registered for MP4, so it is carried
// like the others; players that do not know it ignore that track.
constexpr std::array AudioAllowed{
    FourCC("mp4a"), FourCC("ac-3"), FourCC("ec-3"), FourCC("alac"), FourCC("Opus"), FourCC("fLaC"), FourCC("apac"),
};

}  // namespace

std::span<const std::uint8_t> visualEntryChildren(std::span<const std::uint8_t> entry) {
    constexpr std::size_t fieldsEnd = 8 + 78;
    return entry.size() > fieldsEnd ? entry.subspan(fieldsEnd) : std::span<const std::uint8_t>{};
}

bool containsBox(std::span<const std::uint8_t> list, FourCC type) {
    ByteCursor c(list);
    while (c.remaining() >= 8) {
        const std::size_t start = c.position();
        const std::uint32_t size = c.u32();
        const FourCC t(c.u32());
        if (t == type) return true;
        if (size < 8 || size > list.size() - start) return false;
        c.skip(size - 8);
    }
    return false;
}

std::optional<std::string> incompatibilityOf(const Movie& movie) {
    for (const auto& track : movie.tracks) {
        const bool video = track.handlerType == FourCC("vide");
        const bool audio = track.handlerType == FourCC("soun");
        if (!video && !audio) continue;
        for (const auto& entry : track.entries) {
            bool allowed = false;
            if (video) {
                allowed = isOneOf(entry.type, VideoAllowed) ||
                          (isOneOf(entry.type, VideoNeedingHvcC) &&
                           containsBox(visualEntryChildren(entry.bytes), FourCC("hvcC")));
            } else {
                allowed = isOneOf(entry.type, AudioAllowed);
            }
            if (!allowed)
                return std::string(video ? "The video" : "The audio") + " format '" + entry.type.printable() +
                       "' cannot be stored in MP4 without re-encoding.";
        }
    }
    return std::nullopt;
}

}  // namespace tavrelin::media
