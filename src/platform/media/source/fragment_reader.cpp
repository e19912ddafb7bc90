#include "platform/media/source/fragment_reader.h"

#include <array>
#include <algorithm>
#include <bit>
#include <optional>
#include <string>

#include "platform/media/boxes/box_kinds.h"
#include "platform/media/boxes/byte_cursor.h"
#include "platform/media/source/fragment_timing.h"
#include "platform/media/source/timed_headers.h"

namespace tavrelin::media {
namespace {

// Fragment boxes read per `moof`; each one holds a few per track.
constexpr std::size_t MaxBoxesPerFragment = 100'000;
// How often the cancel flag is looked at: a few milliseconds of fragments.
constexpr std::size_t FragmentsPerCancelCheck = 256;
// Decode times beyond this would overflow the sums made with them.
constexpr std::uint64_t MaxDecodeTime = 1ull << 62;

// tfhd flags
constexpr std::uint32_t BaseDataOffsetPresent = 0x000001;
constexpr std::uint32_t DescriptionIndexPresent = 0x000002;
constexpr std::uint32_t DefaultDurationPresent = 0x000008;
constexpr std::uint32_t DefaultSizePresent = 0x000010;
constexpr std::uint32_t DefaultFlagsPresent = 0x000020;
constexpr std::uint32_t DefaultBaseIsMoof = 0x020000;
// trun flags
constexpr std::uint32_t DataOffsetPresent = 0x000001;
constexpr std::uint32_t FirstSampleFlagsPresent = 0x000004;
constexpr std::uint32_t DurationPresent = 0x000100;
constexpr std::uint32_t SizePresent = 0x000200;
constexpr std::uint32_t FlagsPresent = 0x000400;
constexpr std::uint32_t CompositionOffsetPresent = 0x000800;
// Sample flags: sample_is_non_sync_sample, and sample_depends_on = 1 (depends
// on other samples). Either one means the sample is not a sync sample; FFmpeg
// reads them the same way.
constexpr std::uint32_t NotSyncFlags = 0x01010000;


struct Defaults {
    std::uint32_t description = 0;
    std::uint32_t duration = 0;
    std::uint32_t size = 0;
    std::uint32_t flags = 0;
};

struct TrackState {
    std::uint32_t id = 0;
    Defaults defaults;  // from `trex`
    std::uint32_t timescale = 0;  // the media's, from `mdhd`
    std::uint32_t longestDuration = 0;  // of the samples read so far
    bool hasSamples = false;
};

// A box of a track fragment read into memory, as large as its row of the
// box kinds allows.
Result<std::vector<std::uint8_t>> readLeaf(const ByteSource& source, const Box& box) {
    const BoxKind* kind = boxKind(box.header.type, FourCC("traf"));
    if (kind && kind->maxPayload > 0 && box.header.payloadSize() > kind->maxPayload)
        return unreadable("a '" + box.header.type.printable() + "' box of a movie fragment is too large");
    return readPayload(source, box.header);
}

std::uint32_t trackId(const Movie& movie, const Track& track) {
    const Box* tkhd = track.trak->child(FourCC("tkhd"));
    if (!tkhd) return 0;
    const auto header = readTimedHeader(movie.payloadOf(*tkhd), TimedHeaderKind::Track);
    return header ? header->trackId : 0;
}

Result<std::vector<TrackState>> trackStates(const Movie& movie) {
    std::vector<TrackState> states(movie.tracks.size());
    for (std::size_t t = 0; t < movie.tracks.size(); ++t) {
        states[t].id = trackId(movie, movie.tracks[t]);
        if (states[t].id == 0) return unreadable("the header of track " + std::to_string(t + 1) + " is damaged");
        const auto media = mediaHeaderOf(movie, movie.tracks[t]);
        if (!media || media->timescale == 0)
            return unreadable("the media of track " + std::to_string(t + 1) + " has no time scale");
        states[t].timescale = media->timescale;
        for (std::size_t u = 0; u < t; ++u)
            if (states[u].id == states[t].id) return unreadable("two tracks have the same track ID");
    }
    if (const Box* mvex = movie.moov.child(FourCC("mvex"))) {
        for (const auto& trex : mvex->children) {
            if (trex.header.type != FourCC("trex")) continue;
            ByteCursor c(movie.payloadOf(trex));
            c.skip(4);
            const std::uint32_t id = c.u32();
            Defaults d{c.u32(), c.u32(), c.u32(), c.u32()};
            if (c.failed()) return unreadable("a 'trex' box is truncated");
            for (auto& state : states)
                if (state.id == id) state.defaults = d;
        }
    }
    return states;
}

class FragmentReader {
public:
    FragmentReader(const ByteSource& source, Movie& movie, std::vector<TrackState> states,
                   std::uint64_t& chunkBudget, const std::atomic<bool>* cancelled)
        : source_(source),
          movie_(movie),
          states_(std::move(states)),
          chunkBudget_(chunkBudget),
          cancelled_(cancelled) {}

