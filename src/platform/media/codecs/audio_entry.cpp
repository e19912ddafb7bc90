/*
 * Rewrites an MPEG-1/2 audio sound entry as an `mp4a` entry, keeping its ISO fields and its child
 * boxes other than `esds`.
 */
#include "platform/media/codecs/audio_entry.h"

#include <vector>

#include "platform/media/codecs/esds_builder.h"
#include "platform/media/codecs/sound_entry.h"

namespace tavrelin::media {
namespace {

// MPEG-1 audio knows 32, 44.1 and 48 kHz; MPEG-2 adds the halves of them.
constexpr std::uint32_t LowestMpeg1Rate = 32000;

}  // namespace

Result<OutBox> translateToMpeg4Audio(std::span<const std::uint8_t> entry, std::uint8_t objectType,
                                     std::uint8_t lowRateObjectType) {
    auto parts = isoSoundEntry(entry);
    if (!parts) return parts.failure();
    // Rates under 32 kHz exist only in MPEG-2 audio, so 22050 Hz, for example, takes
    // lowRateObjectType. A zero lowRateObjectType always keeps objectType.
    const std::uint8_t chosen =
        lowRateObjectType != 0 && parts->sampleRate < LowestMpeg1Rate ? lowRateObjectType : objectType;
    std::vector<OutBox> children;
    children.push_back(buildEsds(chosen, EsdsStream::Audio));
    // The new `esds` goes first, and any old one is dropped so that only one remains.
    for (auto& child : parts->children)
        if (child.type() != FourCC("esds")) children.push_back(std::move(child));
    return OutBox::built(FourCC("mp4a"), std::move(parts->fields), std::move(children));
}

}  // namespace tavrelin::media
