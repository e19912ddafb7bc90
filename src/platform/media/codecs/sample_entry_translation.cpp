/*
 * Routes one source sample entry to its rebuild. It reads the type that follows the 4-byte size
 * and looks it up in the codec table for the track's kind. It then picks the MPEG-4 rebuild, the
 * generic sound or visual path, or, for any other handler, the bytes as they are.
 */
#include "platform/media/codecs/sample_entry_translation.h"

#include "platform/media/boxes/byte_cursor.h"
#include "platform/media/codecs/codec_table.h"
#include "platform/media/codecs/sound_entry.h"
#include "platform/media/codecs/visual_entry.h"

namespace tavrelin::media {

Result<OutBox> translateSampleEntry(FourCC handler, std::span<const std::uint8_t> entry,
                                    StreamStart stream) {
    ByteCursor c(entry);
    // An entry begins with its 32-bit size, and its four-character type follows.
    c.skip(4);
    const FourCC type(c.u32());
    // A short entry fails before any handler is tried, whatever the track.
    if (c.failed()) return unreadable("a sample description is truncated");
    if (handler == FourCC("soun")) {
        const CodecRow* row = codecRowFor(TrackKind::Audio, type);
        if (row && row->handling == CodecHandling::ToMp4a)
            return translateToMpeg4Audio(entry, row->objectType, row->lowRateObjectType);
        return translateSoundEntry(entry, stream);
    }
    if (handler == FourCC("vide")) {
        const CodecRow* row = codecRowFor(TrackKind::Video, type);
        if (row && row->handling == CodecHandling::ToMp4v) return translateToMpeg4Visual(entry, row->objectType);
        return carriedVisualEntry(entry);
    }
    return OutBox::raw(entry);
}

}  // namespace tavrelin::media