    Result<void> readAll() {
        for (std::size_t t = 0; t < movie_.tracks.size(); ++t) {
            auto& track = movie_.tracks[t];
            track.fragmentSamples = std::make_shared<BuiltSampleTable>();
            if (!track.chunks.offsets.empty())
                if (auto seeded = seedFromOwnTables(t); !seeded) return seeded;
        }
        CancelCheck cancel(cancelled_, FragmentsPerCancelCheck);
        std::optional<double> lastWhole;  // how long the last fragment read lasts
        for (std::size_t f = 0; f < movie_.fragments.size(); ++f) {
            if (cancel.requested()) return cancelled();
            // A recording cut off while its last fragment was written: that
            // fragment is measured before any of it is taken, and left out
            // whole when some of its samples are missing.
            if (f + 1 == movie_.fragments.size()) {
                if (auto complete = lastFragmentComplete(movie_.fragments[f]); !complete)
                    return complete.failure();
                else if (!*complete)
                    continue;
            }
            const auto before = trackEnds();
            if (auto read = readFragment(movie_.fragments[f]); !read) return read;
            lastWhole = longestSince(before);
        }
        // Cut where nothing of the lost fragment can be read (inside its
        // header, or before it began): it is taken to last as long as the
        // one before it.
        if (movie_.interruption && !movie_.interruption->lostSeconds && lastWhole && *lastWhole > 0)
            movie_.interruption->lostSeconds = lastWhole;
        return {};
    }

private:
    // What the measuring pass over the last fragment finds: whether all its
    // samples are in the file, and how long each track's part of it lasts.
    struct Measure {
        bool complete = true;
        std::vector<std::uint64_t> durations;
    };

    // How long each track's samples so far last, in its media's time scale.
    std::vector<std::uint64_t> trackEnds() const {
        std::vector<std::uint64_t> ends;
        for (const auto& track : movie_.tracks) ends.push_back(track.fragmentSamples->mediaDuration());
        return ends;
    }
    // The longest any track grew since `before`, in seconds.
    std::optional<double> longestSince(const std::vector<std::uint64_t>& before) const {
        std::optional<double> longest;
        const auto after = trackEnds();
        for (std::size_t t = 0; t < after.size(); ++t)
            if (after[t] > before[t])
                longest = std::max(longest.value_or(0.0), double(after[t] - before[t]) / states_[t].timescale);
        return longest;
    }

    Result<bool> lastFragmentComplete(const BoxHeader& moof) {
        Measure measure;
        measure.durations.assign(states_.size(), 0);
        measure_ = &measure;
        auto read = readFragment(moof);
        measure_ = nullptr;
        if (!read) return read.failure();
        if (measure.complete) return true;
        std::optional<double> lost;
        for (std::size_t t = 0; t < states_.size(); ++t)
            if (measure.durations[t] > 0)
                lost = std::max(lost.value_or(0.0), double(measure.durations[t]) / states_[t].timescale);
        movie_.interruption = Interruption{lost};
        return false;
    }

