#pragma once

#include <cstdint>
#include <span>

#include "platform/media/boxes/four_cc.h"
#include "platform/media/boxes/out_box.h"
#include "platform/media/io/result.h"

namespace tavrelin::media {

// What becomes of an audio or video sample entry in the MP4.
enum class CodecHandling {
    Pass,       // MP4's own entry: carried as it is
    ToMp4v,     // a stream MP4 defines behind `mp4v` + `esds`: only the description is rebuilt
    ToMp4a,     // the same behind `mp4a` + `esds`
    ToFlac,     // integer PCM: stored losslessly as FLAC (`fLaC` + `dfLa`) when asked for, else refused
    Refuse,     // no home in MP4 without re-encoding
};

enum class TrackKind { Video, Audio };

// Builds an entry's configuration box from the start of its track's first
// chunk (`leading`) and the size of the sample that opens it.
using StreamConfigurationBuilder = Result<OutBox> (*)(FourCC entryType, std::span<const std::uint8_t> leading,
                                                      std::uint64_t firstSampleSize);

// One row of the codec table. docs/codecs.md shows the same table to people;
// a test keeps the two identical.
struct CodecRow {
    FourCC entry;
    TrackKind kind;
    CodecHandling handling;
    // ToMp4v / ToMp4a: the esds objectTypeIndication (MP4RA object types).
    std::uint8_t objectType = 0;
    // ToMp4a: the object type for sample rates below 32 kHz (MPEG-2 audio's
    // low sampling frequencies); 0 when the rate does not matter.
    std::uint8_t lowRateObjectType = 0;
    // Pass: the entry passes only with this child box; without it the same
    // fourcc names a stream that has no home (QuickTime's `dvh1` is also
    // DVCPRO HD). FourCC() when no box is needed.
    FourCC requiredBox = FourCC();
    // The decoder configuration box the entry carries (in a QuickTime sound
    // description possibly inside `wave`), which the output keeps byte for
    // byte; FourCC() when there is none or the entry is rebuilt.
    FourCC configuration = FourCC();
    // Pass: an entry that comes without `configuration` (QuickTime writers
    // may leave it out) gets one built from the first frame of its track by
    // this builder (null: none is built); see streamBuiltConfiguration.
    StreamConfigurationBuilder configurationFromStream = nullptr;
    const char* format = "";     // what the stream is, for people
    const char* reference = "";  // where the mapping comes from
    // Refuse: what keeps it out, ending the refusal's sentence ("Its sound is
    // 32-bit floating-point PCM ('fl32'), which FLAC cannot hold."); null for
    // the usual "MP4 players do not read".
    const char* obstacle = nullptr;
};

// Every row, video first, in the order docs/codecs.md lists them.
std::span<const CodecRow> codecTable();

// The row for an entry of a track of that kind, or null: an entry the table
// does not know is refused like a Refuse row.
const CodecRow* codecRowFor(TrackKind kind, FourCC entry);

// Whether boxes of that type are the decoder configuration of a row of that
// kind (`esds`, `dac3`, … for audio).
bool isConfigurationOf(TrackKind kind, FourCC box);

// Dolby Vision's configuration boxes (`dvcC`, `dvvC`), which come beside the
// configuration of the H.264 or HEVC stream they extend.
bool isDolbyVisionConfiguration(FourCC box);

// Every box whose bytes the decoders need as they are: the configuration of
// any row, and Dolby Vision's.
bool isCodecConfiguration(FourCC box);

}  // namespace tavrelin::media
