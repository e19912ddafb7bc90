#include "platform/media/header/fragmented_moov.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <string>

#include "platform/media/boxes/box_kinds.h"
#include "platform/media/boxes/byte_writer.h"
#include "platform/media/source/timed_headers.h"

namespace tavrelin::media {
namespace {

// x·to/from rounded to nearest; time scales are 32-bit, so the remainder's
// product cannot overflow, and a result past 2^62 is held there.
std::uint64_t rescale(std::uint64_t x, std::uint64_t from, std::uint64_t to) {
    constexpr std::uint64_t Limit = 1ull << 62;
    const std::uint64_t whole = x / from, part = x % from;
    if (to != 0 && whole > Limit / to) return Limit;
    return std::min(Limit, whole * to + (part * to + from / 2) / from);
}

struct Edit {
    std::uint64_t duration = 0;  // in the movie's time scale
    std::int64_t mediaTime = -1; // -1: empty
    std::uint32_t rate = 0x00010000;
};

// The track's own edits, as read with it. Only an empty edit has a media
// time below 0 (-1); another one there names no place in the media to move.
Result<std::vector<Edit>> ownEdits(const Track& track) {
    std::vector<Edit> edits;
    if (!track.tables.edits) return edits;
    const EditTable& table = *track.tables.edits;
    edits.reserve(table.count());
    for (std::uint32_t i = 0; i < table.count(); ++i) {
        const EditEntry entry = table[i];
        if (entry.mediaTime < -1) return unreadable("the edit list of track " + std::to_string(track.index) + " is damaged");
        edits.push_back({entry.duration, entry.mediaTime, entry.rate});
    }
    return edits;
}

// The source's edits in the movie time scale `to`, their media times moved to
// the samples' new origin (the first sample decodes at 0), and edits that run
// "to the end" (duration 0, as fragmented movies may write them) given the
// length that remains of the media until `shownEnd`, when its last sample
// shown ends: with composition offsets that is past the sum of the sample
// durations, and an edit ending at that sum would leave out the frames
// shown last (FFmpeg marks them discarded, GStreamer drops them).
std::vector<Edit> movedEdits(const std::vector<Edit>& source, std::uint64_t from, std::uint64_t to,
                             std::uint64_t start, std::uint64_t shownEnd, std::uint64_t mediaTimescale) {
    std::vector<Edit> edits;
    for (const auto& in : source) {
        Edit e = in;
        e.duration = rescale(in.duration, from, to);
        if (e.mediaTime >= 0) {
            const std::int64_t moved = e.mediaTime - std::int64_t(start);
            if (moved < 0) {
                // The edit begins before the first sample: that part is empty.
                const std::uint64_t empty = rescale(std::uint64_t(-moved), mediaTimescale, to);
                if (e.duration != 0 && e.duration <= empty) {
                    edits.push_back({e.duration, -1, 0x00010000});
                    continue;
                }
                edits.push_back({empty, -1, 0x00010000});
                if (e.duration != 0) e.duration -= empty;
                e.mediaTime = 0;
            } else {
                e.mediaTime = moved;
            }
            if (e.duration == 0) {
                const std::uint64_t at = std::min(std::uint64_t(e.mediaTime), shownEnd);
                e.duration = rescale(shownEnd - at, mediaTimescale, to);
            }
        }
        edits.push_back(e);
    }
    return edits;
}

OutBox editBox(const std::vector<Edit>& edits) {
    bool wide = false;
    for (const auto& e : edits)
        if (e.duration > 0xFFFFFFFFull || e.mediaTime > INT32_MAX) wide = true;
    std::vector<std::uint8_t> fields;
    ByteWriter w(fields);
    w.u8(wide ? 1 : 0);
    w.u24(0);
    w.u32(std::uint32_t(edits.size()));
    for (const auto& e : edits) {
        if (wide) {
            w.u64(e.duration);
            w.u64(std::uint64_t(e.mediaTime));
        } else {
            w.u32(std::uint32_t(e.duration));
            w.u32(std::uint32_t(e.mediaTime));
        }
        w.u32(e.rate);
    }
    std::vector<OutBox> elst;
    elst.push_back(OutBox::built(FourCC("elst"), std::move(fields)));
    return OutBox::built(FourCC("edts"), {}, std::move(elst));
}

// A track's first frame shown: its earliest composition time, counted from
// its first sample's decode time. B-frames put it past 0 (the composition
// delay); a track without edits of its own is entered there, after an empty
// edit as long, so that the track lasts as long as its frames.
std::uint64_t firstPresented(const Track& track) {
    const std::int64_t earliest = track.fragmentSamples ? track.fragmentSamples->earliestPresentation() : 0;
    return earliest > 0 ? std::uint64_t(earliest) : 0;
}
// When a track's last sample shown ends: its composition time plus its
// duration, which composition offsets put past the media duration. An edit
// that runs to the end lasts until then; a shorter one makes readers
// (GStreamer, FFmpeg) cut off the frames shown last.
std::uint64_t shownUntil(const Track& track) {
    if (!track.fragmentSamples) return 0;
    const std::int64_t end = track.fragmentSamples->presentationEnd();
    return std::max(track.fragmentSamples->mediaDuration(), end > 0 ? std::uint64_t(end) : 0);
}
std::uint64_t mediaDuration(const Track& track) {
    return track.fragmentSamples ? track.fragmentSamples->mediaDuration() : 0;
}

struct TrackTiming {
    TimedHeader tkhd;
    TimedHeader mdhd;
    std::vector<Edit> sourceEdits;
};

}  // namespace

bool replacedForFragments(FourCC stblChild) {
    const BoxKind* kind = boxKind(stblChild, FourCC("stbl"));
    return kind && kind->replacedForFragments;
}

std::vector<OutBox> fragmentSampleTables(const Track& track, MovieBuild& build) {
    auto offsets = std::make_shared<ChunkOffsetTable>(track.chunks.offsets);
    build.chunkOffsets.push_back(offsets);
    if (track.fragmentSamples->hasNegativeOffsets()) build.hasIso4Features = true;
    return track.fragmentSamples->boxes(std::move(offsets));
}

Result<FragmentedHeaders> rebuildFragmentedHeaders(const Movie& movie) {
    const Box* mvhdBox = movie.moov.child(FourCC("mvhd"));
    const auto mvhd = readTimedHeader(movie.payloadOf(*mvhdBox), TimedHeaderKind::Movie);
    if (!mvhd) return unreadable("the movie header is truncated");
    const std::uint64_t movieTimescale = mvhd->timescale;
    if (movieTimescale == 0) return unreadable("the movie header has no time scale");

    std::vector<TrackTiming> timings;
    std::uint64_t timescale = movieTimescale;
    for (const auto& track : movie.tracks) {
        const std::string name = "the header of track " + std::to_string(track.index);
        const Box* tkhdBox = track.trak->child(FourCC("tkhd"));
        const Box* mdhdBox = track.mdia->child(FourCC("mdhd"));
        if (!tkhdBox || !mdhdBox) return unreadable(name + " is missing");
        const auto tkhd = readTimedHeader(movie.payloadOf(*tkhdBox), TimedHeaderKind::Track);
        if (!tkhd) return unreadable(name + " is truncated");
        const auto mdhd = readTimedHeader(movie.payloadOf(*mdhdBox), TimedHeaderKind::Media);
        if (!mdhd) return unreadable("the media header is truncated");
        if (mdhd->timescale == 0) return unreadable("the media of track " + std::to_string(track.index) +
                                                      " has no time scale");
        auto edits = ownEdits(track);
        if (!edits) return edits.failure();
        // A start the movie's time scale cannot hold exactly asks for a finer one.
        const std::uint64_t media = mdhd->timescale;
        if ((track.firstDecodeTime % media) * movieTimescale % media != 0) {
            const std::uint64_t finer = std::lcm(timescale, media);
            if (finer <= 0xFFFFFFFFull) timescale = finer;
        }
        timings.push_back({*tkhd, *mdhd, std::move(*edits)});
    }

    FragmentedHeaders headers;
    std::uint64_t movieDuration = 0;
    for (std::size_t t = 0; t < movie.tracks.size(); ++t) {
        const auto& track = movie.tracks[t];
        const auto& timing = timings[t];
        const std::uint64_t media = timing.mdhd.timescale;
        const std::uint64_t start = track.firstDecodeTime;

        std::vector<Edit> edits;
        const std::uint64_t first = firstPresented(track), end = shownUntil(track);
        if (!timing.sourceEdits.empty()) {
            edits = movedEdits(timing.sourceEdits, movieTimescale, timescale, start, end, media);
        } else if (start > 0 || first > 0 || end > mediaDuration(track)) {
            // Without edits the source shows each sample at its composition
            // time: a late first fragment, and the composition delay of
            // B-frames, put the first frame shown that far into the movie.
            // An empty edit keeps that lead-in (one rounding for both), and
            // the media is entered at its first frame shown and runs until
            // its last one ends, so that the track does not last longer than
            // its frames.
            const std::uint64_t lead = rescale(start + first, media, timescale);
            if (lead > 0) edits.push_back({lead, -1, 0x00010000});
            edits.push_back({rescale(end - std::min(first, end), media, timescale), std::int64_t(first), 0x00010000});
        }
        std::uint64_t trackDuration = 0;
        for (const auto& e : edits) trackDuration += e.duration;
        if (edits.empty()) trackDuration = rescale(mediaDuration(track), media, timescale);
        movieDuration = std::max(movieDuration, trackDuration);

        // The media duration is the sum of the sample durations, as ISO has
        // it; the composition delay and the frames shown past that sum are
        // the edit list's to describe. Counting them in makes readers such
        // as MediaInfo count frames that are not there.
        FragmentedTrackHeaders out{OutBox::built(FourCC("tkhd"), timedHeaderPayload(timing.tkhd, trackDuration)),
                                   timedHeaderPayload(timing.mdhd, mediaDuration(track)), std::nullopt};
        if (!edits.empty()) out.edts = editBox(edits);
        headers.tracks.push_back(std::move(out));
    }
    headers.mvhd =
        OutBox::built(FourCC("mvhd"), timedHeaderPayload(*mvhd, movieDuration, std::uint32_t(timescale)));
    return headers;
}

}  // namespace tavrelin::media