    // The samples that the moov describes itself (`-movflags frag_keyframe`
    // puts the first fragment's there) come first; the fragments follow
    // them. Chunk offsets and sizes were read with the tables already.
    Result<void> seedFromOwnTables(std::size_t t) {
        Track& track = movie_.tracks[t];
        const std::string name = "track " + std::to_string(t + 1);
        auto table = [&](FourCC type) -> std::span<const std::uint8_t> {
            const Box* box = track.stbl->child(type);
            return box ? movie_.payloadOf(*box) : std::span<const std::uint8_t>{};
        };
        if (track.stbl->child(FourCC("stz2")))
            return unreadable("the compact sample sizes of " + name + " cannot be joined with its fragments");
        ByteCursor sizes(table(FourCC("stsz")));
        sizes.skip(4);
        const std::uint32_t constantSize = sizes.u32();
        const std::uint32_t count = sizes.u32();
        if (sizes.failed()) return unreadable("the 'stsz' box of " + name + " is truncated");
        if (count > MaxFragmentSampleCount - sampleCount_)
            return unreadable("the movie's fragments hold more samples than a movie index may hold");

        // Tables of (count, value) runs, read one sample at a time.
        struct Runs {
            ByteCursor cursor;
            std::uint32_t left = 0;
            std::uint32_t entries = 0;
            std::uint32_t value = 0;
            bool next() {
                while (left == 0) {
                    if (entries == 0) return false;
                    --entries;
                    left = cursor.u32();
                    value = cursor.u32();
                    if (cursor.failed()) return false;
                }
                --left;
                return true;
            }
        };
        auto runsOf = [&](FourCC type) {
            Runs runs{ByteCursor(table(type))};
            runs.cursor.skip(4);
            runs.entries = runs.cursor.u32();
            return runs;
        };
        Runs durations = runsOf(FourCC("stts"));
        Runs offsets = runsOf(FourCC("ctts"));
        const bool hasOffsets = track.stbl->child(FourCC("ctts")) != nullptr;
        ByteCursor sync(table(FourCC("stss")));
        sync.skip(4);
        std::uint32_t syncLeft = sync.u32();
        const bool allSync = track.stbl->child(FourCC("stss")) == nullptr;
        std::uint32_t nextSync = syncLeft > 0 ? (--syncLeft, sync.u32()) : 0;

        ByteCursor stsc(table(FourCC("stsc")));
        stsc.skip(4);
        const std::uint32_t runCount = stsc.u32();
        const std::size_t chunkCount = track.chunks.offsets.size();
        std::uint32_t sample = 0;
        auto& built = *track.fragmentSamples;
        for (std::uint32_t r = 0; r < runCount; ++r) {
            const std::uint32_t first = stsc.u32();
            const std::uint32_t perChunk = stsc.u32();
            const std::uint32_t description = stsc.u32();
            ByteCursor peek(table(FourCC("stsc")).subspan(std::min<std::size_t>(8 + 12 * std::size_t(r + 1), table(FourCC("stsc")).size())));
            const std::uint64_t nextFirst = r + 1 < runCount ? peek.u32() : chunkCount + 1;
            if (stsc.failed()) return unreadable("the 'stsc' box of " + name + " is truncated");
            for (std::uint64_t chunk = first; chunk < nextFirst; ++chunk) {
                for (std::uint32_t i = 0; i < perChunk; ++i) {
                    if (sample >= count || !durations.next())
                        return unreadable("the tables of " + name + " do not agree on its samples");
                    ++sample;
                    BuiltSampleTable::Sample s;
                    s.duration = durations.value;
                    s.size = constantSize ? constantSize : sizes.u32();
                    // FFmpeg reads both versions of ctts as signed.
                    if (hasOffsets) s.compositionOffset = offsets.next() ? std::int32_t(offsets.value) : 0;
                    s.sync = allSync || nextSync == sample;
                    if (!allSync && nextSync == sample) nextSync = syncLeft > 0 ? (--syncLeft, sync.u32()) : 0;
                    built.add(s);
                }
                built.endChunk(description);
            }
        }
        if (sample != count || sizes.failed() || (!allSync && sync.failed()))
            return unreadable("the tables of " + name + " do not agree on its samples");
        sampleCount_ += count;
        states_[t].hasSamples = count > 0;
        return {};
    }

    Result<void> readFragment(const BoxHeader& moof) {
        std::size_t budget = MaxBoxesPerFragment;
        auto children = readBoxList(source_, moof.payloadOffset(), moof.end(), 1, budget);
        if (!children) return unreadable("in a movie fragment, " + children.failure().reason);
        // Where the data of the previous track fragment ended: the implicit
        // base of the next one.
        std::uint64_t dataEnd = moof.offset;
        bool firstTraf = true;
        for (const auto& traf : *children) {
            // A box of a track fragment right in the moof is one that a
            // damaged size let out of its traf; readers would each attach
            // it to a different track, or to none.
            if (belongsIn(traf.header.type, FourCC("traf"))) return unreadable("a movie fragment is damaged");
            if (traf.header.type != FourCC("traf")) continue;
            if (auto read = readTrackFragment(moof, traf, firstTraf, dataEnd); !read) return read;
            firstTraf = false;
        }
        return {};
    }

