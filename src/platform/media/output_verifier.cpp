/*
 * Checks a laid-out MP4 header against its source before the output is named. verifyOutput reads
 * `layout.header` back with readMovie and compares it in a fixed order: the `mvhd` bytes, the
 * track count, each track's TrackSummary, each track's chunk placement against the copy spans, and
 * then the movie-level metadata of three formats. For a fragmented source, the expected `mvhd`,
 * media times and edits come from rebuildFragmentedHeaders instead of the source's own boxes.
 * summarizeTrack produces both sides of each track comparison. The first difference found ends the
 * check with a failure that names it.
 */
#include "platform/media/output_verifier.h"

#include <algorithm>
#include <optional>
#include <string>

#include "platform/media/byte_cursor.h"
#include "platform/media/export_session.h"
#include "platform/media/fragmented_moov.h"
#include "platform/media/metadata_codec.h"

namespace tavrelin::media {
namespace {

// Every difference found by the comparison becomes a MediaErrorIO failure with one sentence naming
// it.
Failure mismatch(const std::string& what) {
    return {MediaErrorIO, "The converted movie would not match its source (" + what + "), so it was not saved."};
}

std::string ofTrack(const char* what, std::size_t index) { return std::string(what) + " of track " + std::to_string(index); }

std::uint64_t sampleCount(const Movie& movie, const Box& stbl) {
    const Box* sizes = stbl.child(FourCC("stsz"));
    if (!sizes) sizes = stbl.child(FourCC("stz2"));
    // A table with neither size box counts as zero samples.
    if (!sizes) return 0;
    // Both keep the count after version/flags and one 32-bit field.
    ByteCursor c(movie.payloadOf(*sizes));
    c.skip(8);
    return c.u32();
}

// Sums count × delta over the `stts` pairs, stopping at the first read that fails, so a truncated
// table gives the sum of the pairs read so far; e.g. pairs (10, 512) and (1, 256) give 5376.
std::uint64_t sampleDuration(const Movie& movie, const Box& stbl) {
    const Box* stts = stbl.child(FourCC("stts"));
    if (!stts) return 0;
    ByteCursor c(movie.payloadOf(*stts));
    c.skip(4);
    const std::uint32_t count = c.u32();
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < count && !c.failed(); ++i) {
        const std::uint64_t samples = c.u32();
        total += samples * c.u32();
    }
    return total;
}

// The time scale and duration of an `mdhd` payload (version 0 or 1).
void readMediaTimes(std::span<const std::uint8_t> mdhd, TrackSummary& summary) {
    ByteCursor c(mdhd);
    // A version byte of 1 means 64-bit times: e.g. version 0 skips 3 + 8 bytes after the version
    // byte, so the time scale is read at offset 12 and the duration as 32 bits.
    const bool wide = c.u8() == 1;
    c.skip(3 + (wide ? 16 : 8));  // flags, creation and modification times
    summary.timescale = c.u32();
    summary.mediaDuration = wide ? c.u64() : c.u32();
}

// Includes the box header, so the result compares byte for byte with `bytesOf` of a box read back.
std::vector<std::uint8_t> serialized(const OutBox& box) {
    std::vector<std::uint8_t> bytes;
    box.write(bytes);
    return bytes;
}

// The first differing figure of two summaries, named for a message.
std::optional<std::string> difference(const TrackSummary& expected, const TrackSummary& actual, std::size_t index) {
    // The order of the checks decides which figure the message names when several differ.
    if (actual.handlerType != expected.handlerType) return ofTrack("the kind", index);
    if (actual.sampleCount != expected.sampleCount) return ofTrack("the sample count", index);
    if (actual.sampleBytes != expected.sampleBytes) return ofTrack("the size of the samples", index);
    if (actual.sampleDuration != expected.sampleDuration) return ofTrack("the sample durations", index);
    if (actual.timescale != expected.timescale || actual.mediaDuration != expected.mediaDuration)
        return ofTrack("the media duration", index);
    if (actual.editList != expected.editList) return ofTrack("the edit list", index);
    if (actual.sampleDescriptions != expected.sampleDescriptions) return ofTrack("the sample descriptions", index);
    // The defaulted equality compares every field, so a field without a named check above still
    // fails here.
    if (actual != expected) return ofTrack("the summary", index);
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
        // The spans must be sorted by source offset; stepping back from the first span that starts
        // after the chunk gives the last span starting at or before it.
        auto span = std::upper_bound(spans.begin(), spans.end(), at,
                                     [](std::uint64_t offset, const CopySpan& s) { return offset < s.sourceOffset; });
        if (span == spans.begin()) return ofTrack("the chunk positions", index);
        --span;
        // The chunk must start inside the span, fit in what remains of it, and be shifted by the
        // span's displacement; e.g. span 1000+500 → 64: a chunk at 1200 of 100 bytes must land at
        // 264, and one of 400 bytes fails. Checking the start first keeps `length - (at -
        // sourceOffset)` from wrapping.
        if (at - span->sourceOffset > span->length || source.sizes[i] > span->length - (at - span->sourceOffset) ||
            output.offsets[i] != span->outputOffset + (at - span->sourceOffset))
            return ofTrack("the chunk positions", index);
    }
    return std::nullopt;
}

