#include "platform/media/codecs/esds_builder.h"

#include <vector>

#include "platform/media/boxes/byte_writer.h"

namespace tavrelin::media {
namespace {

// Descriptor tags of ISO 14496-1.
constexpr std::uint8_t EsDescriptorTag = 0x03;
constexpr std::uint8_t DecoderConfigTag = 0x04;
constexpr std::uint8_t SlConfigTag = 0x06;

constexpr std::uint8_t DecoderConfigLength = 13;
constexpr std::uint8_t SlConfigLength = 1;
// ES_ID, flags; then both nested descriptors with their two-byte headers.
constexpr std::uint8_t EsDescriptorLength = 3 + (2 + DecoderConfigLength) + (2 + SlConfigLength);

}  // namespace

OutBox buildEsds(std::uint8_t objectType, EsdsStream stream) {
    std::vector<std::uint8_t> fields;
    ByteWriter w(fields);
    w.u32(0);  // version, flags
    // Every length fits in the one-byte form of the descriptor size.
    w.u8(EsDescriptorTag);
    w.u8(EsDescriptorLength);
    w.u16(0);  // ES_ID
    w.u8(0);   // no dependency, URL or OCR stream
    w.u8(DecoderConfigTag);
    w.u8(DecoderConfigLength);
    w.u8(objectType);
    w.u8(std::uint8_t(std::uint8_t(stream) << 2 | 1));  // upstream 0, reserved 1
    w.u24(0);                                            // bufferSizeDB
    w.u32(0);                                            // maxBitrate
    w.u32(0);                                            // avgBitrate
    w.u8(SlConfigTag);
    w.u8(SlConfigLength);
    w.u8(2);  // predefined: MP4
    return OutBox::built(FourCC("esds"), std::move(fields));
}

}  // namespace tavrelin::media
