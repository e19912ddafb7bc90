/*
 * Rebuilds QuickTime sound descriptions as ISO version-0 audio entries. isoSoundEntry does the
 * shared work: it reads the description, writes the 28 fixed field bytes with the rate in 16.16
 * form, and gathers the child boxes. Along the way it lifts codec configuration out of `wave` and
 * drops `chan`. translateSoundEntry keeps the source type and may put a configuration built from
 * the stream first. translateToMpeg4Audio renames the entry to `mp4a` with a freshly built `esds`
 * first.
 */
#include "platform/media/codecs/sound_entry.h"

#include <algorithm>

#include "platform/media/boxes/box_list.h"
#include "platform/media/boxes/byte_cursor.h"
#include "platform/media/boxes/byte_writer.h"
#include "platform/media/codecs/codec_table.h"
#include "platform/media/codecs/esds_builder.h"
#include "platform/media/source/sample_entry.h"

namespace tavrelin::media {
namespace {

// MPEG-1 audio knows 32, 44.1 and 48 kHz; MPEG-2 adds the halves of them.
constexpr std::uint32_t LowestMpeg1Rate = 32000;

Failure damaged() { return unreadable("an audio sample description is damaged"); }

// Walks a list of boxes of a sound description. QuickTime may end a list
// with a 4-byte zero or an 8-byte terminator box (type 0); both end it.
template <class Visit>
Result<void> forEachBox(std::span<const std::uint8_t> list, Visit visit) {
    if (isDamaged(walkBoxList(list, visit, ZeroTypeBox::EndsTheList))) return damaged();
    return {};
}

// The ISO version-0 audio entry of a sound description, in parts, for
// entries rebuilt under their own type or another.
struct IsoSoundEntry {
    std::vector<std::uint8_t> fields;  // the 28 bytes after the header
    std::vector<OutBox> children;
    std::uint32_t sampleRate = 0;      // whole hertz
};

Result<IsoSoundEntry> isoSoundEntry(std::span<const std::uint8_t> entry) {
    const SoundDescription sound = readSoundDescription(entry);
    // A description cut short is damaged, not incompatible.
    if (!sound.complete) return damaged();
    std::uint32_t rate = sound.sampleRate;
    if (sound.version == 2) {
        const double hz = soundDescriptionRate(sound);
        // The negated test also catches NaN, which fails every comparison; the ceiling keeps the
        // 16.16 value within 32 bits.
        if (!(hz >= 0) || hz > 65535.0)
            return incompatible(
                "The audio sample rate is above 65535 Hz, which MP4 cannot describe without re-encoding.",
                Refusal::IncompatibleAudio);
        // Hertz to 16.16, rounded to nearest: 44100 Hz gives 2890137600, and 22050.5 Hz gives
        // 1445101568.
        rate = std::uint32_t(hz * 65536.0 + 0.5);
        // The channel count is written below as 16 bits, so a wider version-2 count cannot be
        // carried.
        if (sound.channelCount > 0xFFFF) return damaged();
    } else if (sound.version != 0 && sound.version != 1) {
        return incompatible("The audio sample description has an unknown version.", Refusal::IncompatibleAudio);
    }

    std::vector<std::uint8_t> fields;
    ByteWriter w(fields);
    // The source's reserved bytes and data reference index are kept as they are.
    w.bytes(sound.reservedAndIndex);
    w.u16(0);  // version
    w.u16(0);  // revision
    w.u32(0);  // vendor
    w.u16(std::uint16_t(sound.channelCount));
    w.u16(16);
    w.u16(0);  // compression id
    w.u16(0);  // packet size
    w.u32(rate);

    std::vector<OutBox> children;
    // The visitor returns nothing, so a damaged list inside `wave` is held here and reported after
    // the outer walk's own result.
    Result<void> inner;
    auto listed = forEachBox(sound.children, [&](const ListedBox& box) {
        if (box.type == FourCC("wave")) {
            auto moved = forEachBox(box.payload, [&](const ListedBox& inWave) {
                // Only codec configuration leaves `wave`; `frma`, terminators and anything else
                // inside it are dropped.
                if (isConfigurationOf(TrackKind::Audio, inWave.type)) children.push_back(OutBox::raw(inWave.bytes));
            });
            if (!moved) inner = moved;
        } else if (box.type != FourCC("chan")) {
            // Other children, `btrt` among them, are copied byte for byte.
            children.push_back(OutBox::raw(box.bytes));
        }
    });
    if (!listed) return listed.failure();
    if (!inner) return inner.failure();
    // Shifting the 16.16 rate down gives whole hertz for the low-rate choice: 1445101568 gives
    // 22050.
    return IsoSoundEntry{std::move(fields), std::move(children), rate >> 16};
}

}  // namespace

Result<std::optional<OutBox>> streamBuiltConfiguration(FourCC type, std::span<const FourCC> carried,
                                                       StreamStart stream) {
    const CodecRow* row = codecRowFor(TrackKind::Audio, type);
    // Nothing is built when the row has no stream builder, when the stream's start is unknown, or
    // when the entry already carries the row's configuration box, so a carried configuration wins
    // over a built one.
    if (!row || !row->configurationFromStream || stream.leading.empty() ||
        std::ranges::find(carried, row->configuration) != carried.end())
        return std::optional<OutBox>();
    auto built = row->configurationFromStream(type, stream.leading, stream.firstSampleSize);
    if (!built) return built.failure();
    return std::optional<OutBox>(std::move(*built));
}

bool carriesBox(std::span<const std::uint8_t> entry, FourCC box) {
    const SoundDescription sound = readSoundDescription(entry);
    bool found = false;
    // Walk results are not checked, so damage gives no failure; only boxes the walk visits count.
    walkBoxList(
        sound.children,
        [&](const ListedBox& child) {
            if (child.type == box) found = true;
            if (child.type == FourCC("wave"))
                walkBoxList(child.payload, [&](const ListedBox& inWave) { found = found || inWave.type == box; },
                            ZeroTypeBox::EndsTheList);
        },
        ZeroTypeBox::EndsTheList);
    return found;
}

Result<OutBox> translateSoundEntry(std::span<const std::uint8_t> entry, StreamStart stream) {
    auto parts = isoSoundEntry(entry);
    if (!parts) return parts.failure();
    // isoSoundEntry does not return the type, so it is read again here; that call has already
    // rejected a truncated entry.
    ByteCursor c(entry);
    c.skip(4);
    const FourCC type(c.u32());
    auto& children = parts->children;
    std::vector<FourCC> carried;
    // These are the types as they will be written, including configuration lifted from `wave`, so
    // a configuration found there prevents a built one.
    for (const auto& child : children) carried.push_back(child.type());
    auto built = streamBuiltConfiguration(type, carried, stream);
    if (!built) return built.failure();
    if (*built) children.insert(children.begin(), std::move(**built));
    return OutBox::built(type, std::move(parts->fields), std::move(children));
}

Result<OutBox> translateToMpeg4Audio(std::span<const std::uint8_t> entry, std::uint8_t objectType,
                                     std::uint8_t lowRateObjectType) {
    auto parts = isoSoundEntry(entry);
    if (!parts) return parts.failure();
    // A `lowRateObjectType` of 0 means the row has none. Otherwise a rate below 32000 Hz picks it:
    // 24000 Hz gives `lowRateObjectType`, and 44100 Hz gives `objectType`.
    const std::uint8_t chosen =
        lowRateObjectType != 0 && parts->sampleRate < LowestMpeg1Rate ? lowRateObjectType : objectType;
    std::vector<OutBox> children;
    children.push_back(buildEsds(chosen, EsdsStream::Audio));
    for (auto& child : parts->children)
        if (child.type() != FourCC("esds")) children.push_back(std::move(child));
    return OutBox::built(FourCC("mp4a"), std::move(parts->fields), std::move(children));
}

}  // namespace tavrelin::media
