#include "platform/media/codecs/codec_policy.h"

#include "platform/media/boxes/box_list.h"
#include "platform/media/boxes/byte_cursor.h"
#include "platform/media/codecs/channel_layout.h"
#include "platform/media/codecs/codec_table.h"
#include "platform/media/codecs/pcm_format.h"
#include "platform/media/codecs/sound_entry.h"
#include "platform/media/source/timed_headers.h"

namespace tavrelin::media {
namespace {

// A constant sample size of one byte: the track indexes its stream byte by
// byte, as QuickTime allows for sound, where an MP4 reader needs one sample
// per audio frame.
bool indexedByBytes(const Track& track) {
    return track.tables.sizes && track.tables.sizes->constantSize() == 1;
}

bool mayStand(const CodecRow* row, const SampleEntry& entry, PcmHandling pcm) {
    if (!row || row->handling == CodecHandling::Refuse) return false;
    if (row->handling == CodecHandling::ToFlac) return pcm == PcmHandling::StoreAsFlac;
    return row->requiredBox == FourCC() || containsBox(visualEntryChildren(entry.bytes), row->requiredBox);
}

// "Its video is Apple ProRes 422 ('apcn'), which MP4 players do not read."
// An entry MP4 knows that lacks the box it needs says so ("Its video
// ('dvh1') has no 'hvcC' box, …"): QuickTime's `dvh1` without it is DVCPRO HD.
std::string notHeld(bool video, const CodecRow* row, FourCC type) {
    if (row && row->handling == CodecHandling::Pass)
        return std::string(video ? "Its video ('" : "Its sound ('") + type.printable() + "') has no '" +
               row->requiredBox.printable() + "' box, which MP4 players need to decode it.";
    const std::string what = row ? std::string(row->format) : "in a format MP4 does not define";
    const char* obstacle = row && row->obstacle ? row->obstacle : "MP4 players do not read";
    return std::string(video ? "Its video is " : "Its sound is ") + what + " ('" + type.printable() + "'), which " +
           obstacle + ".";
}

Failure audioRefusal(std::string sentence) { return incompatible(std::move(sentence), Refusal::IncompatibleAudio); }

// Why a PCM track cannot become FLAC; nothing when it can.
std::optional<Failure> flacRefusal(const Movie& movie, const Track& track) {
    const std::string format = "The audio format '" + track.entries.front().type.printable() + "'";
    // A track mixing PCM with another entry is refused here too.
    if (track.entries.size() != 1)
        return audioRefusal(format +
                            " with more than one sample description cannot be stored in MP4 without re-encoding.");
    auto pcm = pcmFormatOf(track.entries.front().bytes);
    if (!pcm)
        return audioRefusal(pcm.failure().kind == FailureKind::Incompatible ? pcm.failure().reason
                                                                            : format + " is damaged.");
    // FLAC's stream says only how many channels there are, and players take
    // its fixed order for their meaning: another layout would be relabelled.
    const auto layout = channelLayoutOf(readSoundDescription(track.entries.front().bytes).children);
    if (layout && !flacOrderMeans(*layout, pcm->channels))
        return audioRefusal(format + " with the channel layout " + describeLayout(*layout) +
                            ", which FLAC's channel order does not express, cannot be stored in MP4 without "
                            "re-encoding.");
    const auto media = mediaHeaderOf(movie, track);
    if ((media ? media->timescale : 0) != pcm->sampleRate)
        return audioRefusal(
            format + " with a time scale other than its sample rate cannot be stored in MP4 without re-encoding.");
    return std::nullopt;
}

}  // namespace

bool isStoredAsFlac(const Track& track) {
    if (track.handlerType != FourCC("soun")) return false;
    for (const auto& entry : track.entries) {
        const CodecRow* row = codecRowFor(TrackKind::Audio, entry.type);
        if (row && row->handling == CodecHandling::ToFlac) return true;
    }
    return false;
}

std::optional<Failure> incompatibilityOf(const Movie& movie, PcmHandling pcm) {
    for (const auto& track : movie.tracks) {
        const bool video = track.handlerType == FourCC("vide");
        const bool audio = track.handlerType == FourCC("soun");
        if (!video && !audio) continue;
        for (const auto& entry : track.entries) {
            const CodecRow* row = codecRowFor(video ? TrackKind::Video : TrackKind::Audio, entry.type);
            if (!mayStand(row, entry, pcm)) {
                const bool pcmOnly = row && row->handling == CodecHandling::ToFlac;
                return incompatible(notHeld(video, row, entry.type),
                                    video     ? Refusal::IncompatibleVideo
                                    : pcmOnly ? Refusal::PcmNeedsOption
                                              : Refusal::IncompatibleAudio);
            }
            // The configuration is built from the track's first sample, which
            // belongs to one description only.
            if (row->configurationFromStream && track.entries.size() > 1 &&
                !carriesBox(entry.bytes, row->configuration))
                return audioRefusal("The audio format '" + entry.type.printable() +
                                    "' without a configuration box, in a track with more than one sample "
                                    "description, cannot be stored in MP4 without re-encoding.");
            if (row->handling == CodecHandling::ToMp4a && indexedByBytes(track))
                return audioRefusal("The audio format '" + entry.type.printable() +
                                    "' is indexed byte by byte here, which MP4 cannot describe without re-encoding.");
        }
        if (audio && pcm == PcmHandling::StoreAsFlac && isStoredAsFlac(track))
            if (auto why = flacRefusal(movie, track)) return why;
    }
    return std::nullopt;
}

}  // namespace tavrelin::media
