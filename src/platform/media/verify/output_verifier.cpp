#include "platform/media/verify/output_verifier.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "platform/media/boxes/box_list.h"
#include "platform/media/boxes/byte_cursor.h"
#include "platform/media/codecs/codec_table.h"
#include "platform/media/codecs/sound_entry.h"
#include "platform/media/codecs/flac_entry.h"
#include "platform/media/source/metadata_codec.h"
#include "platform/media/source/sample_table.h"
#include "platform/media/source/timed_headers.h"
#include "platform/media/boxes/out_box.h"

namespace tavrelin::media {
namespace {

Failure mismatch(const std::string& what) {
    return {FailureKind::IO, "The converted movie would not match its source (" + what + "), so it was not saved."};
}

// Our own output that our reader refuses: a fault of the conversion, not of
// the source (whose boxes were read, metadata included, before anything was
// built).
Failure unreadableOutput(const Failure& failure) {
    return {FailureKind::IO, "The converted movie could not be read back (" + failure.reason + "), so it was not saved."};
}

std::string ofTrack(const char* what, std::size_t index) { return std::string(what) + " of track " + std::to_string(index); }

std::optional<TimedHeader> timedHeaderOf(const Movie& movie, const Box* box, TimedHeaderKind kind) {
    if (!box) return std::nullopt;
    return readTimedHeader(movie.payloadOf(*box), kind);
}

// Everything of two movie headers but the version (which grows with the
// values), the time scale and the duration.
bool sameBesidesTimes(const std::optional<TimedHeader>& a, const std::optional<TimedHeader>& b) {
    return a && b && a->flags == b->flags && a->created == b->created && a->modified == b->modified &&
           std::ranges::equal(a->rest, b->rest);
}

EditList editListOf(const EditTable& table) {
    EditList list;
    list.version = table.version();
    for (std::uint32_t i = 0; i < table.count(); ++i) list.edits.push_back(table[i]);
    return list;
}

// The codec configuration boxes (codec table) of a list, and of a `wave` in it.
void collectConfigurations(std::span<const std::uint8_t> list, bool intoWave, EntrySummary& summary) {
    walkBoxList(
        list,
        [&](const ListedBox& box) {
            if (intoWave && box.type == FourCC("wave")) collectConfigurations(box.payload, false, summary);
            else if (isCodecConfiguration(box.type)) summary.configurations.emplace_back(box.bytes.begin(), box.bytes.end());
        },
        ZeroTypeBox::EndsTheList);
}

EntrySummary summarizeEntry(FourCC handler, std::span<const std::uint8_t> entry) {
    EntrySummary summary;
    ByteCursor c(entry);
    c.skip(4);
    summary.type = FourCC(c.u32());
    summary.dataReferenceIndex = dataReferenceIndex(entry);
    if (handler == FourCC("vide")) {
        const VisualEntry visual = readVisualEntry(entry);
        summary.width = visual.width;
        summary.height = visual.height;
        collectConfigurations(visualEntryChildren(entry), false, summary);
    } else if (handler == FourCC("soun")) {
        const SoundDescription sound = readSoundDescription(entry);
        summary.channelCount = sound.channelCount;
        summary.sampleRate = sound.sampleRate;
        if (sound.version == 2) {
            const double hz = soundDescriptionRate(sound);
            summary.sampleRate =
                hz >= 0 && hz <= 65535.0 ? std::uint64_t(std::llround(hz * 65536.0)) : sound.sampleRateBits;
        }
        if (sound.complete) collectConfigurations(sound.children, true, summary);
    } else {
        summary.bytes.assign(entry.begin(), entry.end());
    }
    return summary;
}

// What the output entry of a source entry must read as. An entry rebuilt
// behind `mp4v`/`mp4a` gets an `esds` of ours (`builtEsds`), which replaces
// the source's; a rebuilt video entry carries no other configuration.
EntrySummary expectedEntry(FourCC handler, EntrySummary source, bool& builtEsds) {
    builtEsds = false;
    const bool video = handler == FourCC("vide");
    if (!video && handler != FourCC("soun")) return source;
    const CodecRow* row = codecRowFor(video ? TrackKind::Video : TrackKind::Audio, source.type);
    if (row && row->handling == CodecHandling::ToMp4v) {
        source.type = FourCC("mp4v");
        source.configurations.clear();
        builtEsds = true;
    } else if (row && row->handling == CodecHandling::ToMp4a) {
        source.type = FourCC("mp4a");
        std::erase_if(source.configurations, [](const auto& box) { return OutBox::raw(box).type() == FourCC("esds"); });
        builtEsds = true;
    }
    return source;
}

bool sameEntry(FourCC handler, const EntrySummary& source, EntrySummary output) {
    bool builtEsds = false;
    const EntrySummary expected = expectedEntry(handler, source, builtEsds);
    if (builtEsds) {
        const auto esds = std::ranges::find_if(output.configurations,
                                               [](const auto& box) { return OutBox::raw(box).type() == FourCC("esds"); });
        if (esds == output.configurations.end()) return false;
        output.configurations.erase(esds);
    }
    return output == expected;
}

// The first differing figure of two summaries of a track, named for a
// message. `timesRebuilt`: a fragmented source's durations and edits, which
// the output states anew (checked by `inconsistentTimes`); its media duration
// is then the sum of its sample durations.
std::optional<std::string> difference(FourCC handler, const TrackSummary& source, const TrackSummary& output,
                                      bool timesRebuilt, std::size_t index) {
    if (output.handlerType != source.handlerType) return ofTrack("the kind", index);
    if (output.sampleCount != source.sampleCount) return ofTrack("the sample count", index);
    if (output.sampleBytes != source.sampleBytes) return ofTrack("the size of the samples", index);
    if (output.sampleDuration != source.sampleDuration) return ofTrack("the sample durations", index);
    if (output.timescale != source.timescale ||
        (timesRebuilt ? output.mediaDuration != output.sampleDuration : output.mediaDuration != source.mediaDuration))
        return ofTrack("the media duration", index);
    if (!timesRebuilt && output.editList != source.editList) return ofTrack("the edit list", index);
    if (output.sampleEntries.size() != source.sampleEntries.size() ||
        !std::ranges::equal(source.sampleEntries, output.sampleEntries,
                            [&](const auto& s, const auto& o) { return sameEntry(handler, s, o); }))
        return ofTrack("the sample descriptions", index);
    return std::nullopt;
}

// A track whose edits do not add up to its duration.
std::optional<std::string> inconsistentEdits(const TrackSummary& output, std::size_t index) {
    if (!output.editList) return std::nullopt;
    std::uint64_t total = 0;
    for (const auto& edit : output.editList->edits) total += edit.duration;
    if (total != output.trackDuration)
        return ofTrack("the edit durations", index);
    return std::nullopt;
}

// Each output chunk must have its source chunk's size and lie where the
// layout copies that chunk's bytes to.
std::optional<std::string> misplacedChunk(const ChunkTable& source, const ChunkTable& output,
                                          const std::vector<CopySpan>& spans, std::size_t index) {
    if (output.sizes != source.sizes) return ofTrack("the chunks", index);
    for (std::size_t i = 0; i < source.offsets.size(); ++i) {
        if (source.sizes[i] == 0) continue;  // no bytes: placed at the start of the media data
        const std::uint64_t at = source.offsets[i];
        auto span = std::upper_bound(spans.begin(), spans.end(), at,
                                     [](std::uint64_t offset, const CopySpan& s) { return offset < s.sourceOffset; });
        if (span == spans.begin()) return ofTrack("the chunk positions", index);
        --span;
        if (at - span->sourceOffset > span->length || source.sizes[i] > span->length - (at - span->sourceOffset) ||
            output.offsets[i] != span->outputOffset + (at - span->sourceOffset))
            return ofTrack("the chunk positions", index);
    }
    return std::nullopt;
}

// What the read-back summary of a track stored as FLAC must say: the
// source's times, edits and handler with the encoded frames as samples and
// the FLAC entry made from the source entry.
std::optional<TrackSummary> expectedFlacSummary(const Movie& source, const FlacTrack& flac) {
    const Track& track = source.tracks[flac.track];
    TrackSummary expected = summarizeTrack(source, track);
    expected.sampleCount = flac.samples->sampleCount();
    expected.sampleBytes = 0;
    for (auto bytes : flac.encodedBytes) expected.sampleBytes += bytes;
    if (expected.sampleDuration != flac.totalFrames || flac.samples->mediaDuration() != flac.totalFrames)
        return std::nullopt;
    auto entry = flacSampleEntry(track.entries.front().bytes, flac.format, flac.streamInfo);
    if (!entry) return std::nullopt;
    const auto bytes = entry->bytes();
    expected.sampleEntries = {summarizeEntry(track.handlerType, bytes)};
    return expected;
}

// What the read-back summary of an ordinary track must say: the source's,
// with the configuration built from the stream first in each entry that
// came without it (sound_entry.h); nothing when it cannot be built.
std::optional<TrackSummary> expectedSummary(const Movie& source, const Track& track) {
    TrackSummary expected = summarizeTrack(source, track);
    if (track.handlerType != FourCC("soun") || track.leadingBytes.empty()) return expected;
    for (auto& entry : expected.sampleEntries) {
        std::vector<FourCC> carried;
        for (const auto& box : entry.configurations) carried.push_back(OutBox::raw(box).type());
        auto built = streamBuiltConfiguration(entry.type, carried, {track.leadingBytes, track.firstSampleSize});
        if (!built) return std::nullopt;
        if (*built) entry.configurations.insert(entry.configurations.begin(), (*built)->bytes());
    }
    return expected;
}

// Each FLAC chunk must hold the frames placed in its PCM chunk and lie where
// the layout copies those frames to. `spans`: those copied from the sink, in
// the sink's order.
std::optional<std::string> misplacedFlacChunk(const FlacTrack& flac, const ChunkTable& output,
                                              const std::vector<CopySpan>& spans, std::size_t index) {
    std::size_t entry = 0;
    std::uint64_t sinkAt = flac.sinkOffset;
    for (std::size_t i = 0; i < flac.sourceChunks.size(); ++i) {
        const std::uint64_t bytes = flac.encodedBytes[i];
        if (bytes == 0) continue;
        if (entry >= output.sizes.size() || output.sizes[entry] != bytes) return ofTrack("the chunks", index);
        const auto span = std::lower_bound(spans.begin(), spans.end(), sinkAt,
                                           [](const CopySpan& s, std::uint64_t at) { return s.sourceOffset < at; });
        if (span == spans.end() || span->sourceOffset != sinkAt || span->length != bytes ||
            output.offsets[entry] != span->outputOffset)
            return ofTrack("the chunk positions", index);
        sinkAt += bytes;
        ++entry;
    }
    if (entry != output.sizes.size()) return ofTrack("the chunks", index);
    return std::nullopt;
}

// The items of one format, in order.
std::vector<const MetadataItem*> ofFormat(const std::vector<MetadataItem>& items, const char* format,
                                          bool writtenOnly) {
    std::vector<const MetadataItem*> result;
    for (const auto& item : items)
        if (item.format == format && (!writtenOnly || writtenBack(item))) result.push_back(&item);
    return result;
}

bool sameItems(const std::vector<const MetadataItem*>& a, const std::vector<const MetadataItem*>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const MetadataItem* x, const MetadataItem* y) { return *x == *y; });
}

}  // namespace

