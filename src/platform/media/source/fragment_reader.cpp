#include "platform/media/source/fragment_reader.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "platform/media/boxes/box_kinds.h"
#include "platform/media/source/fragment_timing.h"
#include "platform/media/source/table_readers.h"
#include "platform/media/source/timed_headers.h"

namespace tavrelin::media {
namespace {

// Fragment boxes read per `moof`; each one holds a few per track.
constexpr std::size_t MaxBoxesPerFragment = 100'000;
// How often the cancel flag is looked at: a few milliseconds of fragments.
constexpr std::size_t FragmentsPerCancelCheck = 256;
// Decode times beyond this would overflow the sums made with them.
constexpr std::uint64_t MaxDecodeTime = 1ull << 62;

// Sample flags: sample_is_non_sync_sample, and sample_depends_on = 1 (depends
// on other samples). Either one means the sample is not a sync sample; FFmpeg
// reads them the same way.
constexpr std::uint32_t NotSyncFlags = 0x01010000;

struct TrackState {
    std::uint32_t id = 0;
    SampleDefaults defaults;  // from `trex`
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

// A table of runs (`stts`, `ctts`) walked one sample at a time; a run of no
// samples is passed over, and a missing table or one that ends has no next.
template <class Table>
class RunWalker {
public:
    explicit RunWalker(const std::optional<Table>& table) : table_(table ? &*table : nullptr) {}
    bool present() const { return table_ != nullptr; }
    bool next() {
        while (left_ == 0) {
            if (!table_ || run_ >= table_->count()) return false;
            value_ = (*table_)[run_++];
            left_ = value_.sampleCount;
        }
        --left_;
        return true;
    }
    const auto& value() const { return value_; }

private:
    const Table* table_;
    std::uint32_t run_ = 0;
    std::uint32_t left_ = 0;
    decltype(std::declval<Table>()[0]) value_{};
};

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
        for (const auto& child : mvex->children) {
            if (child.header.type != FourCC("trex")) continue;
            auto trex = readTrackExtends(movie.payloadOf(child));
            if (!trex) return trex.failure();
            for (auto& state : states)
                if (state.id == trex->trackId) state.defaults = trex->defaults;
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
    // them. Their tables were read, and the chunk table with them, with the
    // track: sizes and chunks agree, and the runs of `stsc` are in order.
    Result<void> seedFromOwnTables(std::size_t t) {
        Track& track = movie_.tracks[t];
        const SampleTables& tables = track.tables;
        const std::string name = "track " + std::to_string(t + 1);
        if (track.stbl->child(FourCC("stz2")))
            return unreadable("the compact sample sizes of " + name + " cannot be joined with its fragments");
        const std::uint32_t count = tables.sizes->count();
        if (count > MaxFragmentSampleCount - sampleCount_)
            return unreadable("the movie's fragments hold more samples than a movie index may hold");

        RunWalker<TimeToSampleTable> durations(tables.times);
        RunWalker<CompositionOffsetTable> offsets(tables.compositionOffsets);
        const bool allSync = !tables.syncSamples;
        std::uint32_t syncRead = 0;
        auto nextSyncSample = [&]() -> std::uint32_t {
            return !allSync && syncRead < tables.syncSamples->count() ? (*tables.syncSamples)[syncRead++] : 0;
        };
        std::uint32_t nextSync = nextSyncSample();

        const SampleToChunkTable& runs = *tables.sampleToChunk;
        const std::uint64_t chunkCount = track.chunks.offsets.size();
        std::uint32_t sample = 0;
        auto& built = *track.fragmentSamples;
        for (std::uint32_t r = 0; r < runs.count(); ++r) {
            const SampleToChunkRun run = runs[r];
            const std::uint64_t nextFirst = r + 1 < runs.count() ? runs[r + 1].firstChunk : chunkCount + 1;
            for (std::uint64_t chunk = run.firstChunk; chunk < nextFirst; ++chunk) {
                for (std::uint32_t i = 0; i < run.samplesPerChunk; ++i) {
                    if (sample >= count || !durations.next())
                        return unreadable("the tables of " + name + " do not agree on its samples");
                    BuiltSampleTable::Sample s;
                    s.duration = durations.value().duration;
                    s.size = std::uint32_t(tables.sizes->size(sample));
                    ++sample;
                    // FFmpeg reads both versions of ctts as signed.
                    if (offsets.present())
                        s.compositionOffset =
                            offsets.next() ? std::int32_t(std::uint32_t(offsets.value().offset)) : 0;
                    s.sync = allSync || nextSync == sample;
                    if (!allSync && nextSync == sample) nextSync = nextSyncSample();
                    built.add(s);
                }
                built.endChunk(run.descriptionIndex);
            }
        }
        if (sample != count) return unreadable("the tables of " + name + " do not agree on its samples");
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
        auto tfhdBytes = readLeaf(source_, *tfhdBox);
        if (!tfhdBytes) return tfhdBytes.failure();
        auto tfhd = readTrackFragmentHeader(*tfhdBytes);
        if (!tfhd) return tfhd.failure();
        std::size_t t = 0;
        while (t < states_.size() && states_[t].id != tfhd->trackId) ++t;
        if (t == states_.size())
            return unreadable("a movie fragment refers to track ID " + std::to_string(tfhd->trackId) +
                              ", which the movie does not have");
        const SampleDefaults d = tfhd->over(states_[t].defaults);
        const std::uint64_t base = tfhd->baseDataOffset.value_or(tfhd->baseIsMoof || firstTraf ? moof.offset : dataEnd);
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
        auto decodeTime = readDecodeTime(*tfdt);
        if (!decodeTime) return decodeTime.failure();
        const std::uint64_t time = *decodeTime;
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

    Result<void> readRun(const Box& trunBox, std::size_t t, const SampleDefaults& d, std::uint64_t base,
                         std::uint64_t& dataEnd) {
        auto trunBytes = readLeaf(source_, trunBox);
        if (!trunBytes) return trunBytes.failure();
        auto trun = readTrackRun(*trunBytes);
        if (!trun) return trun.failure();
        const std::uint32_t count = trun->count();
        if (count > MaxFragmentSampleCount - sampleCount_)
            return unreadable("the movie's fragments hold more samples than a movie index may hold");
        if (count == 0) return {};
        if (chunkBudget_ == 0) return unreadable("the movie's fragments hold more runs than a movie index may hold");

        std::uint64_t start = dataEnd;
        if (trun->dataOffset()) {
            const std::int64_t dataOffset = *trun->dataOffset();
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
        const std::uint32_t firstFlags = trun->firstSampleFlags().value_or(d.flags);
        for (std::uint32_t i = 0; i < count; ++i) {
            const RunSample fields = (*trun)[i];
            BuiltSampleTable::Sample sample;
            sample.duration = fields.duration.value_or(d.duration);
            sample.size = fields.size.value_or(d.size);
            // Per-sample flags win over the first-sample flags, as FFmpeg reads them.
            const std::uint32_t sampleFlags = fields.flags.value_or(i == 0 ? firstFlags : d.flags);
            sample.compositionOffset = fields.compositionOffset.value_or(0);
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
