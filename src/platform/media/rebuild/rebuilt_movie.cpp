#include "platform/media/rebuild/rebuilt_movie.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

#include "platform/media/boxes/box_kinds.h"
#include "platform/media/boxes/box_list.h"
#include "platform/media/boxes/byte_writer.h"
#include "platform/media/boxes/out_box.h"
#include "platform/media/codecs/pcm_format.h"
#include "platform/media/rebuild/aac_frames.h"
#include "platform/media/rebuild/picture_check.h"
#include "platform/media/rebuild/recording_date.h"
#include "platform/media/rebuild/sample_finder.h"
#include "platform/media/source/built_sample_table.h"
#include "platform/media/source/table_readers.h"
#include "platform/media/source/timed_headers.h"

namespace tavrelin::media {
namespace {

// The most bytes of the reference's video read to learn the NAL unit types its stream uses.
constexpr std::uint64_t ReferenceScanBytes = 16ull << 20;

// A reference that cannot rebuild this recording: the sentence says why.
Failure refusedReference(std::string why) { return incompatible(std::move(why), Refusal::ReferenceMismatch); }

// A box the rebuild takes from the reference is broken: the reference is
// what is in the way, not the recording.
Failure unreadableReference(const std::string& clause) {
    return refusedReference("The reference movie cannot be read: " + sentenceFor(unreadable(clause)));
}

Failure doesNotFit(const std::string& what) {
    return refusedReference("The reference movie does not fit this recording: " + what);
}

std::optional<VideoCodec> videoCodecOf(FourCC type) {
    if (type == FourCC("avc1") || type == FourCC("avc3")) return VideoCodec::H264;
    if (type == FourCC("hvc1") || type == FourCC("hev1")) return VideoCodec::HEVC;
    return std::nullopt;
}

bool isPcm(FourCC type) {
    return type == FourCC("sowt") || type == FourCC("twos") || type == FourCC("lpcm") || type == FourCC("in24");
}

// The payload of the first box of `type` among `list`, looking into a
// QuickTime `wave` too.
std::span<const std::uint8_t> childPayload(std::span<const std::uint8_t> list, FourCC type) {
    std::span<const std::uint8_t> found;
    walkBoxList(list, [&](const ListedBox& box) {
        if (box.type == type) {
            found = box.payload;
            return false;
        }
        if (box.type == FourCC("wave")) {
            found = childPayload(box.payload, type);
            if (!found.empty()) return false;
        }
        return true;
    }, ZeroTypeBox::EndsTheList);
    return found;
}

// The duration most samples of a track have, and their total count.
struct SampleTiming {
    std::uint32_t duration = 0;
    std::uint64_t samples = 0;
};
SampleTiming commonDuration(const Track& track) {
    SampleTiming timing;
    if (!track.tables.times) return timing;
    const TimeToSampleTable& times = *track.tables.times;
    std::map<std::uint32_t, std::uint64_t> byDuration;
    for (std::uint32_t i = 0; i < times.count(); ++i) {
        const TimeToSampleRun run = times[i];
        byDuration[run.duration] += run.sampleCount;
        timing.samples += run.sampleCount;
    }
    std::uint64_t most = 0;
    for (const auto& [duration, samples] : byDuration)
        if (samples > most && duration > 0) {
            most = samples;
            timing.duration = duration;
        }
    return timing;
}

// The sizes a track's samples take (at most a few kinds of them).
std::vector<std::uint32_t> distinctSampleSizes(const Track& track) {
    std::vector<std::uint32_t> sizes;
    if (!track.tables.sizes) return sizes;
    const SampleSizeTable& table = *track.tables.sizes;
    if (table.constantSize() != 0) return {table.constantSize()};
    for (std::uint32_t i = 0; i < table.count() && sizes.size() <= 8; ++i) {
        // A size in `stsz` or `stz2` takes at most 32 bits.
        const auto size = std::uint32_t(table.size(i));
        if (std::find(sizes.begin(), sizes.end(), size) == sizes.end()) sizes.push_back(size);
    }
    // More kinds than that is no pattern to tell samples by.
    return sizes.size() > 8 ? std::vector<std::uint32_t>{} : sizes;
}

// The constant sample size of a track (0 when sizes vary).
std::uint32_t constantSampleSize(const Track& track) {
    return track.tables.sizes ? track.tables.sizes->constantSize() : 0;
}

struct Edit {
    std::uint64_t duration = 0;
    std::int64_t mediaTime = -1;
};

// The reference's edits: leading empty ones, and the media time the first
// real one enters at (AAC's priming, B-frames' delay).
struct ReferenceEdits {
    bool present = false;
    std::vector<Edit> empty;
    std::int64_t mediaTime = 0;
};
ReferenceEdits referenceEdits(const Track& track) {
    ReferenceEdits edits;
    if (!track.tables.edits) return edits;
    const EditTable& list = *track.tables.edits;
    for (std::uint32_t i = 0; i < list.count(); ++i) {
        const EditEntry entry = list[i];
        const Edit e{entry.duration, entry.mediaTime};
        edits.present = true;
        if (e.mediaTime == -1) {
            edits.empty.push_back(e);
            continue;
        }
        edits.mediaTime = std::max<std::int64_t>(e.mediaTime, 0);
        break;
    }
    return edits;
}

OutBox editBox(const std::vector<Edit>& edits) {
    std::vector<std::uint8_t> fields;
    ByteWriter w(fields);
    w.u8(1);
    w.u24(0);
    w.u32(std::uint32_t(edits.size()));
    for (const auto& e : edits) {
        w.u64(e.duration);
        w.u64(std::uint64_t(e.mediaTime));
        w.u32(0x00010000);
    }
    std::vector<OutBox> elst;
    elst.push_back(OutBox::built(FourCC("elst"), std::move(fields)));
    return OutBox::built(FourCC("edts"), {}, std::move(elst));
}

// x·to/from rounded to nearest; time scales are 32-bit, so the remainder's
// product cannot overflow.
std::uint64_t rescale(std::uint64_t x, std::uint64_t from, std::uint64_t to) {
    if (from == 0) return 0;
    const std::uint64_t whole = x / from, part = x % from;
    return whole * to + (part * to + from / 2) / from;
}

// A timed header with another duration, dated when the recording was made
// (`recorded`, seconds since 1904; 0 where it is not known): the reference's
// dates are another recording's.
std::optional<std::vector<std::uint8_t>> retimed(std::span<const std::uint8_t> payload, TimedHeaderKind kind,
                                                 std::uint64_t duration, std::uint64_t recorded) {
    auto header = readTimedHeader(payload, kind);
    if (!header) return std::nullopt;
    header->created = recorded;
    header->modified = recorded;
    return timedHeaderPayload(*header, duration);
}

std::string trackKindName(FourCC handler) {
    if (handler == FourCC("tmcd")) return "the timecode track";
    if (handler == FourCC("meta") || handler == FourCC("mebx")) return "the camera metadata track";
    if (handler == FourCC("text") || handler == FourCC("sbtl") || handler == FourCC("subt")) return "the text track";
    if (handler == FourCC("soun")) return "a second sound track";
    if (handler == FourCC("vide")) return "a second video track";
    return "a track of kind '" + handler.printable() + "'";
}

// One rebuilt track: its sample tables and timing.
struct RebuiltTrack {
    const Track* track = nullptr;
    std::vector<OutBox> tables;
    std::shared_ptr<ChunkOffsetTable> offsets;
    std::uint64_t mediaDuration = 0;  // in the media's time scale
    std::uint32_t mediaTimescale = 0;
    std::vector<Edit> edits;          // in the movie's time scale, once known
    bool hasEdits = false;
};

// Chunks: runs of samples that lie one right after another.
template <class Sample>
std::vector<std::pair<std::uint64_t, std::uint32_t>> chunksOf(const std::vector<Sample>& samples) {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> chunks;  // offset, samples
    std::uint64_t end = UINT64_MAX;
    for (const auto& s : samples) {
        if (s.offset != end) chunks.push_back({s.offset, 0});
        ++chunks.back().second;
        end = s.offset + s.size;
    }
    return chunks;
}

RebuiltTrack videoTrack(const Track& track, const FoundSamples& found, std::uint32_t frameDuration) {
    RebuiltTrack out;
    out.track = &track;
    const auto& video = found.video;
    // Composition offsets: the place of each picture in display order, less
    // its place in decoding order, plus the delay that keeps every offset at
    // or above 0. Display places follow the picture order count, whose usual
    // step between pictures shown one after another leaves room for those
    // that were lost (the last pictures before a cut, decoded after the
    // ones that are shown after them).
    std::vector<std::size_t> byOrder(video.size());
    std::iota(byOrder.begin(), byOrder.end(), 0);
    std::stable_sort(byOrder.begin(), byOrder.end(), [&](std::size_t a, std::size_t b) {
        return std::pair(video[a].epoch, video[a].order) < std::pair(video[b].epoch, video[b].order);
    });
    std::map<std::int64_t, std::size_t> steps;
    for (std::size_t r = 1; r < byOrder.size(); ++r) {
        const auto& a = video[byOrder[r - 1]];
        const auto& b = video[byOrder[r]];
        if (a.epoch == b.epoch && b.order > a.order) ++steps[b.order - a.order];
    }
    std::int64_t step = 0;
    std::size_t most = 0;
    for (const auto& [s, count] : steps)
        if (count > most) {
            most = count;
            step = s;
        }
    std::vector<std::int64_t> rank(video.size());
    std::int64_t place = 0;
    for (std::size_t r = 0; r < byOrder.size(); ++r) {
        if (r > 0) {
            const auto& a = video[byOrder[r - 1]];
            const auto& b = video[byOrder[r]];
            const std::int64_t apart = b.order - a.order;
            place += a.epoch == b.epoch && step > 0 && apart % step == 0 && apart / step <= 16 ? apart / step : 1;
        }
        rank[byOrder[r]] = place;
    }
    std::int64_t delay = 0;
    for (std::size_t i = 0; i < video.size(); ++i) delay = std::max(delay, std::int64_t(i) - rank[i]);
    BuiltSampleTable table;
    std::uint64_t end = UINT64_MAX;
    bool first = true;
    for (std::size_t i = 0; i < video.size(); ++i) {
        if (!first && video[i].offset != end) table.endChunk(1);
        first = false;
        table.add({frameDuration, video[i].size, (rank[i] - std::int64_t(i) + delay) * std::int64_t(frameDuration),
                   video[i].key});
        end = video[i].offset + video[i].size;
    }
    table.endChunk(1);
    std::vector<std::uint64_t> offsets;
    for (const auto& [offset, count] : chunksOf(video)) offsets.push_back(offset);
    out.offsets = std::make_shared<ChunkOffsetTable>(std::move(offsets));
    out.offsets->promoteIfNeeded();
    out.mediaDuration = table.mediaDuration();
    out.tables = table.boxes(out.offsets);
    // Entered at the first picture shown, for as long as pictures are shown.
    out.hasEdits = delay > 0;
    if (out.hasEdits) {
        const std::uint64_t shown = std::uint64_t(table.presentationEnd() - table.earliestPresentation());
        out.edits.push_back({shown, table.earliestPresentation()});
    }
    return out;
}

RebuiltTrack aacTrack(const Track& track, const FoundSamples& found, std::uint32_t frameDuration) {
    RebuiltTrack out;
    out.track = &track;
    BuiltSampleTable table;
    std::uint64_t end = UINT64_MAX;
    bool first = true;
    for (const auto& s : found.sound) {
        if (!first && s.offset != end) table.endChunk(1);
        first = false;
        table.add({frameDuration, s.size, 0, true});
        end = s.offset + s.size;
    }
    table.endChunk(1);
    std::vector<std::uint64_t> offsets;
    for (const auto& [offset, count] : chunksOf(found.sound)) offsets.push_back(offset);
    out.offsets = std::make_shared<ChunkOffsetTable>(std::move(offsets));
    out.offsets->promoteIfNeeded();
    out.mediaDuration = table.mediaDuration();
    out.tables = table.boxes(out.offsets);
    return out;
}

// PCM's tables are written directly: a size per sample would take four
// bytes for every sample of every second.
RebuiltTrack pcmTrack(const Track& track, const FoundSamples& found, std::uint32_t frameBytes,
                      std::uint32_t sampleSize, std::uint32_t sampleDuration) {
    RebuiltTrack out;
    out.track = &track;
    // Runs of samples that lie one right after another make a chunk.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> chunks;  // offset, samples
    std::uint64_t end = UINT64_MAX, total = 0;
    for (const auto& s : found.sound) {
        if (s.offset != end) chunks.push_back({s.offset, 0});
        chunks.back().second += s.size / frameBytes;
        total += s.size / frameBytes;
        end = s.offset + s.size;
    }
    std::vector<std::uint8_t> stts(4, 0);
    ByteWriter t(stts);
    t.u32(1);
    t.u32(std::uint32_t(total));
    t.u32(sampleDuration);
    std::vector<std::uint8_t> stsz(4, 0);
    ByteWriter z(stsz);
    z.u32(sampleSize);
    z.u32(std::uint32_t(total));
    std::vector<std::uint8_t> runs;
    ByteWriter r(runs);
    std::uint32_t runCount = 0;
    std::vector<std::uint64_t> offsets;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        offsets.push_back(chunks[i].first);
        if (i > 0 && chunks[i].second == chunks[i - 1].second) continue;
        r.u32(std::uint32_t(i + 1));
        r.u32(std::uint32_t(chunks[i].second));
        r.u32(1);
        ++runCount;
    }
    std::vector<std::uint8_t> stsc(4, 0);
    ByteWriter sc(stsc);
    sc.u32(runCount);
    sc.bytes(runs);
    out.offsets = std::make_shared<ChunkOffsetTable>(std::move(offsets));
    out.offsets->promoteIfNeeded();
    out.tables.push_back(OutBox::built(FourCC("stts"), std::move(stts)));
    out.tables.push_back(OutBox::built(FourCC("stsz"), std::move(stsz)));
    out.tables.push_back(OutBox::built(FourCC("stsc"), std::move(stsc)));
    out.tables.push_back(OutBox::chunkOffsets(out.offsets));
    out.mediaDuration = total * sampleDuration;
    return out;
}

Result<OutBox> rebuiltTrak(const Movie& reference, RebuiltTrack& rebuilt, std::uint64_t trackDuration,
                           std::uint64_t recorded) {
    const Track& track = *rebuilt.track;
    std::vector<OutBox> trak;
    for (const auto& child : track.trak->children) {
        const FourCC type = child.header.type;
        if (type == FourCC("tkhd")) {
            auto tkhd = retimed(reference.payloadOf(child), TimedHeaderKind::Track, trackDuration, recorded);
            if (!tkhd) return unreadableReference("its track header is truncated");
            trak.push_back(OutBox::built(type, std::move(*tkhd)));
            if (rebuilt.hasEdits) trak.push_back(editBox(rebuilt.edits));
        } else if (type == FourCC("edts") || type == FourCC("tref")) {
            // Edits are made anew; references may name tracks left out.
            continue;
        } else if (&child == track.mdia) {
            std::vector<OutBox> mdia;
            for (const auto& m : track.mdia->children) {
                if (m.header.type == FourCC("mdhd")) {
                    auto mdhd = retimed(reference.payloadOf(m), TimedHeaderKind::Media, rebuilt.mediaDuration, recorded);
                    if (!mdhd) return unreadableReference("its media header is truncated");
                    mdia.push_back(OutBox::built(FourCC("mdhd"), std::move(*mdhd)));
                } else if (&m == track.minf) {
                    std::vector<OutBox> minf;
                    for (const auto& i : track.minf->children) {
                        if (&i != track.stbl) {
                            minf.push_back(OutBox::raw(reference.bytesOf(i)));
                            continue;
                        }
                        std::vector<OutBox> stbl;
                        stbl.push_back(OutBox::raw(reference.bytesOf(*track.stbl->child(FourCC("stsd")))));
                        for (auto& table : rebuilt.tables) stbl.push_back(std::move(table));
                        minf.push_back(OutBox::built(FourCC("stbl"), {}, std::move(stbl)));
                    }
                    mdia.push_back(OutBox::built(FourCC("minf"), {}, std::move(minf)));
                } else {
                    mdia.push_back(OutBox::raw(reference.bytesOf(m)));
                }
            }
            trak.push_back(OutBox::built(FourCC("mdia"), {}, std::move(mdia)));
        } else {
            trak.push_back(OutBox::raw(reference.bytesOf(child)));
        }
    }
    return OutBox::built(FourCC("trak"), {}, std::move(trak));
}

// The NAL unit types the reference's video uses, from the start of its chunks.
Result<std::set<std::uint8_t>> referenceNalTypes(const ByteSource& source, const Track& track,
                                                 const VideoStream& stream) {
    std::set<std::uint8_t> types;
    std::uint64_t read = 0;
    const unsigned n = stream.nalLengthSize();
    std::vector<std::uint8_t> chunk;
    for (std::size_t i = 0; i < track.chunks.offsets.size() && read < ReferenceScanBytes; ++i) {
        const std::uint64_t offset = track.chunks.offsets[i], size = track.chunks.sizes[i];
        if (offset > source.size() || size > source.size() - offset || size > ReferenceScanBytes) continue;
        chunk.resize(std::size_t(size));
        if (auto r = source.read(offset, chunk); !r) return r.failure();
        read += size;
        for (std::size_t at = 0; at + n < chunk.size();) {
            std::uint64_t length = 0;
            for (unsigned k = 0; k < n; ++k) length = length << 8 | chunk[at + k];
            if (length == 0 || length > chunk.size() - at - n) break;
            types.insert(stream.nalType(std::span(chunk).subspan(at + n, 1)));
            at += n + std::size_t(length);
        }
    }
    return types;
}

// Every video sample is made of whole NAL units that fill it exactly.
Result<bool> samplesTile(const ByteSource& source, const FoundSamples& found, unsigned n) {
    const PagedByteSource paged(source);
    for (const auto& s : found.video) {
        std::uint64_t at = 0;
        while (at < s.size) {
            if (s.size - at < n) return false;
            std::uint8_t head[5] = {};
            if (auto r = paged.read(s.offset + at, std::span(head, n + 1 <= s.size - at ? n + 1 : n)); !r)
                return r.failure();
            std::uint64_t length = 0;
            for (unsigned k = 0; k < n; ++k) length = length << 8 | head[k];
            if (length == 0 || length > s.size - at - n || (head[n] & 0x80)) return false;
            at += n + length;
        }
    }
    return true;
}

// Where a chunk of a track lies and when its samples are decoded, in
// seconds of the track's media.
struct TimedChunk {
    std::uint64_t offset = 0;
    double start = 0;
    double end = 0;
};

// The first `most` chunks of a track, in the track's order.
std::vector<TimedChunk> timedChunks(const Track& track, std::uint32_t timescale, std::size_t most) {
    std::vector<TimedChunk> chunks;
    const SampleTables& tables = track.tables;
    if (!tables.sampleToChunk || !tables.times || timescale == 0 || tables.sampleToChunk->count() == 0) return chunks;
    const SampleToChunkTable& runs = *tables.sampleToChunk;
    const TimeToSampleTable& times = *tables.times;
    const std::size_t count = std::min(track.chunks.offsets.size(), most);
    std::uint32_t run = 0, timeRun = 0;
    std::uint64_t leftInTimeRun = times.count() > 0 ? times[0].sampleCount : 0;
    std::uint64_t decode = 0;
    for (std::size_t c = 0; c < count; ++c) {
        while (run + 1 < runs.count() && runs[run + 1].firstChunk <= c + 1) ++run;
        TimedChunk chunk{track.chunks.offsets[c], double(decode) / timescale, 0};
        // Whole runs of equal durations at a time: a chunk of PCM holds thousands of samples.
        for (std::uint64_t left = runs[run].samplesPerChunk; left > 0;) {
            while (leftInTimeRun == 0 && timeRun + 1 < times.count()) leftInTimeRun = times[++timeRun].sampleCount;
            if (leftInTimeRun == 0) break;
            const std::uint64_t step = std::min(left, leftInTimeRun);
            decode += step * times[timeRun].duration;
            leftInTimeRun -= step;
            left -= step;
        }
        chunk.end = double(decode) / timescale;
        chunks.push_back(chunk);
    }
    return chunks;
}

// The most chunks of each track looked at to learn how far ahead of its
// pictures a recorder writes its sound.
constexpr std::size_t MaxLeadChunks = 4096;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// How far ahead of the pictures beside it the reference writes its sound:
// for each chunk of sound, when it begins less how much video lies before
// it in the file (seconds). The first chunk is left out: a recorder that
// writes its sound ahead begins with a longer one to take that lead.
std::vector<double> referenceLeads(const Track& video, std::uint32_t videoScale, const Track& sound,
                                   std::uint32_t soundScale) {
    std::vector<TimedChunk> pictures = timedChunks(video, videoScale, MaxLeadChunks);
    const std::vector<TimedChunk> sounds = timedChunks(sound, soundScale, MaxLeadChunks);
    std::vector<double> leads;
    if (pictures.empty() || sounds.size() < 2) return leads;
    const bool allPictures = pictures.size() == video.chunks.offsets.size();
    std::sort(pictures.begin(), pictures.end(), [](const TimedChunk& a, const TimedChunk& b) { return a.offset < b.offset; });
    // The video's length before each chunk, in file order.
    std::vector<double> before(pictures.size() + 1, 0);
    for (std::size_t i = 0; i < pictures.size(); ++i) before[i + 1] = before[i] + (pictures[i].end - pictures[i].start);
    for (std::size_t k = 1; k < sounds.size(); ++k) {
        if (!allPictures && sounds[k].offset > pictures.back().offset) break;
        const auto after = std::lower_bound(pictures.begin(), pictures.end(), sounds[k].offset,
                                            [](const TimedChunk& c, std::uint64_t at) { return c.offset < at; });
        leads.push_back(sounds[k].start - before[std::size_t(after - pictures.begin())]);
    }
    return leads;
}

// The same for the samples found in the recording, for its first runs of
// sound (where a wrong sample rate has not yet drifted far):
// `soundSeconds` is the length of a found piece of sound.
std::vector<double> recordingLeads(const FoundSamples& found, double frameSeconds,
                                   const std::function<double(const FoundSound&)>& soundSeconds) {
    std::vector<double> leads;
    std::size_t runs = 0;
    for (std::size_t i = 0; i < found.sound.size(); ++i)
        if (i == 0 || found.sound[i].offset != found.sound[i - 1].offset + found.sound[i - 1].size) ++runs;
    const std::size_t wanted = std::min(runs, std::max<std::size_t>(8, runs / 4));
    double sound = 0;
    std::size_t pictures = 0, run = 0;
    for (std::size_t i = 0; i < found.sound.size() && run < wanted; ++i) {
        const FoundSound& s = found.sound[i];
        if (i == 0 || s.offset != found.sound[i - 1].offset + found.sound[i - 1].size) {
            while (pictures < found.video.size() && found.video[pictures].offset < s.offset) ++pictures;
            if (run > 0) leads.push_back(sound - double(pictures) * frameSeconds);
            ++run;
        }
        sound += soundSeconds(s);
    }
    return leads;
}

// Where the found sound belongs against the found pictures. A recording read
// from its start begins as the reference does; one whose start is missing
// (or damaged) begins with sound written ahead of its pictures by the
// reference's lead, or behind them, and is placed by it.
struct SoundPlacement {
    // How much later in the recording the found sound begins than the found
    // pictures, less what the start of a recording holds (seconds).
    double shift = 0;
    // How far ahead of its pictures the reference writes its sound.
    double lead = 0;
};
SoundPlacement placeSound(const std::vector<double>& referenceLead, const std::vector<double>& recordingLead,
                          double frameSeconds) {
    SoundPlacement placement;
    if (referenceLead.empty() || recordingLead.empty()) return placement;
    placement.lead = median(referenceLead);
    placement.shift = placement.lead - median(recordingLead);
    // Less than a frame is what the chunks' own boundaries blur: no shift.
    if (std::abs(placement.shift) < frameSeconds) placement.shift = 0;
    return placement;
}

}  // namespace

