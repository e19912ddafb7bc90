#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/media/boxes/four_cc.h"
#include "platform/media/boxes/out_box.h"
#include "platform/media/codecs/sound_entry.h"
#include "platform/media/io/result.h"

namespace tavrelin::media {

// The output sample entry for one source entry of a track with handler
// `handler`, as the codec table (codec_table.h) says: audio through the sound
// description translation, or rebuilt as `mp4a`/`mp4v`; video carried
// without QuickTime's terminator, or rebuilt as `mp4v`; entries of other
// tracks (timecode, text, timed metadata) as they are. A function of the
// entry's bytes and, for an audio entry whose configuration is built from
// the stream (sound_entry.h), of the start of its track's stream
// (Track::leadingBytes). Refused entries are not checked here: codec_policy.h
// does that first. The result may point into `entry`.
Result<OutBox> translateSampleEntry(FourCC handler, std::span<const std::uint8_t> entry,
                                    StreamStart stream = {});

}  // namespace tavrelin::media