TrackSummary summarizeTrack(const Movie& movie, const Track& track) {
    TrackSummary summary;
    summary.handlerType = track.handlerType;
    // A fragmented track's samples are those of its fragments; the empty
    // tables of its `moov` describe none of them.
    const SampleTables& tables = track.tables;
    summary.sampleCount =
        track.fragmentSamples ? track.fragmentSamples->sampleCount() : (tables.sizes ? tables.sizes->count() : 0);
    for (auto size : track.chunks.sizes) summary.sampleBytes += size;
    summary.sampleDuration = track.fragmentSamples ? track.fragmentSamples->mediaDuration()
                                                   : (tables.times ? summedDurations(*tables.times) : 0);
    if (const auto mdhd = mediaHeaderOf(movie, track)) {
        summary.timescale = mdhd->timescale;
        summary.mediaDuration = mdhd->duration;
    }
    if (const auto tkhd = timedHeaderOf(movie, track.trak->child(FourCC("tkhd")), TimedHeaderKind::Track))
        summary.trackDuration = tkhd->duration;
    if (tables.edits) summary.editList = editListOf(*tables.edits);
    for (const auto& entry : track.entries) summary.sampleEntries.push_back(summarizeEntry(track.handlerType, entry.bytes));
    return summary;
}

Result<void> verifyOutput(const Movie& source, const Mp4Layout& layout, const std::vector<MetadataItem>& items,
                          std::span<const FlacTrack> flac) {
    MemoryByteSource header(layout.header);
    auto output = readMovie(header);
    if (!output) return unreadableOutput(output.failure());
    const Movie& out = **output;

    // A fragmented source's headers were written before it had any sample:
    // the output's durations (and a late first fragment's edits) are rebuilt
    // from the samples, so they are checked against each other instead.
    const bool timesRebuilt = source.fragmented();
    const Box* sourceMvhd = source.moov.child(FourCC("mvhd"));
    const Box* outputMvhd = out.moov.child(FourCC("mvhd"));
    if (!sourceMvhd || !outputMvhd) return mismatch("the movie header");
    if (timesRebuilt) {
        if (!sameBesidesTimes(timedHeaderOf(source, sourceMvhd, TimedHeaderKind::Movie),
                              timedHeaderOf(out, outputMvhd, TimedHeaderKind::Movie)))
            return mismatch("the movie header");
    } else if (!std::ranges::equal(source.bytesOf(*sourceMvhd), out.bytesOf(*outputMvhd))) {
        return mismatch("the movie header");
    }

    if (out.tracks.size() != source.tracks.size()) return mismatch("the number of tracks");
    std::uint64_t longestTrack = 0;
    // Source chunks are found among the spans copied from the source.
    std::vector<CopySpan> sourceSpans, sinkSpans;
    for (const auto& span : layout.mediaSpans) (span.fromSink ? sinkSpans : sourceSpans).push_back(span);
    std::ranges::sort(sinkSpans, {}, &CopySpan::sourceOffset);
    for (std::size_t t = 0; t < source.tracks.size(); ++t) {
        const FlacTrack* asFlac = nullptr;
        for (const auto& f : flac)
            if (f.track == t) asFlac = &f;
        const TrackSummary written = summarizeTrack(out, out.tracks[t]);
        std::optional<TrackSummary> expected =
            asFlac ? expectedFlacSummary(source, *asFlac) : expectedSummary(source, source.tracks[t]);
        if (!expected) return mismatch(ofTrack(asFlac ? "the encoded audio" : "the sample descriptions", t + 1));
        if (auto what = difference(source.tracks[t].handlerType, *expected, written, timesRebuilt, t + 1))
            return mismatch(*what);
        if (timesRebuilt)
            if (auto what = inconsistentEdits(written, t + 1)) return mismatch(*what);
        longestTrack = std::max(longestTrack, written.trackDuration);
        const auto misplaced = asFlac ? misplacedFlacChunk(*asFlac, out.tracks[t].chunks, sinkSpans, t + 1)
                                      : misplacedChunk(source.tracks[t].chunks, out.tracks[t].chunks, sourceSpans, t + 1);
        if (misplaced) return mismatch(*misplaced);
    }
    if (timesRebuilt) {
        const auto mvhd = timedHeaderOf(out, outputMvhd, TimedHeaderKind::Movie);
        if (!mvhd || mvhd->duration != longestTrack) return mismatch("the movie duration");
    }

    auto written = readMetadata(out);
    if (!written) return unreadableOutput(written.failure());
    for (const char* format :
         {MetadataFormatQuickTimeUserData, MetadataFormatQuickTimeMetadata, MetadataFormatiTunesMetadata})
        if (!sameItems(ofFormat(items, format, true), ofFormat(*written, format, false)))
            return mismatch("the movie's metadata items");
    return {};
}

}  // namespace tavrelin::media