    Result<void> readTrackFragment(const BoxHeader& moof, const Box& traf, bool firstTraf, std::uint64_t& dataEnd) {
        const Box* tfhdBox = traf.child(FourCC("tfhd"));
        if (!tfhdBox) return unreadable("a track fragment has no header");
        // A second header, or a traf inside: a traf that swallowed the next
        // one through a damaged size.
        for (const auto& child : traf.children)
            if ((child.header.type == FourCC("tfhd") && &child != tfhdBox) || child.header.type == FourCC("traf"))
                return unreadable("a track fragment is damaged");
        auto tfhd = readLeaf(source_, *tfhdBox);
        if (!tfhd) return tfhd.failure();
        ByteCursor h(*tfhd);
        const std::uint32_t flags = h.u32() & 0xFFFFFF;
        const std::uint32_t id = h.u32();
        std::uint64_t base = 0;
        if (flags & BaseDataOffsetPresent) base = h.u64();
        std::size_t t = 0;
        while (t < states_.size() && states_[t].id != id) ++t;
        if (h.failed()) return unreadable("a track fragment header is truncated");
        if (t == states_.size())
            return unreadable("a movie fragment refers to track ID " + std::to_string(id) +
                              ", which the movie does not have");
        Defaults d = states_[t].defaults;
        if (flags & DescriptionIndexPresent) d.description = h.u32();
        if (flags & DefaultDurationPresent) d.duration = h.u32();
        if (flags & DefaultSizePresent) d.size = h.u32();
        if (flags & DefaultFlagsPresent) d.flags = h.u32();
        if (h.failed()) return unreadable("a track fragment header is truncated");
        if (!(flags & BaseDataOffsetPresent)) base = (flags & DefaultBaseIsMoof) || firstTraf ? moof.offset : dataEnd;
        dataEnd = base;

        Track& track = movie_.tracks[t];
        if (d.description == 0 || d.description > track.entries.size())
            return unreadable("a movie fragment names a sample description that track " + std::to_string(t + 1) +
                              " does not have");

        if (const Box* tfdtBox = traf.child(FourCC("tfdt")); tfdtBox && !measure_)
            if (auto timed = applyDecodeTime(*tfdtBox, t); !timed) return timed;

        // A run with a data offset lies that far from the base; one without
        // follows the previous run of this traf (the first one: the base).
        // Runs of several tracks may take turns in the mdat, each traf's
        // runs pointing past the others'.
        for (const auto& child : traf.children) {
            if (child.header.type != FourCC("trun")) continue;
            if (auto run = readRun(child, t, d, base, dataEnd); !run) return run;
        }
        return {};
    }

    // A track fragment's `tfdt` places its samples: before the first sample
    // it becomes the track's start; later on, a gap lengthens the last
    // sample before it and an overlap shortens the samples before it.
    Result<void> applyDecodeTime(const Box& tfdtBox, std::size_t t) {
        auto tfdt = readLeaf(source_, tfdtBox);
        if (!tfdt) return tfdt.failure();
        ByteCursor c(*tfdt);
        const std::uint8_t version = c.u8();
        c.skip(3);
        const std::uint64_t time = version == 1 ? c.u64() : c.u32();
        if (c.failed()) return unreadable("a 'tfdt' box is truncated");
        if (time > MaxDecodeTime) return unreadable("a movie fragment starts at a time out of range");
        Track& track = movie_.tracks[t];
        auto& table = *track.fragmentSamples;
        const std::uint64_t next = track.firstDecodeTime + table.mediaDuration();
        const auto previousEnd = states_[t].hasSamples ? std::optional(next) : std::nullopt;
        if (auto why = implausibleDecodeTime(time, previousEnd, states_[t].timescale, t + 1)) return unreadable(*why);
        if (!states_[t].hasSamples) {
            track.firstDecodeTime = time;
            return {};
        }
        if (time > next && !table.lengthenLastSample(time - next))
            return unreadable("the fragments of track " + std::to_string(t + 1) + " leave too long a gap");
        // A fragment that starts before the previous one ends keeps its
        // time, as readers that honour `tfdt` show it: the samples before it
        // make room by ending sooner.
        if (time < next && !table.shortenLastSamples(next - time))
            return unreadable("a fragment of track " + std::to_string(t + 1) +
                              " starts earlier than the samples before it can make room for");
        return {};
    }

