#include "platform/media/codecs/codec_policy.h"

#include "platform/media/boxes/box_list.h"
#include "platform/media/boxes/byte_cursor.h"
#include "platform/media/codecs/codec_table.h"

namespace tavrelin::media {
namespace {

// A constant sample size of one byte: the track indexes its stream byte by
// byte, as QuickTime allows for sound, where an MP4 reader needs one sample
// per audio frame.
bool indexedByBytes(const Movie& movie, const Track& track) {
    const Box* stsz = track.stbl ? track.stbl->child(FourCC("stsz")) : nullptr;
    if (!stsz) return false;
    ByteCursor c(movie.payloadOf(*stsz));
    c.skip(4);
    return c.u32() == 1 && !c.failed();
}

bool mayStand(const CodecRow* row, const SampleEntry& entry) {
    if (!row || row->handling == CodecHandling::Refuse) return false;
    return row->requiredBox == FourCC() || containsBox(visualEntryChildren(entry.bytes), row->requiredBox);
}

}  // namespace

std::optional<std::string> incompatibilityOf(const Movie& movie) {
    for (const auto& track : movie.tracks) {
        const bool video = track.handlerType == FourCC("vide");
        const bool audio = track.handlerType == FourCC("soun");
        if (!video && !audio) continue;
        for (const auto& entry : track.entries) {
            const CodecRow* row = codecRowFor(video ? TrackKind::Video : TrackKind::Audio, entry.type);
            if (!mayStand(row, entry))
                return std::string(video ? "The video" : "The audio") + " format '" + entry.type.printable() +
                       "' cannot be stored in MP4 without re-encoding.";
            if (row->handling == CodecHandling::ToMp4a && indexedByBytes(movie, track))
                return "The audio format '" + entry.type.printable() +
                       "' is indexed byte by byte here, which MP4 cannot describe without re-encoding.";
        }
    }
    return std::nullopt;
}

}  // namespace tavrelin::media
