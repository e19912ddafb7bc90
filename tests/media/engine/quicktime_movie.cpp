/*
 * Builds test movies byte by byte in QuickTime form: an `mdat` of sample bytes and a `moov` with
 * one `trak` per TrackPlan. moovBytes computes the chunk offsets from the position where the
 * `mdat` payload starts, so buildQuickTimeMovie has to know that position before it builds moov.
 * When moov comes first, it builds moov twice. The remaining functions return sample entries and
 * metadata boxes in the forms phones and iTunes-style writers use, for plans and tests to embed.
 */
#include "quicktime_movie.h"

#include <cstring>

namespace tavrelin::media::test {
namespace {

// A length byte followed by the characters; a string must be shorter than 256 bytes, because the
// length is cast to one byte.
Bytes pascal(const std::string& s) { return cat({Bytes{std::uint8_t(s.size())}, text(s)}); }

// `at` runs across every track's samples in turn, matching the track-by-track order in which
// buildQuickTimeMovie fills the payload.
Bytes moovBytes(const MoviePlan& plan, std::uint64_t payloadStart) {
    Bytes traks;
    std::uint64_t at = payloadStart;
    for (std::size_t t = 0; t < plan.tracks.size(); ++t) {
        const auto& track = plan.tracks[t];
        // Version and flags 0, a default size of 0 so each sample is listed, then the count and
        // one size per sample.
        Bytes stsz = cat({u32(0), u32(0), u32(std::uint32_t(track.sampleSizes.size()))});
        for (auto s : track.sampleSizes) append(stsz, u32(s));
        std::vector<std::uint64_t> chunkOffsets;
        for (std::size_t i = 0; i < track.sampleSizes.size(); ++i) {
            // A chunk starts at every samplesPerChunk-th sample, which must not be 0. For example,
            // sizes {100, 50, 70, 30} at 2 per chunk, starting at S, give offsets S and S + 150,
            // each moved by chunkOffsetSkew.
            if (i % track.samplesPerChunk == 0) chunkOffsets.push_back(at + std::uint64_t(plan.chunkOffsetSkew));
            at += track.sampleSizes[i];
        }
        Bytes stco = cat({u32(0), u32(std::uint32_t(chunkOffsets.size()))});
        // Offsets are written as 32 bits, as `stco` holds them.
        for (auto o : chunkOffsets) append(stco, u32(std::uint32_t(o)));
        // A single `stsc` entry: from chunk 1 onward, samplesPerChunk samples with description 1.
        // The last chunk may hold fewer.
        const Bytes stsc = cat({u32(0), u32(1), u32(1), u32(track.samplesPerChunk), u32(1)});
        // A single `stts` entry gives every sample a duration of 1, so the media duration equals
        // the sample count.
        const Bytes stts = cat({u32(0), u32(1), u32(std::uint32_t(track.sampleSizes.size())), u32(1)});
        // The entry count is written as given, while `sampleEntry` must hold that many entries
        // back to back.
        const Bytes stbl = box("stbl", {fullBox("stsd", 0, cat({u32(track.entryCount), track.sampleEntry})),
                                        box("stts", stts), box("stsc", stsc), box("stsz", stsz), box("stco", stco),
                                        track.extraSampleTableBoxes});
        // One data reference whose four-byte version-and-flags word is written by hand inside a
        // plain box.
        const Bytes dref = fullBox(
            "dref", 0, cat({u32(1), box(track.dataReference, cat({u32(track.dataReferenceFlags)}))}));
        // The media header is chosen by handler: `vmhd` for video, `smhd` for sound and `gmhd`
        // with `gmin` for anything else.
        const Bytes mediaHeader = track.handler == "vide"   ? fullBox("vmhd", 1, zeros(8))
                                  : track.handler == "soun" ? fullBox("smhd", 0, zeros(4))
                                                            : box("gmhd", {box("gmin", zeros(16))});
        const Bytes minf = box("minf", {mediaHeader,
                                        fullBox("hdlr", 0, cat({text("dhlr"), text("alis"), text("appl"), zeros(8),
                                                                pascal("Core Media Data Handler")})),
                                        box("dinf", {dref}), stbl});
        // Time scale 600, and a duration equal to the sample count, matching the `stts` above.
        const Bytes mdhd = fullBox("mdhd", 0, cat({u32(0x12345678), u32(0x12345679), u32(600),
                                                   u32(std::uint32_t(track.sampleSizes.size())),
                                                   u16(track.language), u16(0)}));
        const Bytes hdlr = fullBox("hdlr", 0, cat({text("mhlr"), text(track.handler), text("appl"), zeros(8),
                                                   pascal(track.handlerName)}));
        // The track ID is the position plus one, and the duration is 100. Extra track boxes go
        // between `tkhd` and `mdia`.
        const Bytes tkhd = fullBox("tkhd", 0xF, cat({u32(0x12345678), u32(0x12345679), u32(std::uint32_t(t + 1)),
                                                    zeros(4), u32(100), zeros(60)}));
        append(traks, box("trak", {tkhd, track.extraTrackBoxes, box("mdia", {mdhd, hdlr, minf})}));
    }
    // The next track ID is one past the number of tracks.
    const Bytes mvhd =
        fullBox("mvhd", 0, cat({u32(0x12345678), u32(0x12345679), u32(600), u32(100), zeros(76),
                                u32(std::uint32_t(plan.tracks.size() + 1))}));
    return box("moov", {mvhd, traks, plan.extraMoovBoxes});
}

}  // namespace

// Each sample is filled with one byte value, t × 16 + i cut to 8 bits, so misplaced samples show
// up.
Bytes buildQuickTimeMovie(const MoviePlan& plan) {
    Bytes payload;
    for (std::size_t t = 0; t < plan.tracks.size(); ++t)
        for (std::size_t i = 0; i < plan.tracks[t].sampleSizes.size(); ++i)
            append(payload, Bytes(plan.tracks[t].sampleSizes[i], std::uint8_t(t * 16 + i)));
    const Bytes ftyp = box("ftyp", {text("qt  "), u32(0x20050300), text("qt  ")});
    const Bytes wide = box("wide", Bytes{});
    if (plan.moovFirst) {
        // The moov size does not depend on the offsets it holds.
        const auto probe = moovBytes(plan, 0);
        const std::uint64_t start = ftyp.size() + probe.size() + 8;
        return cat({ftyp, moovBytes(plan, start), box("mdat", payload)});
    }
    // Otherwise the payload starts after ftyp, the 8-byte `wide` and mdat's header.
    const std::uint64_t start = ftyp.size() + wide.size() + 8;
    return cat({ftyp, wide, box("mdat", payload), moovBytes(plan, start)});
}

Bytes avcEntry() {
    const Bytes avcC = box("avcC", Bytes{1, 0x64, 0, 0x1f, 0xff, 0xe0, 0x00});
    const Bytes colr = box("colr", cat({text("nclc"), u16(1), u16(1), u16(1)}));
    // The visual entry holds six reserved bytes, data reference index 1, sixteen reserved bytes,
    // width 64 and height 48, two resolution words, four reserved bytes, a frame count of 1, a
    // 32-byte empty compressor name, depth 24 and 0xFFFF, followed by `avcC` and `colr`.
    return box("avc1", cat({zeros(6), u16(1), zeros(16), u16(64), u16(48), u32(0x00480000), u32(0x00480000),
                            zeros(4), u16(1), zeros(32), u16(24), u16(0xFFFF), avcC, colr}));
}

Bytes esdsBox() { return fullBox("esds", 0, Bytes{0x03, 0x19, 0x00, 0x01, 0x00, 0x04, 0x11, 0x40, 0x15}); }

Bytes soundEntryV1WithWave(const Bytes& esds) {
    const Bytes wave = box("wave", {box("frma", text("mp4a")), box("mp4a", zeros(4)), esds, Bytes(8, 0)});
    const Bytes chan = fullBox("chan", 0, cat({u32(0x00640001), u32(0), u32(0)}));
    // A version-1 QuickTime sound entry: version 1, two channels, 16-bit samples, compression ID
    // 0xFFFE, a rate of 48000 in 16.16, then 1024 samples per packet, 0 bytes per packet, 4 bytes
    // per frame and 2 per sample. `wave` holds `frma`, `mp4a`, the `esds` and eight closing zero
    // bytes.
    return box("mp4a", cat({zeros(6), u16(1), u16(1), u16(0), zeros(4), u16(2), u16(16), u16(0xFFFE), u16(0),
                            u32(48000u << 16), u32(1024), u32(0), u32(4), u32(2), wave, chan}));
}

Bytes soundEntryV2WithWave(const Bytes& esds, double sampleRate, std::uint32_t channels) {
    std::uint64_t rateBits = 0;
    // The rate's IEEE bit pattern is copied into an integer so that u64 writes it big-endian.
    std::memcpy(&rateBits, &sampleRate, sizeof rateBits);
    const Bytes wave = box("wave", {box("frma", text("mp4a")), esds, Bytes(8, 0)});
    // A version-2 entry. The rate bits and the channel count follow two fixed words, and 1024
    // closes the fixed part ahead of `wave`, which here has no `mp4a` child.
    return box("mp4a", cat({zeros(6), u16(1), u16(2), u16(0), zeros(4), u16(3), u16(16), u16(0xFFFE), u16(0),
                            u32(0x00010000), u32(72), u64(rateBits), u32(channels), u32(0x7F000000), u32(0),
                            u32(0), u32(0), u32(1024), wave}));
}

Bytes phoneQuickTimeMetadata() {
    const Bytes hdlr = fullBox("hdlr", 0, cat({u32(0), text("mdta"), zeros(12), Bytes{0}}));
    const std::string k1 = "com.apple.quicktime.make", k2 = "com.apple.quicktime.creationdate";
    // Each key's size is 8 for the size and namespace plus its name's length, for example 8 + 24 =
    // 32 for the first key.
    const Bytes keys = fullBox("keys", 0, cat({u32(2), u32(std::uint32_t(8 + k1.size())), text("mdta"), text(k1),
                                               u32(std::uint32_t(8 + k2.size())), text("mdta"), text(k2)}));
    // Items 1 and 2 refer to the two keys in order.
    const Bytes ilst = box("ilst", {box(std::string("\0\0\0\1", 4), {box("data", cat({u32(1), u32(0), text("Apple")}))}),
                                    box(std::string("\0\0\0\2", 4),
                                        {box("data", cat({u32(1), u32(0), text("2024-05-01T10:00:00+0200")}))})});
    // QuickTime layout: hdlr follows the header directly.
    return box("meta", {hdlr, keys, ilst});
}

Bytes manyKeysQuickTimeMetadata(std::size_t count) {
    const Bytes hdlr = fullBox("hdlr", 0, cat({u32(0), text("mdta"), zeros(12), Bytes{0}}));
    // The count comes first and the entries follow. The full-box header is added when `keys` is
    // wrapped below.
    Bytes keys = u32(std::uint32_t(count));
    Bytes items;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string key = "com.example.key." + std::to_string(i);
        append(keys, cat({u32(std::uint32_t(8 + key.size())), text("mdta"), text(key)}));
        const Bytes index = u32(std::uint32_t(i + 1));  // an ilst item's type is its key's number
        append(items, box(std::string(index.begin(), index.end()),
                          {box("data", cat({u32(1), u32(0), text("value " + std::to_string(i))}))}));
    }
    return box("meta", {hdlr, fullBox("keys", 0, keys), box("ilst", items)});
}

Bytes iTunesUserDataMeta() {
    // The handler type is `mdir` with manufacturer `appl`.
    const Bytes hdlr = fullBox("hdlr", 0, cat({u32(0), text("mdir"), text("appl"), zeros(8), Bytes{0}}));
    // The second item is a freeform `----` item, which carries its `mean` and `name` full boxes
    // ahead of `data`.
    const Bytes ilst = box("ilst", {box("\251nam", {box("data", cat({u32(1), u32(0), text("Title")}))}),
                                    box("----", {fullBox("mean", 0, text("com.apple.iTunes")),
                                                 fullBox("name", 0, text("note")),
                                                 box("data", cat({u32(1), u32(0), text("x")}))})});
    // Unlike the QuickTime form, this `meta` is a full box with version and flags before `hdlr`.
    return fullBox("meta", 0, cat({hdlr, ilst}));
}

}  // namespace tavrelin::media::test
