#include "platform/media/codecs/sound_entry.h"

#include <array>
#include <cstring>
#include <vector>

#include "platform/media/boxes/box_list.h"
#include "platform/media/boxes/byte_cursor.h"
#include "platform/media/boxes/byte_writer.h"

namespace tavrelin::media {
namespace {

constexpr std::array CodecConfigurations{
    FourCC("esds"), FourCC("dac3"), FourCC("dec3"), FourCC("alac"), FourCC("dfLa"), FourCC("dOps"),
};

bool isCodecConfiguration(FourCC type) {
    for (auto t : CodecConfigurations)
        if (t == type) return true;
    return false;
}

Failure damaged() { return unreadable("an audio sample description is damaged"); }

// Walks a list of boxes of a sound description. QuickTime may end a list
// with a 4-byte zero or an 8-byte terminator box (type 0); both end it.
template <class Visit>
Result<void> forEachBox(std::span<const std::uint8_t> list, Visit visit) {
    if (isDamaged(walkBoxList(list, visit, ZeroTypeBox::EndsTheList))) return damaged();
    return {};
}

}  // namespace

Result<OutBox> translateSoundEntry(std::span<const std::uint8_t> entry) {
    auto parts = isoSoundEntry(entry);
    if (!parts) return parts.failure();
    ByteCursor c(entry);
    c.skip(4);
    return OutBox::built(FourCC(c.u32()), std::move(parts->fields), std::move(parts->children));
}

Result<IsoSoundEntry> isoSoundEntry(std::span<const std::uint8_t> entry) {
    ByteCursor c(entry);
    c.skip(8);
    const auto reservedAndIndex = c.bytes(8);
    const std::uint16_t version = c.u16();
    c.skip(2 + 4);  // revision, vendor
    std::uint32_t channels = c.u16();
    c.skip(2 + 2 + 2);  // sample size, compression id, packet size
    std::uint32_t rate = c.u32();
    if (c.failed()) return damaged();
    if (version == 1) {
        c.skip(16);
    } else if (version == 2) {
        c.skip(4);  // size of the struct
        const std::uint64_t rateBits = c.u64();
        channels = c.u32();
        c.skip(20);
        double hz = 0;
        std::memcpy(&hz, &rateBits, sizeof hz);
        if (c.failed()) return damaged();
        if (!(hz >= 0) || hz > 65535.0)
            return incompatible(
                "The audio sample rate is above 65535 Hz, which MP4 cannot describe without re-encoding.");
        rate = std::uint32_t(hz * 65536.0 + 0.5);
        if (channels > 0xFFFF) return damaged();
    } else if (version != 0) {
        return incompatible("The audio sample description has an unknown version.");
    }
    if (c.failed()) return damaged();

    std::vector<std::uint8_t> fields;
    ByteWriter w(fields);
    w.bytes(reservedAndIndex);
    w.u16(0);  // version
    w.u16(0);  // revision
    w.u32(0);  // vendor
    w.u16(std::uint16_t(channels));
    w.u16(16);
    w.u16(0);  // compression id
    w.u16(0);  // packet size
    w.u32(rate);

    std::vector<OutBox> children;
    Result<void> inner;
    auto listed = forEachBox(c.rest(), [&](const ListedBox& box) {
        if (box.type == FourCC("wave")) {
            auto moved = forEachBox(box.payload, [&](const ListedBox& inWave) {
                if (isCodecConfiguration(inWave.type)) children.push_back(OutBox::raw(inWave.bytes));
            });
            if (!moved) inner = moved;
        } else if (box.type != FourCC("chan")) {
            children.push_back(OutBox::raw(box.bytes));
        }
    });
    if (!listed) return listed.failure();
    if (!inner) return inner.failure();
    return IsoSoundEntry{std::move(fields), std::move(children), rate >> 16};
}

}  // namespace tavrelin::media