    Result<void> readRun(const Box& trunBox, std::size_t t, const Defaults& d, std::uint64_t base,
                         std::uint64_t& dataEnd) {
        auto trun = readLeaf(source_, trunBox);
        if (!trun) return trun.failure();
        ByteCursor c(*trun);
        const std::uint8_t version = c.u8();
        const std::uint32_t flags = c.u24();
        const std::uint32_t count = c.u32();
        std::int64_t dataOffset = 0;
        if (flags & DataOffsetPresent) dataOffset = std::int32_t(c.u32());
        std::uint32_t firstFlags = d.flags;
        if (flags & FirstSampleFlagsPresent) firstFlags = c.u32();
        if (c.failed()) return unreadable("a 'trun' box is truncated");
        const std::uint64_t fieldBytes =
            4 * std::uint64_t(std::popcount(flags & (DurationPresent | SizePresent | FlagsPresent |
                                                     CompositionOffsetPresent)));
        if (std::uint64_t(count) * fieldBytes > c.remaining())
            return unreadable("a 'trun' box declares more samples than it holds");
        // Fields the flags do not announce, or fewer than they do: the flags
        // or the size are damaged, and every sample boundary read from them
        // would be wrong.
        if (std::uint64_t(count) * fieldBytes != c.remaining())
            return unreadable("a 'trun' box's size does not match its samples");
        if (count > MaxFragmentSampleCount - sampleCount_)
            return unreadable("the movie's fragments hold more samples than a movie index may hold");
        if (count == 0) return {};
        if (chunkBudget_ == 0) return unreadable("the movie's fragments hold more runs than a movie index may hold");

        std::uint64_t start = dataEnd;
        if (flags & DataOffsetPresent) {
            start = base;
            if (dataOffset < 0 && std::uint64_t(-dataOffset) > start)
                return unreadable("a track run begins before the start of the file");
            // A 64-bit base data offset near 2^64 would wrap around to a
            // place inside the file.
            if (dataOffset > 0 && start > UINT64_MAX - std::uint64_t(dataOffset))
                return unreadable("a track run begins past any file");
            start = dataOffset < 0 ? start - std::uint64_t(-dataOffset) : start + std::uint64_t(dataOffset);
        }

        Track& track = movie_.tracks[t];
        auto& table = *track.fragmentSamples;
        std::uint64_t bytes = 0, duration = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            BuiltSampleTable::Sample sample;
            sample.duration = (flags & DurationPresent) ? c.u32() : d.duration;
            sample.size = (flags & SizePresent) ? c.u32() : d.size;
            // Per-sample flags win over the first-sample flags, as FFmpeg reads them.
            std::uint32_t sampleFlags = i == 0 ? firstFlags : d.flags;
            if (flags & FlagsPresent) sampleFlags = c.u32();
            if (flags & CompositionOffsetPresent) {
                const std::uint32_t raw = c.u32();
                sample.compositionOffset = version == 0 ? std::int64_t(raw) : std::int64_t(std::int32_t(raw));
            }
            states_[t].longestDuration = std::max(states_[t].longestDuration, sample.duration);
            if (implausibleCompositionOffset(sample.compositionOffset, states_[t].longestDuration,
                                             states_[t].timescale))
                return unreadable("a composition offset of track " + std::to_string(t + 1) +
                                  " lies far beyond its frame durations");
            sample.sync = (sampleFlags & NotSyncFlags) == 0;
            bytes += sample.size;
            duration += sample.duration;
            if (!measure_) table.add(sample);
        }
        const bool inFile = start <= source_.size() && bytes <= source_.size() - start;
        if (measure_) {
            measure_->durations[t] += duration;
            measure_->complete = measure_->complete && inFile;
            dataEnd = inFile ? start + bytes : source_.size();
            return {};
        }
        // Only the last fragment may be cut off; a run of an earlier one
        // past the end has a damaged place.
        if (!inFile) return unreadable("a track run of a movie fragment lies past the end of the file");
        if (table.hasUnwritableOffsets())
            return unreadable("a composition offset of track " + std::to_string(t + 1) + " is out of range");
        table.endChunk(d.description);
        sampleCount_ += count;
        states_[t].hasSamples = true;
        --chunkBudget_;
        track.chunks.offsets.push_back(start);
        track.chunks.sizes.push_back(bytes);
        dataEnd = start + bytes;
        return {};
    }

    const ByteSource& source_;
    Movie& movie_;
    std::vector<TrackState> states_;
    std::uint64_t& chunkBudget_;
    const std::atomic<bool>* cancelled_;
    std::uint64_t sampleCount_ = 0;
    Measure* measure_ = nullptr;  // set while the last fragment is measured
};

}  // namespace

Result<void> readFragments(const ByteSource& source, Movie& movie, std::uint64_t& chunkBudget,
                           const std::atomic<bool>* cancelled) {
    auto states = trackStates(movie);
    if (!states) return states.failure();
    FragmentReader reader(source, movie, std::move(*states), chunkBudget, cancelled);
    return reader.readAll();
}

}  // namespace tavrelin::media