// The items of one format, in order.
std::vector<const MetadataItem*> ofFormat(const std::vector<MetadataItem>& items, const char* format,
                                          bool writtenOnly) {
    // Only the expected side is filtered by writtenBack, so an extra item in the read-back output
    // still fails the comparison.
    std::vector<const MetadataItem*> result;
    for (const auto& item : items)
        if (item.format == format && (!writtenOnly || writtenBack(item))) result.push_back(&item);
    return result;
}

// With four iterators, lists of different lengths compare unequal; the order and every field must
// match.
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
    summary.sampleCount =
        track.fragmentSamples ? track.fragmentSamples->sampleCount() : sampleCount(movie, *track.stbl);
    // The byte count comes from the chunk table, not the sample size table.
    for (auto size : track.chunks.sizes) summary.sampleBytes += size;
    summary.sampleDuration =
        track.fragmentSamples ? track.fragmentSamples->mediaDuration() : sampleDuration(movie, *track.stbl);
    if (const Box* mdhd = track.mdia->child(FourCC("mdhd"))) readMediaTimes(movie.payloadOf(*mdhd), summary);
    if (const Box* edts = track.trak->child(FourCC("edts"))) {
        // `bytesOf` includes the `edts` header, matching what `serialized` gives for a rebuilt
        // box.
        const auto bytes = movie.bytesOf(*edts);
        summary.editList.assign(bytes.begin(), bytes.end());
    }
    for (const auto& entry : track.entries) summary.sampleDescriptions.emplace_back(entry.bytes.begin(), entry.bytes.end());
    return summary;
}

Result<void> verifyOutput(const Movie& source, const MovieBuild& build, const Mp4Layout& layout,
                          const std::vector<MetadataItem>& items) {
    MemoryByteSource header(layout.header);
    auto output = readMovie(header);
    // The reader's refusal keeps its reason but is reported as MediaErrorUnreadable.
    if (!output) return Failure{MediaErrorUnreadable, output.failure().reason};
    const Movie& out = **output;

    // A fragmented source's headers were written before it had any sample:
    // its durations (and a late first fragment's edits) are those rebuilt
    // from the samples, which the same function gives here again.
    std::optional<FragmentedHeaders> rebuilt;
    if (source.fragmented()) {
        auto headers = rebuildFragmentedHeaders(source);
        if (!headers) return headers.failure();
        rebuilt = std::move(*headers);
    }

    const Box* sourceMvhd = source.moov.child(FourCC("mvhd"));
    const Box* outputMvhd = out.moov.child(FourCC("mvhd"));
    if (!sourceMvhd || !outputMvhd) return mismatch("the movie header");
    const std::vector<std::uint8_t> expectedMvhd =
        rebuilt ? serialized(rebuilt->mvhd)
                : std::vector<std::uint8_t>(source.bytesOf(*sourceMvhd).begin(), source.bytesOf(*sourceMvhd).end());
    if (!std::ranges::equal(expectedMvhd, out.bytesOf(*outputMvhd))) return mismatch("the movie header");

    // `build.sampleDescriptions` is indexed by track below, so its count is checked here too.
    if (out.tracks.size() != source.tracks.size() || build.sampleDescriptions.size() != source.tracks.size())
        return mismatch("the number of tracks");
    for (std::size_t t = 0; t < source.tracks.size(); ++t) {
        TrackSummary expected = summarizeTrack(source, source.tracks[t]);
        // Sample entries are compared with what the builder made of them:
        // translated ones differ from the source by design.
        expected.sampleDescriptions = build.sampleDescriptions[t];
        if (rebuilt) {
            const auto& headers = rebuilt->tracks[t];
            readMediaTimes(headers.mdhdPayload, expected);
            // A rebuilt track without `edts` means that the output must carry no edit list either.
            expected.editList = headers.edts ? serialized(*headers.edts) : std::vector<std::uint8_t>{};
        }
        if (auto what = difference(expected, summarizeTrack(out, out.tracks[t]), t + 1)) return mismatch(*what);
        if (auto what = misplacedChunk(source.tracks[t].chunks, out.tracks[t].chunks, layout.mediaSpans, t + 1))
            return mismatch(*what);
    }

    auto written = readMetadata(out);
    if (!written) return written.failure();
    // Only these three formats are compared; items of any other format are not checked.
    for (const char* format :
         {MetadataFormatQuickTimeUserData, MetadataFormatQuickTimeMetadata, MetadataFormatiTunesMetadata})
        if (!sameItems(ofFormat(items, format, true), ofFormat(*written, format, false)))
            return mismatch("the movie's metadata items");
    return {};
}

}  // namespace tavrelin::media
