/*
 * Builds the output `moov` by walking the source box tree parent by parent (moov, trak, mdia,
 * minf, stbl). For each child it either carries the source bytes, drops the box, or makes it anew
 * through a translator, as the box kinds decide. buildMovie drives the walk and passes each track,
 * its rebuilt fragmented headers and its FLAC encoding, if any, down through buildTrack,
 * buildMediaInformation and buildSampleTable. All of them write into one shared MovieBuild,
 * appending chunk-offset tables in track order and raising the brand flags on the way.
 */
#include "platform/media/header/moov_builder.h"

#include "platform/media/boxes/box_kinds.h"
#include "platform/media/header/carried_box.h"
#include "platform/media/boxes/box_list.h"
#include "platform/media/codecs/codec_table.h"
#include "platform/media/codecs/flac_entry.h"
#include "platform/media/header/fragmented_moov.h"
#include "platform/media/source/metadata_codec.h"
#include "platform/media/codecs/sample_entry_translation.h"
#include "platform/media/header/track_boxes.h"

namespace tavrelin::media {
namespace {

constexpr FourCC Moov{"moov"}, Trak{"trak"}, Mdia{"mdia"}, Minf{"minf"}, Dinf{"dinf"}, Stbl{"stbl"};

// The boxes this builder makes anew, each under the parent it makes it in.
// A box is made anew only where the box kinds say Rebuild (rebuiltIn), so
// the table decides; this list says which builder answers, and a test holds
// it to every Rebuild row inside `moov`.
constexpr RebuiltBox Rebuilt[] = {
    {Trak, Moov},
    {FourCC("udta"), Moov},  // from the metadata items (the first one)
    {FourCC("meta"), Moov},  // from the metadata items (handler mdta)
    {Mdia, Trak},
    {FourCC("mdhd"), Mdia},  // translateMediaHeader
    {FourCC("hdlr"), Mdia},  // translateHandler
    {Minf, Mdia},
    {Dinf, Minf},
    {Stbl, Minf},             // buildSampleTable
    {FourCC("dref"), Dinf},   // translateDataReferences
    {FourCC("stsd"), Stbl},   // buildSampleDescriptions
    {FourCC("stco"), Stbl},   // the chunk offsets, shifted by the layout
    {FourCC("co64"), Stbl},
};

// The 8 bytes after the header (version/flags and the entry count) are copied from the source, and
// one box is pushed per track entry in source order. While video entries are scanned, avc1/avc3
// raises hasAvc and any Dolby Vision configuration child raises hasDolbyVision.
Result<OutBox> buildSampleDescriptions(const Movie& movie, const Track& track, const Box& stsd, MovieBuild& build) {
    const auto payload = movie.payloadOf(stsd);
    std::vector<std::uint8_t> fields(payload.begin(), payload.begin() + 8);  // version/flags, count
    std::vector<OutBox> entries;
    for (const auto& entry : track.entries) {
        if (track.handlerType == FourCC("vide")) {
            if (entry.type == FourCC("avc1") || entry.type == FourCC("avc3")) build.hasAvc = true;
            const auto children = visualEntryChildren(entry.bytes);
            walkBoxList(children, [&](const ListedBox& box) {
                if (isDolbyVisionConfiguration(box.type)) build.hasDolbyVision = true;
            });
        }
        // The first entry that fails to translate fails the whole `stsd`, and with it the build.
        auto translated = translateSampleEntry(track.handlerType, entry.bytes, {track.leadingBytes, track.firstSampleSize});
        if (!translated) return translated.failure();
        entries.push_back(std::move(*translated));
    }
    return OutBox::built(FourCC("stsd"), std::move(fields), std::move(entries));
}

// A PCM track stored as FLAC: its description and the tables of its FLAC
// frames. The source's other sample tables count PCM samples and are left
// out.
Result<OutBox> buildFlacSampleTable(const Track& track, const FlacTrack& flac, MovieBuild& build) {
    // Only the track's first source entry serves as the template, so the new `stsd` always holds
    // exactly one entry.
    auto entry = flacSampleEntry(track.entries.front().bytes, flac.format, flac.streamInfo);
    if (!entry) return entry.failure();
    std::vector<std::uint8_t> fields{0, 0, 0, 0, 0, 0, 0, 1};  // version/flags, one entry
    std::vector<OutBox> entries;
    entries.push_back(std::move(*entry));
    std::vector<OutBox> children;
    children.push_back(OutBox::built(FourCC("stsd"), std::move(fields), std::move(entries)));
    std::vector<std::uint64_t> offsets;
    // Only chunks whose FLAC encoding produced bytes get an offset, so a chunk that encodes to
    // nothing has no entry. The values stay source offsets until the layout shifts the registered
    // table.
    for (std::size_t i = 0; i < flac.sourceChunks.size(); ++i)
        if (flac.encodedBytes[i] > 0) offsets.push_back(flac.sourceChunks[i].offset);
    auto table = std::make_shared<ChunkOffsetTable>(std::move(offsets));
    build.chunkOffsets.push_back(table);
    for (auto& box : flac.samples->boxes(std::move(table))) children.push_back(std::move(box));
    return OutBox::built(FourCC("stbl"), {}, std::move(children));
}

Result<OutBox> buildSampleTable(const Movie& movie, const Track& track, const Box& stbl, MovieBuild& build,
                                const FlacTrack* flac) {
    // A FLAC track ignores the source `stbl` children entirely; its tables count PCM samples.
    if (flac) return buildFlacSampleTable(track, *flac, build);
    std::vector<OutBox> children;
    for (const auto& child : stbl.children) {
        const FourCC type = child.header.type;
        // For a fragmented track, the tables built from the fragments go right after `stsd`,
        // keeping the usual order. Because the replace check below comes before the chunk-offset
        // branch, a source `stco`/`co64` that replacedForFragments names is dropped rather than
        // registered a second time.
        if (type == FourCC("stsd") && rebuiltIn(type, stbl.header.type)) {
            auto stsd = buildSampleDescriptions(movie, track, child, build);
            if (!stsd) return stsd.failure();
            children.push_back(std::move(*stsd));
            if (track.fragmentSamples)
                for (auto& table : fragmentSampleTables(track, build)) children.push_back(std::move(table));
        } else if (track.fragmentSamples && replacedForFragments(type)) {
            continue;
        } else if ((type == FourCC("stco") || type == FourCC("co64")) && rebuiltIn(type, stbl.header.type)) {
            // The build keeps one handle to this table and the box keeps the other, so the
            // layout's later shift of the offsets reaches the written box.
            auto table = std::make_shared<ChunkOffsetTable>(track.chunks.offsets);
            build.chunkOffsets.push_back(table);
            children.push_back(OutBox::chunkOffsets(std::move(table)));
        } else {
            // These boxes are carried unchanged; `cslg`, or a `ctts` of version 1 (signed
            // offsets), only mark the brand facts.
            if (type == FourCC("cslg")) build.hasIso4Features = true;
            if (type == FourCC("ctts") && track.tables.compositionOffsets && track.tables.compositionOffsets->version() == 1)
                build.hasIso4Features = true;
            children.push_back(OutBox::raw(movie.bytesOf(child)));
        }
    }
    return OutBox::built(FourCC("stbl"), {}, std::move(children));
}

Result<OutBox> buildMediaInformation(const Movie& movie, const Track& track, MovieBuild& build,
                                     const FlacTrack* flac) {
    std::vector<OutBox> children;
    for (const auto& child : track.minf->children) {
        const FourCC type = child.header.type;
        // Kinds dropped under `minf` are skipped before any other test.
        if (droppedIn(type, FourCC("minf"))) continue;
        if (type == Dinf && rebuiltIn(type, Minf)) {
            std::vector<OutBox> dinf;
            for (const auto& ref : child.children) {
                // Inside `dinf`, only a `dref` marked Rebuild is translated; every other child is
                // carried. A reference to another file fails the build here.
                if (ref.header.type != FourCC("dref") || !rebuiltIn(ref.header.type, Dinf)) {
                    dinf.push_back(carriedBox(movie, ref));
                    continue;
                }
                auto dref = translateDataReferences(movie.payloadOf(ref));
                if (!dref) return dref.failure();
                dinf.push_back(std::move(*dref));
            }
            children.push_back(OutBox::built(FourCC("dinf"), {}, std::move(dinf)));
        } else if (&child == track.stbl && rebuiltIn(type, Minf)) {
            auto stbl = buildSampleTable(movie, track, child, build, flac);
            if (!stbl) return stbl.failure();
            children.push_back(std::move(*stbl));
        } else {
            children.push_back(carriedBox(movie, child));
        }
    }
    return OutBox::built(FourCC("minf"), {}, std::move(children));
}

// The `mdia` children are built first, then the `trak` walk moves them in when it reaches
// track.mdia. If `mdia` is not marked Rebuild, that list is discarded and the source `mdia` is
// carried. For a fragmented track, the rebuilt `tkhd` (followed by the rebuilt `edts`, if any)
// replaces the source `tkhd`, and every source `edts` is skipped.
Result<OutBox> buildTrack(const Movie& movie, const Track& track, MovieBuild& build,
                          FragmentedTrackHeaders* fragmented, const FlacTrack* flac) {
    std::vector<OutBox> mdia;
    for (const auto& child : track.mdia->children) {
        const FourCC type = child.header.type;
        if (type == FourCC("mdhd") && rebuiltIn(type, Mdia)) {
            // A fragmented track translates the recomputed payload instead of the source's, so it
            // gets the same language translation.
            auto mdhd = translateMediaHeader(fragmented ? std::span<const std::uint8_t>(fragmented->mdhdPayload)
                                                        : movie.payloadOf(child));
            if (!mdhd) return mdhd.failure();
            mdia.push_back(std::move(*mdhd));
        } else if (type == FourCC("hdlr") && rebuiltIn(type, Mdia)) {
            mdia.push_back(translateHandler(movie.payloadOf(child)));
        } else if (&child == track.minf && rebuiltIn(type, Mdia)) {
            auto minf = buildMediaInformation(movie, track, build, flac);
            if (!minf) return minf.failure();
            mdia.push_back(std::move(*minf));
        } else {
            mdia.push_back(carriedBox(movie, child));
        }
    }
    std::vector<OutBox> trak;
    for (const auto& child : track.trak->children) {
        if (droppedIn(child.header.type, FourCC("trak"))) continue;
        if (fragmented && &child == track.trak->child(FourCC("tkhd"))) {
            // The headers are moved out of `fragmented`, so each FragmentedTrackHeaders serves one
            // buildTrack call only.
            trak.push_back(std::move(fragmented->tkhd));
            if (fragmented->edts) trak.push_back(std::move(*fragmented->edts));
        } else if (fragmented && child.header.type == FourCC("edts")) {
            continue;
        } else if (&child == track.mdia && rebuiltIn(Mdia, Trak))
            trak.push_back(OutBox::built(FourCC("mdia"), {}, std::move(mdia)));
        else
            trak.push_back(carriedBox(movie, child));
    }
    return OutBox::built(FourCC("trak"), {}, std::move(trak));
}

}  // namespace

// Exposes the table so the test can hold it against the Rebuild rows of the box kinds.
std::span<const RebuiltBox> rebuiltBoxes() { return Rebuilt; }

// The fragmented headers and the metadata are both made before the walk, so a failure in either
// ends the build before any track is built. trackIndex counts every `trak`, carried or rebuilt, so
// it indexes movie.tracks and fragmented->tracks in the source order of the `trak` boxes.
Result<MovieBuild> buildMovie(const Movie& movie, const std::vector<MetadataItem>& items,
                              const std::atomic<bool>* cancelled, std::span<const FlacTrack> flac) {
    MovieBuild build;
    std::optional<FragmentedHeaders> fragmented;
    if (movie.fragmented()) {
        auto headers = rebuildFragmentedHeaders(movie);
        if (!headers) return headers.failure();
        fragmented = std::move(*headers);
    }
    auto built = buildMetadataBoxes(movie, items, cancelled);
    if (!built) return built.failure();
    auto& metadata = *built;
    // These are the boxes the metadata replaces, matched by address: the first `udta`, and the
    // `meta` with handler mdta. When the metadata has no user-data children, the source `udta` is
    // dropped and nothing takes its place.
    const Box* sourceUdta = movie.moov.child(FourCC("udta"));
    const Box* sourceMeta = metaWithHandler(movie, &movie.moov, FourCC("mdta"));

    std::vector<OutBox> moov;
    bool udtaWritten = false, metaWritten = false;
    std::size_t trackIndex = 0;
    auto writeUdta = [&] {
        if (!metadata.udtaChildren.empty())
            moov.push_back(OutBox::built(FourCC("udta"), {}, std::move(metadata.udtaChildren)));
        udtaWritten = true;
    };
    auto writeMeta = [&] {
        if (metadata.hasMeta) moov.push_back(std::move(metadata.meta));
        metaWritten = true;
    };
    for (const auto& child : movie.moov.children) {
        const FourCC type = child.header.type;
        // A `trak` not marked Rebuild is carried but still counted, keeping later indexes aligned.
        if (type == Trak && !rebuiltIn(type, Moov)) {
            moov.push_back(carriedBox(movie, child));
            ++trackIndex;
        } else if (type == Trak) {
            const FlacTrack* asFlac = nullptr;
            // When several FLAC encodings name the same track, the last one wins.
            for (const auto& f : flac)
                if (f.track == trackIndex) asFlac = &f;
            auto trak = buildTrack(movie, movie.tracks[trackIndex], build,
                                   fragmented ? &fragmented->tracks[trackIndex] : nullptr, asFlac);
            ++trackIndex;
            if (!trak) return trak.failure();
            moov.push_back(std::move(*trak));
        } else if (&child == sourceUdta && rebuiltIn(type, Moov)) {
            writeUdta();
        } else if (&child == sourceMeta && rebuiltIn(type, Moov)) {
            writeMeta();
        } else if (type == FourCC("udta")) {
            // A second user-data box: its items were not read as movie
            // metadata, so it is carried as it is.
            moov.push_back(carriedBox(movie, child));
        } else if (droppedIn(type, FourCC("moov"))) {
            continue;
        } else if (fragmented && &child == movie.moov.child(FourCC("mvhd"))) {
            moov.push_back(std::move(fragmented->mvhd));
        } else {
            moov.push_back(carriedBox(movie, child));
        }
    }
    // Metadata with no source box to stand in for goes at the end of `moov`, `meta` before `udta`.
    // For example, a source of mvhd, trak gives mvhd, trak, meta, udta.
    if (!metaWritten) writeMeta();
    if (!udtaWritten) writeUdta();
    build.moov = OutBox::built(FourCC("moov"), {}, std::move(moov));
    return build;
}

}  // namespace tavrelin::media
