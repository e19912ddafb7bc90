/*
 * Reads a QuickTime or MP4 file into memory and works out from its boxes when each sample of each
 * track is presented, then compares two such results. Reader gives bounds-checked big-endian reads
 * with a sticky `failed` flag, and `children` lists the boxes within a range. presentationOf reads
 * moov's tracks (sample tables, edit lists), then mvex's trex defaults, then each top-level moof
 * in file order, each sample continuing its track's decode time. Only after all reads are
 * composition times mapped through the edit list to seconds. presentationDifferences reports at
 * most 20 differences between a source and an output.
 */
#include "media/files/support/presentation_model.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

namespace tavrelin::mediatests {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<unsigned char>;

// `begin` is the first byte after the box header and `end` the byte after the box, both offsets in
// the whole file.
struct Span {
    std::uint64_t begin = 0;  // payload
    std::uint64_t end = 0;
    std::string type;
};

class Reader {
public:
    explicit Reader(const Bytes& data) : data_(data) {}
    bool has(std::uint64_t at, std::uint64_t length) const { return at <= data_.size() && length <= data_.size() - at; }
    // Out-of-range reads give 0 and set `failed`, which stays set; most callers read on and check
    // the flag later.
    std::uint32_t u32(std::uint64_t at) {
        if (!has(at, 4)) {
            failed = true;
            return 0;
        }
        const unsigned char* p = data_.data() + at;
        return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
    }
    std::uint64_t u64(std::uint64_t at) { return (std::uint64_t{u32(at)} << 32) | u32(at + 4); }
    std::uint8_t u8(std::uint64_t at) {
        if (!has(at, 1)) {
            failed = true;
            return 0;
        }
        return data_[at];
    }
    std::string type(std::uint64_t at) {
        if (!has(at, 4)) {
            failed = true;
            return "";
        }
        return std::string(reinterpret_cast<const char*>(data_.data() + at), 4);
    }
    // FNV-1a over the bytes; a range not wholly inside the file gives 0 and does not set `failed`.
    std::uint64_t hash(std::uint64_t at, std::uint64_t length) const {
        if (!has(at, length)) return 0;
        std::uint64_t h = 1469598103934665603ull;
        for (std::uint64_t i = 0; i < length; ++i) h = (h ^ data_[at + i]) * 1099511628211ull;
        return h;
    }
    // The boxes between `begin` and `end`; stops at the first that does not fit.
    std::vector<Span> children(std::uint64_t begin, std::uint64_t end) {
        std::vector<Span> out;
        std::uint64_t at = begin;
        while (at + 8 <= end) {
            std::uint64_t size = u32(at);
            std::uint64_t header = 8;
            const std::string t = type(at + 4);
            // A size of 1 means a 64-bit size follows the type, making the header 16 bytes; 0
            // means the box runs to `end`.
            if (size == 1) {
                size = u64(at + 8);
                header = 16;
            } else if (size == 0) {
                size = end - at;
            }
            // A size smaller than its header or reaching past `end` ends the list, and so does any
            // earlier failed read, since the flag is sticky.
            if (failed || size < header || size > end - at) break;
            out.push_back({at + header, at + size, t});
            at += size;
        }
        return out;
    }
    bool failed = false;

private:
    const Bytes& data_;
};

const Span* find(const std::vector<Span>& boxes, const std::string& type) {
    for (const auto& box : boxes)
        if (box.type == type) return &box;
    return nullptr;
}

struct Edit {
    // A mediaTime of -1 marks an empty edit, which shows nothing and only delays the edits after
    // it.
    std::uint64_t duration = 0;  // movie time scale
    std::int64_t mediaTime = -1;
};

// Per-sample defaults in trex field order; a traf's tfhd may override them for that fragment only.
struct Defaults {
    std::uint32_t description = 1, duration = 0, size = 0, flags = 0;
};

struct TrackBuild {
    PresentedTrack track;
    std::vector<Edit> edits;
    bool hasEdits = false;
    Defaults trex;
    // Decode time, in the media time scale, that the track's next sample gets; the sample tables
    // leave it past their last sample so fragments continue from there.
    std::int64_t nextDecode = 0;
};

// (version, timescale, duration) of an mvhd or mdhd payload.
void timedHeader(Reader& r, const Span& box, std::uint32_t& timescale, std::uint64_t* duration) {
    // Version 1 has 64-bit creation and modification times, so the time scale sits at 20 instead
    // of 12, and the duration is 64-bit at 24 instead of 32-bit at 16.
    const bool v1 = r.u8(box.begin) == 1;
    timescale = r.u32(box.begin + (v1 ? 20 : 12));
    if (duration) *duration = v1 ? r.u64(box.begin + 24) : r.u32(box.begin + 16);
}

void readSampleTables(Reader& r, const Span& stbl, TrackBuild& build) {
    const auto boxes = r.children(stbl.begin, stbl.end);
    const Span* stts = find(boxes, "stts");
    const Span* stsz = find(boxes, "stsz");
    const Span* stsc = find(boxes, "stsc");
    const Span* ctts = find(boxes, "ctts");
    const Span* stco = find(boxes, "stco");
    const Span* co64 = find(boxes, "co64");
    // A track lacking one of the required tables gets no samples here.
    if (!stts || !stsz || !stsc || (!stco && !co64)) return;
    // A nonzero constant size applies to every sample, and the per-sample size list is then not
    // read.
    const std::uint32_t constant = r.u32(stsz->begin + 4);
    const std::uint32_t count = r.u32(stsz->begin + 8);
    auto& samples = build.track.samples;
    // Durations and offsets, one sample at a time.
    std::uint32_t entries = r.u32(stts->begin + 4);
    // stts entries are (count, delta) pairs; samples stop at stsz's count even when stts lists
    // more.
    for (std::uint32_t e = 0; e < entries && samples.size() < count && !r.failed; ++e) {
        const std::uint32_t n = r.u32(stts->begin + 8 + 8 * std::uint64_t(e));
        const std::uint32_t d = r.u32(stts->begin + 12 + 8 * std::uint64_t(e));
        for (std::uint32_t i = 0; i < n && samples.size() < count; ++i) {
            PresentedSample s;
            s.duration = d;
            s.decodeTime = build.nextDecode;
            build.nextDecode += d;
            s.size = constant ? constant : r.u32(stsz->begin + 12 + 4 * std::uint64_t(samples.size()));
            samples.push_back(s);
        }
    }
    if (ctts) {
        std::size_t at = 0;
        entries = r.u32(ctts->begin + 4);
        for (std::uint32_t e = 0; e < entries && at < samples.size() && !r.failed; ++e) {
            const std::uint32_t n = r.u32(ctts->begin + 8 + 8 * std::uint64_t(e));
            // Offsets are read as signed for both ctts versions; samples past the last entry keep
            // offset 0.
            const auto offset = std::int32_t(r.u32(ctts->begin + 12 + 8 * std::uint64_t(e)));
            for (std::uint32_t i = 0; i < n && at < samples.size(); ++i) samples[at++].compositionTime = offset;
        }
    }
    for (auto& s : samples) s.compositionTime += s.decodeTime;
    // Where each sample lies: chunks from stsc over the chunk offsets.
    const std::uint32_t chunkCount = r.u32((stco ? stco : co64)->begin + 4);
    auto chunkOffset = [&](std::uint32_t chunk) {
        return stco ? std::uint64_t(r.u32(stco->begin + 8 + 4 * std::uint64_t(chunk)))
                    : r.u64(co64->begin + 8 + 8 * std::uint64_t(chunk));
    };
    const std::uint32_t runs = r.u32(stsc->begin + 4);
    std::size_t sample = 0;
    // stsc runs are (first chunk, samples per chunk, description) triples with chunks numbered
    // from 1; each run lasts up to the next run's first chunk, the last through chunkCount.
    // Example: runs (1,3) and (3,2) over 4 chunks put 3 samples in chunks 1 and 2 and 2 in chunks
    // 3 and 4, 10 in all.
    for (std::uint32_t run = 0; run < runs && !r.failed; ++run) {
        const std::uint32_t first = r.u32(stsc->begin + 8 + 12 * std::uint64_t(run));
        const std::uint32_t perChunk = r.u32(stsc->begin + 12 + 12 * std::uint64_t(run));
        const std::uint32_t next = run + 1 < runs ? r.u32(stsc->begin + 8 + 12 * std::uint64_t(run + 1)) : chunkCount + 1;
        // A run claiming chunk 0 is skipped entirely, since chunk numbers start at 1.
        for (std::uint32_t chunk = first; chunk < next && chunk >= 1; ++chunk) {
            std::uint64_t at = chunkOffset(chunk - 1);
            for (std::uint32_t i = 0; i < perChunk && sample < samples.size(); ++i, ++sample) {
                samples[sample].dataHash = r.hash(at, samples[sample].size);
                at += samples[sample].size;
            }
        }
    }
}

void readTrack(Reader& r, const Span& trak, std::vector<TrackBuild>& tracks) {
    TrackBuild build;
    const auto boxes = r.children(trak.begin, trak.end);
    // The track ID follows the creation and modification times, which are 64-bit in version 1.
    if (const Span* tkhd = find(boxes, "tkhd")) build.track.id = r.u32(tkhd->begin + (r.u8(tkhd->begin) == 1 ? 20 : 12));
    const Span* edts = find(boxes, "edts");
    const auto edtsBoxes = edts ? r.children(edts->begin, edts->end) : std::vector<Span>{};
    {
        if (const Span* elst = find(edtsBoxes, "elst")) {
            // Set even for an elst with no entries, in which case presented shows no sample of the
            // track.
            build.hasEdits = true;
            const bool v1 = r.u8(elst->begin) == 1;
            const std::uint32_t count = r.u32(elst->begin + 4);
            std::uint64_t at = elst->begin + 8;
            for (std::uint32_t i = 0; i < count && !r.failed && at < elst->end; ++i) {
                Edit e;
                e.duration = v1 ? r.u64(at) : r.u32(at);
                // Version 1 entries are 20 bytes (64-bit duration and media time, then a 4-byte
                // rate), version 0 entries 12; the rate is not read.
                e.mediaTime = v1 ? std::int64_t(r.u64(at + 8)) : std::int64_t(std::int32_t(r.u32(at + 4)));
                at += v1 ? 20 : 12;
                build.edits.push_back(e);
            }
        }
    }
    if (const Span* mdia = find(boxes, "mdia")) {
        const auto media = r.children(mdia->begin, mdia->end);
        if (const Span* mdhd = find(media, "mdhd"))
            timedHeader(r, *mdhd, build.track.mediaTimescale, &build.track.mediaDuration);
        if (const Span* hdlr = find(media, "hdlr")) build.track.handler = r.type(hdlr->begin + 8);
        if (const Span* minf = find(media, "minf")) {
            const auto info = r.children(minf->begin, minf->end);
            if (const Span* stbl = find(info, "stbl")) readSampleTables(r, *stbl, build);
        }
    }
    tracks.push_back(std::move(build));
}

void readFragment(Reader& r, const Span& moof, std::vector<TrackBuild>& tracks) {
    // The moof's own start, taken as eight bytes before its payload; base offsets of this fragment
    // count from here.
    const std::uint64_t moofStart = moof.begin - 8;
    std::uint64_t previousEnd = moofStart;
    bool firstTraf = true;
    for (const auto& traf : r.children(moof.begin, moof.end)) {
        if (traf.type != "traf") continue;
        const auto boxes = r.children(traf.begin, traf.end);
        const Span* tfhd = find(boxes, "tfhd");
        if (!tfhd) continue;
        // tfhd flags: 0x01 explicit base offset, 0x02 description index, 0x08 duration, 0x10 size,
        // 0x20 flags, each present field read in that order after the track ID.
        const std::uint32_t flags = r.u32(tfhd->begin) & 0xFFFFFF;
        TrackBuild* build = nullptr;
        for (auto& t : tracks)
            if (t.track.id == r.u32(tfhd->begin + 4)) build = &t;
        if (!build) continue;
        Defaults d = build->trex;
        std::uint64_t at = tfhd->begin + 8, base = 0;
        if (flags & 0x01) base = r.u64(at), at += 8;
        if (flags & 0x02) d.description = r.u32(at), at += 4;
        if (flags & 0x08) d.duration = r.u32(at), at += 4;
        if (flags & 0x10) d.size = r.u32(at), at += 4;
        if (flags & 0x20) d.flags = r.u32(at), at += 4;
        // Without an explicit base, the base is the moof start when default-base-is-moof
        // (0x020000) is set or for the first traf, else where the previous traf's data ended.
        if (!(flags & 0x01)) base = (flags & 0x020000) || firstTraf ? moofStart : previousEnd;
        firstTraf = false;
        // Without tfdt, decoding continues from the track's previous samples, whether from moov's
        // tables or an earlier fragment.
        if (const Span* tfdt = find(boxes, "tfdt"))
            build->nextDecode = std::int64_t(r.u8(tfdt->begin) == 1 ? r.u64(tfdt->begin + 4) : r.u32(tfdt->begin + 4));
        std::uint64_t dataAt = base;
        for (const auto& trun : boxes) {
            if (trun.type != "trun") continue;
            const std::uint8_t version = r.u8(trun.begin);
            const std::uint32_t tf = r.u32(trun.begin) & 0xFFFFFF;
            const std::uint32_t count = r.u32(trun.begin + 4);
            std::uint64_t f = trun.begin + 8;
            // trun flags: 0x01 a signed data offset from the base and 0x04 first-sample flags
            // (skipped), then per sample 0x100 duration, 0x200 size, 0x400 flags (skipped) and
            // 0x800 composition offset. Without 0x01 a run's data follows the previous run's.
            if (tf & 0x01) dataAt = base + std::uint64_t(std::int64_t(std::int32_t(r.u32(f)))), f += 4;
            if (tf & 0x04) f += 4;
            for (std::uint32_t i = 0; i < count && !r.failed && f <= trun.end; ++i) {
                PresentedSample s;
                s.duration = (tf & 0x100) ? r.u32(f) : d.duration;
                if (tf & 0x100) f += 4;
                s.size = (tf & 0x200) ? r.u32(f) : d.size;
                if (tf & 0x200) f += 4;
                if (tf & 0x400) f += 4;
                std::int64_t offset = 0;
                if (tf & 0x800) {
                    const std::uint32_t raw = r.u32(f);
                    // Version 0 offsets are unsigned and version 1 signed, so a raw 0xFFFFFFFF
                    // means -1 only in version 1.
                    offset = version == 0 ? std::int64_t(raw) : std::int64_t(std::int32_t(raw));
                    f += 4;
                }
                s.decodeTime = build->nextDecode;
                s.compositionTime = s.decodeTime + offset;
                build->nextDecode += s.duration;
                s.dataHash = r.hash(dataAt, s.size);
                dataAt += s.size;
                build->track.samples.push_back(s);
            }
            // Kept across trafs so the next one without a base offset continues here.
            previousEnd = dataAt;
        }
    }
}

// Where the edit list puts a sample shown at media time `ct`: the first edit
// whose media range holds it (an edit of duration 0 runs to the end).
std::optional<double> presented(const TrackBuild& build, std::uint32_t movieTimescale, std::int64_t ct) {
    // Without an edit list, media time is presentation time: ct 3000 at 1500 Hz shows at 2 s.
    const double media = build.track.mediaTimescale;
    if (!build.hasEdits) return double(ct) / media;
    std::uint64_t start = 0;  // movie time of the edit
    for (const auto& e : build.edits) {
        // Example: movie scale 1000, media 48000, edits (empty, 500) then (media 1024, duration
        // 2000): ct 1024 shows at 0.5 s, while ct 97024 falls outside, since 96000·1000 is not
        // below 2000·48000, and is not shown.
        if (e.mediaTime >= 0 && ct >= e.mediaTime) {
            // ct < mediaTime + duration·media/movie (a long double holds these products exactly).
            const bool inside = e.duration == 0 || (long double)(ct - e.mediaTime) * movieTimescale <
                                                       (long double)e.duration * build.track.mediaTimescale;
            if (inside) return double(start) / movieTimescale + double(ct - e.mediaTime) / media;
        }
        start += e.duration;
    }
    return std::nullopt;
}

}  // namespace

