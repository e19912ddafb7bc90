#include "platform/media/codecs/visual_entry.h"

#include <array>
#include <vector>

#include "platform/media/boxes/box_list.h"
#include "platform/media/boxes/byte_writer.h"
#include "platform/media/codecs/esds_builder.h"
#include "platform/media/source/sample_entry.h"

namespace tavrelin::media {
namespace {

// Extension boxes of a visual entry that MP4 defines or that its readers take
// from MP4 files as well (`fiel`, `colr` of kind `nclc`). QuickTime-only ones
// (`gama`, Avid's `ACLR`/`APRG`/`ARES`, ffmpeg's `glbl`) have no reader there,
// and a source `esds` is replaced by the one built for the stream.
constexpr std::array KeptExtensions{FourCC("colr"), FourCC("pasp"), FourCC("clap"), FourCC("fiel"),
                                    FourCC("btrt"), FourCC("mdcv"), FourCC("clli"), FourCC("amve")};

Failure damaged() { return unreadable("a video sample description is damaged"); }

}  // namespace

OutBox carriedVisualEntry(std::span<const std::uint8_t> entry) {
    if (entry.size() <= VisualEntryFieldsEnd) return OutBox::raw(entry);
    auto children = boxesWithoutTerminator(entry.subspan(VisualEntryFieldsEnd));
    if (!children) return OutBox::raw(entry);
    std::uint64_t kept = VisualEntryFieldsEnd;
    for (const auto& child : *children) kept += child.size();
    if (kept == entry.size()) return OutBox::raw(entry);
    const auto fields = entry.subspan(8, VisualEntryFieldsEnd - 8);
    return OutBox::built(OutBox::raw(entry).type(), {fields.begin(), fields.end()}, std::move(*children));
}

Result<OutBox> translateToMpeg4Visual(std::span<const std::uint8_t> entry, std::uint8_t objectType) {
    const VisualEntry source = readVisualEntry(entry);
    if (!source.complete) return damaged();
    auto children = boxesWithoutTerminator(source.children);
    if (!children) return damaged();

    std::vector<std::uint8_t> fields;
    ByteWriter w(fields);
    w.bytes(source.reservedAndIndex);
    w.u16(0);   // pre_defined
    w.u16(0);   // reserved
    w.zeros(12);  // pre_defined
    w.u16(source.width);
    w.u16(source.height);
    w.u32(source.horizontalResolution);
    w.u32(source.verticalResolution);
    w.u32(0);  // reserved
    w.u16(source.frameCount);
    w.bytes(source.compressorName);
    w.u16(source.depth);
    w.u16(0xFFFF);  // pre_defined: no colour table

    std::vector<OutBox> out;
    out.push_back(buildEsds(objectType, EsdsStream::Visual));
    for (auto& child : *children)
        if (isOneOf(child.type(), KeptExtensions)) out.push_back(std::move(child));
    return OutBox::built(FourCC("mp4v"), std::move(fields), std::move(out));
}

}  // namespace tavrelin::media
