#pragma once

#include <optional>
#include <string>

#include "platform/media/source/movie.h"

namespace tavrelin::media {

// What becomes of integer PCM audio (codec table rows ToFlac).
enum class PcmHandling { Refuse, StoreAsFlac };

// Whether every audio (`soun`) and video (`vide`) sample entry of the movie may
// stand in MP4, as it is or behind the description the codec table
// (codec_table.h) gives it. Returns why not, or nothing when all may: an
// `incompatible` failure whose refusal is incompatible_video,
// incompatible_audio or (integer PCM refused without StoreAsFlac)
// pcm_needs_option, and whose sentence names what is in the way ("Its video
// is Apple ProRes 422 ('apcn'), which MP4 players do not read."). Tracks of any other kind are always carried. With
// StoreAsFlac, a PCM track must also be one FLAC can hold bit for bit
// (pcm_format.h), with one sample description, a media time scale equal to
// its sample rate, in a movie that is not fragmented. Reads only the sample
// descriptions and headers (ReadScope::Descriptions is enough).
std::optional<Failure> incompatibilityOf(const Movie& movie, PcmHandling pcm = PcmHandling::Refuse);

// True for an audio track whose entry the codec table stores as FLAC.
bool isStoredAsFlac(const Track& track);

}  // namespace tavrelin::media