std::optional<Presentation> presentationOf(const fs::path& file, std::string& why) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        why = "cannot open " + file.string();
        return std::nullopt;
    }
    // The whole file is read into memory; Reader and every Span refer to these bytes until the
    // function returns.
    const Bytes data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Reader r(data);
    const auto top = r.children(0, data.size());
    const Span* moov = find(top, "moov");
    if (!moov) {
        why = "no moov box";
        return std::nullopt;
    }
    Presentation out;
    std::vector<TrackBuild> tracks;
    const auto moovBoxes = r.children(moov->begin, moov->end);
    for (const auto& box : moovBoxes) {
        if (box.type == "mvhd") timedHeader(r, box, out.movieTimescale, nullptr);
        if (box.type == "trak") readTrack(r, box, tracks);
    }
    // trex boxes are applied after all trak boxes, since they find their track by ID, and before
    // the fragments, which start from these defaults; a trex matching no track changes nothing.
    if (const Span* mvex = find(moovBoxes, "mvex"))
        for (const auto& trex : r.children(mvex->begin, mvex->end)) {
            if (trex.type != "trex") continue;
            for (auto& t : tracks)
                if (t.track.id == r.u32(trex.begin + 4))
                    t.trex = {r.u32(trex.begin + 8), r.u32(trex.begin + 12), r.u32(trex.begin + 16),
                              r.u32(trex.begin + 20)};
        }
    for (const auto& box : top)
        if (box.type == "moof") readFragment(r, box, tracks);
    // Damage is checked once after all reads, since the readers carry on with zeros.
    if (r.failed || out.movieTimescale == 0) {
        why = "the boxes of " + file.string() + " are damaged";
        return std::nullopt;
    }
    for (auto& t : tracks) {
        // Checked before presented, which divides by it.
        if (t.track.mediaTimescale == 0) {
            why = "a track without a time scale";
            return std::nullopt;
        }
        for (auto& s : t.track.samples) s.presentedAt = presented(t, out.movieTimescale, s.compositionTime);
        out.tracks.push_back(std::move(t.track));
    }
    return out;
}