Result<std::optional<InterruptedRecording>> interruptedRecording(const ByteSource& source) {
    InterruptedRecording recording;
    const std::uint64_t size = source.size();
    std::uint64_t offset = 0;
    while (offset < size && size - offset >= 8) {
        auto header = readBoxHeaderUnbounded(source, offset, size);
        if (!header) break;
        const BoxKind* kind = boxKind(header->type, TopLevel);
        if (offset == 0 && (!kind || !kind->opensFile)) return std::optional<InterruptedRecording>();
        if (header->type == FourCC("moov") || header->type == FourCC("moof")) return std::optional<InterruptedRecording>();
        const bool pastEnd = header->size > size - offset;
        const std::uint64_t end = pastEnd ? size : header->end();
        if (header->type == FourCC("mdat")) {
            if (recording.mediaData.size() >= 1024) return std::optional<InterruptedRecording>();
            recording.mediaData.push_back({header->payloadOffset(), end, false});
        }
        recording.topLevel.push_back(*header);
        if (pastEnd) break;
        offset = end;
    }
    if (recording.mediaData.empty()) return std::optional<InterruptedRecording>();
    return std::optional<InterruptedRecording>(std::move(recording));
}

Result<RebuiltMovie> rebuildMovie(const ByteSource& source, const InterruptedRecording& recording,
                                  const Movie& reference, const ByteSource& referenceSource,
                                  const std::atomic<bool>* cancelFlag, const std::function<void(double)>& progress) {
    if (reference.fragmented())
        return refusedReference("The reference movie is a fragmented recording; choose one with an index of its own.");
    const Track* video = nullptr;
    const Track* sound = nullptr;
    RebuildSummary summary;
    for (const auto& track : reference.tracks) {
        if (!video && track.handlerType == FourCC("vide") && track.entries.size() == 1 &&
            videoCodecOf(track.entries.front().type))
            video = &track;
        else if (!sound && track.handlerType == FourCC("soun") && track.entries.size() == 1)
            sound = &track;
    }
    if (!video) return refusedReference("The reference movie has no H.264 or HEVC video, so it cannot rebuild this recording.");
    // Read before the pass over the recording, which a broken reference would only waste.
    const Box* mvhdBox = reference.moov.child(FourCC("mvhd"));
    const auto mvhd = mvhdBox ? readTimedHeader(reference.payloadOf(*mvhdBox), TimedHeaderKind::Movie) : std::nullopt;
    if (!mvhd) return unreadableReference("its movie header is truncated");
    if (mvhd->timescale == 0) return unreadableReference("its movie header has no time scale");
    FinderSetup setup;
    for (const auto& track : reference.tracks) {
        if (&track == video || &track == sound) continue;
        summary.leftOut.push_back(trackKindName(track.handlerType));
        if (track.handlerType == FourCC("meta"))
            for (const std::uint32_t size : distinctSampleSizes(track))
                if (std::find(setup.metadataSampleSizes.begin(), setup.metadataSampleSizes.end(), size) ==
                    setup.metadataSampleSizes.end())
                    setup.metadataSampleSizes.push_back(size);
    }

    // The video: its configuration, the types of its NAL units, its frame rate.
    const FourCC videoType = video->entries.front().type;
    const VideoCodec codec = *videoCodecOf(videoType);
    const auto children = visualEntryChildren(video->entries.front().bytes);
    const auto config = childPayload(children, codec == VideoCodec::H264 ? FourCC("avcC") : FourCC("hvcC"));
    auto stream = VideoStream::fromConfiguration(codec, config);
    if (!stream) return refusedReference("The reference movie's video configuration cannot be read.");
    if (codec == VideoCodec::H264 && stream->firstSequence()->pocType == 1)
        return refusedReference("The reference movie's video counts its pictures in a way a recording cannot be rebuilt with.");
    const VideoStream referenceStream = *stream;
    setup.video = *stream;
    auto types = referenceNalTypes(referenceSource, *video, *stream);
    if (!types) return types.failure();
    setup.nalTypes = std::move(*types);
    const SampleTiming videoTiming = commonDuration(*video);
    const auto videoHeader = mediaHeaderOf(reference, *video);
    if (videoTiming.duration == 0 || !videoHeader || videoHeader->timescale == 0)
        return refusedReference("The reference movie's video has no frame rate.");

    // The sound: AAC proven frame by frame, or PCM by its chunks.
    std::unique_ptr<AacFrameProver> prover;
    SampleTiming soundTiming;
    std::optional<TimedHeader> soundHeader;
    std::uint32_t pcmSampleSize = 0;
    if (sound) {
        const FourCC type = sound->entries.front().type;
        soundTiming = commonDuration(*sound);
        soundHeader = mediaHeaderOf(reference, *sound);
        if (soundTiming.duration == 0 || !soundHeader || soundHeader->timescale == 0)
            return refusedReference("The reference movie's sound has no sample rate.");
        const auto description = readSoundDescription(sound->entries.front().bytes);
        if (type == FourCC("mp4a")) {
            const auto esds = childPayload(description.children, FourCC("esds"));
            prover = AacFrameProver::open(audioSpecificConfig(esds));
            if (!prover) return refusedReference("The reference movie's AAC configuration cannot be read.");
            setup.sound = FinderSetup::Sound::Aac;
            setup.aac = prover.get();
        } else if (isPcm(type)) {
            auto format = pcmFormatOf(sound->entries.front().bytes);
            if (!format) return format.failure();
            pcmSampleSize = constantSampleSize(*sound);
            if (pcmSampleSize == 0) return refusedReference("The reference movie's PCM sound has no constant sample size.");
            setup.sound = FinderSetup::Sound::Pcm;
            setup.pcmFrameBytes = format->bytesPerFrame();
            setup.pcmChunkSizes = sound->chunks.sizes;
        } else {
            return refusedReference("A recording with '" + type.printable() +
                                "' sound cannot be rebuilt: only AAC and integer PCM can be told apart in it.");
        }
    }

    // One pass over the media data.
    FoundSamples found;
    std::uint64_t total = 0, done = 0;
    for (const auto& range : recording.mediaData) total += range.end - range.begin;
    for (const auto& range : recording.mediaData) {
        auto part = findSamples(source, range.begin, range.end, setup, cancelFlag, [&](double fraction) {
            if (progress && total > 0) progress((double(done) + fraction * double(range.end - range.begin)) / double(total));
        });
        if (!part) return part.failure();
        done += range.end - range.begin;
        found.video.insert(found.video.end(), part->video.begin(), part->video.end());
        found.sound.insert(found.sound.end(), part->sound.begin(), part->sound.end());
        found.lostBytes += part->lostBytes;
        found.zeroBytes += part->zeroBytes;
        found.metadataBytes += part->metadataBytes;
    }

    // Proof before anything is built from it.
    if (found.video.empty())
        return doesNotFit("no picture of the recording reads with its video settings.");
    for (std::uint32_t id = 0; id < 32; ++id) {
        // Parameter sets the recording carries itself must describe the same pictures.
        const SequenceParameters* mine = setup.video.sequence(id);
        const SequenceParameters* theirs = referenceStream.sequence(id);
        if (!mine || !theirs) continue;
        if (mine->width != theirs->width || mine->height != theirs->height)
            return doesNotFit("its pictures are " + std::to_string(theirs->width) + "×" + std::to_string(theirs->height) +
                              ", the recording's " + std::to_string(mine->width) + "×" + std::to_string(mine->height) + ".");
        if (mine->profile != theirs->profile || mine->chromaFormat != theirs->chromaFormat)
            return doesNotFit("its video was encoded with another profile.");
    }
    auto tiled = samplesTile(source, found, setup.video.nalLengthSize());
    if (!tiled) return tiled.failure();
    if (!*tiled) return doesNotFit("a picture found in it does not divide into whole NAL units.");
    if (sound && found.sound.empty()) return doesNotFit("none of the recording's sound reads with its sound settings.");
    {
        const FoundVideo& key = found.video.front();
        std::vector<std::uint8_t> picture(key.size);
        if (auto read = source.read(key.offset, picture); !read) return read.failure();
        if (!keyFrameDecodes(codec, config, picture))
            return doesNotFit("its video settings do not decode the recording's pictures (another picture size?).");
    }
    std::uint64_t foundBytes = 0;
    for (const auto& v : found.video) foundBytes += v.size;
    for (const auto& s : found.sound) foundBytes += s.size;
    // Damage loses some bytes; a reference that fits leaves few that fit nothing.
    if (!sound && found.lostBytes > foundBytes / 100)
        return doesNotFit("it has no sound, and the recording holds more than its pictures.");
    if (found.lostBytes > foundBytes)
        return doesNotFit("most of the recording does not read with its settings.");

    std::vector<RebuiltTrack> tracks;
    tracks.push_back(videoTrack(*video, found, videoTiming.duration));
    tracks.back().mediaTimescale = videoHeader->timescale;
    if (sound) {
        if (setup.sound == FinderSetup::Sound::Aac) tracks.push_back(aacTrack(*sound, found, soundTiming.duration));
        else tracks.push_back(pcmTrack(*sound, found, setup.pcmFrameBytes, pcmSampleSize, soundTiming.duration));
        tracks.back().mediaTimescale = soundHeader->timescale;
    }

    summary.videoSamples = found.video.size();
    summary.videoSeconds = double(tracks[0].mediaDuration) / videoHeader->timescale;
    summary.lostBytes = found.lostBytes;
    if (summary.videoSeconds > 0 && foundBytes > 0)
        summary.lostSeconds = double(found.lostBytes) * summary.videoSeconds / double(foundBytes);
    SoundPlacement placement;
    if (sound) {
        summary.hasSound = true;
        summary.soundSamples = tracks[1].mediaDuration / std::max<std::uint32_t>(soundTiming.duration, 1);
        summary.soundSeconds = double(tracks[1].mediaDuration) / soundHeader->timescale;
        // Sound and video end together, within what a chunk of either holds
        // and what was lost: a rate that does not match shows here.
        double chunkSeconds = 0;
        for (const Track* t : {video, sound}) {
            const auto header = mediaHeaderOf(reference, *t);
            if (!header || !t->tables.times || t->chunks.offsets.empty() || header->timescale == 0) continue;
            const double seconds = double(summedDurations(*t->tables.times)) / header->timescale;
            chunkSeconds = std::max(chunkSeconds, 2.0 * seconds / double(t->chunks.offsets.size()));
        }
        const double frame = double(soundTiming.duration) / soundHeader->timescale;
        const double picture = double(videoTiming.duration) / videoHeader->timescale;
        const std::uint32_t soundScale = soundHeader->timescale;
        const bool pcm = setup.sound == FinderSetup::Sound::Pcm;
        placement = placeSound(referenceLeads(*video, videoHeader->timescale, *sound, soundScale),
                               recordingLeads(found, picture,
                                              [&](const FoundSound& s) {
                                                  const std::uint64_t samples = pcm ? s.size / setup.pcmFrameBytes : 1;
                                                  return double(samples * soundTiming.duration) / soundScale;
                                              }),
                               picture);
        // Where the recording stopped, its sound is ahead of its pictures by
        // the reference's lead; where it ended as it should, by nothing.
        const double ahead = placement.shift + summary.soundSeconds - summary.videoSeconds;
        const double slack = frame + chunkSeconds + summary.lostSeconds + picture;
        if (ahead < std::min(0.0, placement.lead) - slack || ahead > std::max(0.0, placement.lead) + slack)
            return doesNotFit("its sound and the recording's pictures do not keep time together (another sample rate?).");
    }

    // The header: the reference's, its tables and times made for these samples.
    const std::uint64_t movieScale = mvhd->timescale;
    std::uint64_t movieDuration = 0;
    std::vector<std::uint64_t> trackDurations;
    // Where the found sound begins elsewhere than where a recording's does,
    // the leads of the reference's edits are not this recording's: the
    // track that begins later is entered after an empty edit of the
    // difference, the sound from its first sample (there is no priming in
    // the middle of a recording).
    std::optional<std::int64_t> soundAfterVideo;
    if (placement.shift != 0 && sound) {
        const ReferenceEdits videoEdits = referenceEdits(*video), soundEdits = referenceEdits(*sound);
        // In the movie's time scale; counted in floating point, as the
        // reference's edits may hold any 64-bit durations.
        double after = placement.shift * double(movieScale);
        for (const auto& e : soundEdits.empty) after += double(e.duration);
        for (const auto& e : videoEdits.empty) after -= double(e.duration);
        after -= double(rescale(std::uint64_t(soundEdits.mediaTime), soundHeader->timescale, movieScale));
        // Edits longer than some thousand years are no lead to follow.
        if (std::abs(after) < 0x1p53) soundAfterVideo = std::llround(after);
    }
    for (auto& t : tracks) {
        const ReferenceEdits ref = referenceEdits(*t.track);
        std::vector<Edit> edits = ref.empty;
        if (soundAfterVideo) {
            const std::int64_t lead = t.track == video ? -*soundAfterVideo : *soundAfterVideo;
            edits.clear();
            if (lead > 0) edits.push_back({std::uint64_t(lead), -1});
        } else if (!t.hasEdits && ref.present && t.track != video) {
            // Sound enters where the reference's does (past AAC's priming).
            const std::uint64_t entered = std::min<std::uint64_t>(std::uint64_t(ref.mediaTime), t.mediaDuration);
            t.edits.push_back({t.mediaDuration - entered, std::int64_t(entered)});
            t.hasEdits = true;
        }
        // After an empty edit the media is entered all the same.
        if (!edits.empty() && t.edits.empty()) t.edits.push_back({t.mediaDuration, 0});
        for (auto e : t.edits) {
            e.duration = rescale(e.duration, t.mediaTimescale, movieScale);
            edits.push_back(e);
        }
        t.edits = std::move(edits);
        t.hasEdits = !t.edits.empty();
        std::uint64_t duration = 0;
        if (t.hasEdits) for (const auto& e : t.edits) duration += e.duration;
        else duration = rescale(t.mediaDuration, t.mediaTimescale, movieScale);
        trackDurations.push_back(duration);
        movieDuration = std::max(movieDuration, duration);
    }
    // The recording's own date, where it holds one.
    auto date = recordingDate(source, recording.topLevel);
    if (!date) return date.failure();
    const std::uint64_t recorded = *date ? (*date)->secondsSince1904 : 0;
    std::vector<OutBox> moov;
    std::size_t next = 0;
    for (const auto& child : reference.moov.children) {
        const FourCC type = child.header.type;
        if (type == FourCC("mvhd")) {
            auto payload = retimed(reference.payloadOf(child), TimedHeaderKind::Movie, movieDuration, recorded);
            if (!payload) return unreadableReference("its movie header is truncated");
            moov.push_back(OutBox::built(type, std::move(*payload)));
        } else if (type == FourCC("trak")) {
            for (std::size_t t = 0; t < tracks.size(); ++t) {
                if (tracks[t].track->trak != &child) continue;
                auto trak = rebuiltTrak(reference, tracks[t], trackDurations[t], recorded);
                if (!trak) return trak.failure();
                moov.push_back(std::move(*trak));
                ++next;
            }
        }
        // The reference's own metadata (its date, place, title) is not this
        // recording's: it is left out with every other movie-level box.
    }
    if (*date) {
        // As QuickTime user data: a text of its own size and language (undetermined).
        std::vector<std::uint8_t> text;
        ByteWriter w(text);
        w.u16(std::uint16_t((*date)->text.size()));
        w.u16(0x55C4);
        w.bytes(std::span(reinterpret_cast<const std::uint8_t*>((*date)->text.data()), (*date)->text.size()));
        std::vector<OutBox> udta;
        udta.push_back(OutBox::built(FourCC("\251day"), std::move(text)));
        moov.push_back(OutBox::built(FourCC("udta"), {}, std::move(udta)));
    }
    std::vector<std::uint8_t> bytes;
    OutBox::built(FourCC("moov"), {}, std::move(moov)).write(bytes);
    auto movie = readMovieWithHeader(source, std::move(bytes), recording.topLevel, recording.mediaData);
    if (!movie) return movie.failure();
    return RebuiltMovie{std::move(*movie), std::move(summary)};
}

}  // namespace tavrelin::media
