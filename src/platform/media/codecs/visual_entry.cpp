#include "platform/media/codecs/visual_entry.h"

#include <array>
#include <vector>

#include "platform/media/boxes/box_list.h"
#include "platform/media/boxes/byte_cursor.h"
#include "platform/media/boxes/byte_writer.h"
#include "platform/media/codecs/esds_builder.h"

namespace tavrelin::media {
namespace {

constexpr std::size_t HeaderSize = 8;
constexpr std::size_t FieldsSize = 78;  // SampleEntry's 8 bytes and VisualSampleEntry's 70

// Extension boxes of a visual entry that MP4 defines or that its readers take
// from MP4 files as well (`fiel`, `colr` of kind `nclc`). QuickTime-only ones
// (`gama`, Avid's `ACLR`/`APRG`/`ARES`, ffmpeg's `glbl`) have no reader there,
// and a source `esds` is replaced by the one built for the stream.
constexpr std::array KeptExtensions{FourCC("colr"), FourCC("pasp"), FourCC("clap"), FourCC("fiel"),
                                    FourCC("btrt"), FourCC("mdcv"), FourCC("clli"), FourCC("amve")};

Failure damaged() { return unreadable("a video sample description is damaged"); }

}  // namespace

OutBox carriedVisualEntry(std::span<const std::uint8_t> entry) {
    if (entry.size() <= HeaderSize + FieldsSize) return OutBox::raw(entry);
    auto children = boxesWithoutTerminator(entry.subspan(HeaderSize + FieldsSize));
    if (!children) return OutBox::raw(entry);
    std::uint64_t kept = HeaderSize + FieldsSize;
    for (const auto& child : *children) kept += child.size();
    if (kept == entry.size()) return OutBox::raw(entry);
    const auto fields = entry.subspan(HeaderSize, FieldsSize);
    return OutBox::built(OutBox::raw(entry).type(), {fields.begin(), fields.end()}, std::move(*children));
}

Result<OutBox> translateToMpeg4Visual(std::span<const std::uint8_t> entry, std::uint8_t objectType) {
    ByteCursor c(entry);
    c.skip(HeaderSize);
    const auto reservedAndIndex = c.bytes(8);
    c.skip(2 + 2 + 4 + 4 + 4);  // version, revision, vendor, temporal and spatial quality
    const std::uint16_t width = c.u16();
    const std::uint16_t height = c.u16();
    const std::uint32_t horizontalResolution = c.u32();
    const std::uint32_t verticalResolution = c.u32();
    c.skip(4);  // data size
    const std::uint16_t frameCount = c.u16();
    const auto compressorName = c.bytes(32);
    const std::uint16_t depth = c.u16();
    c.skip(2);  // colour table id
    if (c.failed()) return damaged();
    auto children = boxesWithoutTerminator(c.rest());
    if (!children) return damaged();

    std::vector<std::uint8_t> fields;
    ByteWriter w(fields);
    w.bytes(reservedAndIndex);
    w.u16(0);   // pre_defined
    w.u16(0);   // reserved
    w.zeros(12);  // pre_defined
    w.u16(width);
    w.u16(height);
    w.u32(horizontalResolution);
    w.u32(verticalResolution);
    w.u32(0);  // reserved
    w.u16(frameCount);
    w.bytes(compressorName);
    w.u16(depth);
    w.u16(0xFFFF);  // pre_defined: no colour table

    std::vector<OutBox> out;
    out.push_back(buildEsds(objectType, EsdsStream::Visual));
    for (auto& child : *children)
        if (isOneOf(child.type(), KeptExtensions)) out.push_back(std::move(child));
    return OutBox::built(FourCC("mp4v"), std::move(fields), std::move(out));
}

}  // namespace tavrelin::media