std::vector<std::string> presentationDifferences(const Presentation& source, const Presentation& output,
                                                 const PresentationCompare& how) {
    std::vector<std::string> differences;
    auto say = [&](const std::string& what) {
        // Only the first 20 differences are kept; later ones are dropped.
        if (differences.size() < 20) differences.push_back(what);
    };
    if (source.tracks.size() != output.tracks.size()) {
        say(std::to_string(source.tracks.size()) + " tracks in the source, " + std::to_string(output.tracks.size()) +
            " in the output");
        // With a different track count, tracks cannot be paired by position, so nothing else is
        // compared.
        return differences;
    }
    // The output's movie time scale rounds every edit: one tick, and a hair for
    // the doubles.
    const double tolerance = 1.0 / output.movieTimescale + 1e-9;
    char line[256];
    for (std::size_t t = 0; t < source.tracks.size(); ++t) {
        const auto& a = source.tracks[t];
        const auto& b = output.tracks[t];
        const std::string name = "track " + std::to_string(t + 1) + " (" + a.handler + ")";
        auto summed = [](const PresentedTrack& track) {
            std::uint64_t sum = 0;
            for (const auto& s : track.samples) sum += s.duration;
            return sum;
        };
        // The media duration counts the frames there are, as in the source
        // (whose `mdhd` says 0 when its samples are all in fragments).
        const std::uint64_t durations = summed(b);
        // Checked only when the source's own mdhd is 0 or agrees with its samples; a source whose
        // mdhd disagrees imposes nothing on the output.
        if ((a.mediaDuration == 0 || a.mediaDuration == summed(a)) && durations != b.mediaDuration)
            say(name + ": media duration " + std::to_string(b.mediaDuration) + ", its samples last " +
                std::to_string(durations));
        // Sound tracks compared this way skip the per-sample checks: only the earliest shown time
        // (within tolerance) and the summed length in seconds (within 1e-9) must match.
        if (how.soundAsTimeOnly && a.handler == "soun") {
            auto firstShown = [](const PresentedTrack& track) {
                std::optional<double> first;
                for (const auto& s : track.samples)
                    if (s.presentedAt && (!first || *s.presentedAt < *first)) first = s.presentedAt;
                return first;
            };
            auto length = [](const PresentedTrack& track) {
                std::uint64_t sum = 0;
                for (const auto& s : track.samples) sum += s.duration;
                return double(sum) / track.mediaTimescale;
            };
            const auto fa = firstShown(a), fb = firstShown(b);
            // A track showing no sample in one file but some in the other also differs; the
            // message prints -1 for the side without one.
            if (fa.has_value() != fb.has_value() || (fa && std::fabs(*fa - *fb) > tolerance)) {
                std::snprintf(line, sizeof line, "%s: starts at %.6f s in the source, %.6f s in the output",
                              name.c_str(), fa.value_or(-1), fb.value_or(-1));
                say(line);
            }
            if (std::fabs(length(a) - length(b)) > 1e-9) say(name + ": lasts otherwise");
            continue;
        }
        // A different sample count skips this track's per-sample comparison.
        if (a.samples.size() != b.samples.size()) {
            say(name + ": " + std::to_string(a.samples.size()) + " samples in the source, " +
                std::to_string(b.samples.size()) + " in the output");
            continue;
        }
        std::size_t moved = 0;
        for (std::size_t i = 0; i < a.samples.size(); ++i) {
            const auto& x = a.samples[i];
            const auto& y = b.samples[i];
            // Size or byte differences are always reported; movedSamplesAllowed excuses only
            // timing.
            if (x.size != y.size || x.dataHash != y.dataHash) say(name + ": sample " + std::to_string(i) + " differs");
            if (x.presentedAt.has_value() != y.presentedAt.has_value() ||
                (x.presentedAt && std::fabs(*x.presentedAt - *y.presentedAt) > tolerance)) {
                // The first movedSamplesAllowed mistimed samples of each track pass unreported
                // wherever they lie; `moved` restarts for every track.
                if (++moved <= how.movedSamplesAllowed) continue;
                std::snprintf(line, sizeof line, "%s: sample %zu shown at %.6f s in the source, %.6f s in the output",
                              name.c_str(), i, x.presentedAt.value_or(-1), y.presentedAt.value_or(-1));
                say(line);
            }
        }
    }
    return differences;
}

}  // namespace tavrelin::mediatests
