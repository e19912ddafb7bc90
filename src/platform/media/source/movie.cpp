#include "platform/media/source/movie.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/media/boxes/box_kinds.h"
#include "platform/media/boxes/box_list.h"
#include "platform/media/boxes/byte_cursor.h"
#include "platform/media/source/fragment_reader.h"

namespace tavrelin::media {
namespace {

std::string trackName(std::size_t index) { return "track " + std::to_string(index); }

Result<std::vector<SampleEntry>> readSampleEntries(std::span<const std::uint8_t> stsd, std::size_t track) {
    ByteCursor c(stsd);
    c.skip(4);
    const std::uint32_t count = c.u32();
    if (c.failed()) return unreadable("the sample description of " + trackName(track) + " is truncated");
    if (count == 0) return unreadable("the sample description of " + trackName(track) + " is empty");
    if (std::uint64_t(count) * 8 > c.remaining())
        return unreadable("the sample description of " + trackName(track) + " declares more entries than it holds");
    std::vector<SampleEntry> entries;
    entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t start = c.position();
        ByteCursor head(stsd.subspan(start));
        std::uint64_t size = head.u32();
        const FourCC type(head.u32());
        // A 64-bit size is not allowed here: no sample description nears 4 GiB.
        if (head.failed() || size < 8 || size > c.remaining())
            return unreadable("a sample description of " + trackName(track) + " is truncated");
        if (size < SampleEntryHeaderSize) return unreadable("a sample description of " + trackName(track) + " is truncated");
        entries.push_back({type, c.bytes(size)});
    }
    return entries;
}

// The tables of a track that are read whole (every entry counted against
// its box), each through its typed reader: those copied as they are still
// have to hold the entries they declare, since a reader trusting the count
// would read past the box. A second box of a kind is checked too, and only
// the first is kept.
Result<void> readCountedTables(const Movie& movie, const Box& parent, SampleTables& tables, std::size_t index) {
    const std::string of = "of " + trackName(index);
    for (const auto& child : parent.children) {
        const auto payload = movie.payloadOf(child);
        const FourCC type = child.header.type;
        Result<void> read;
        auto keep = [&](auto result, auto& into) {
            if (!result) read = result.failure();
            else if (!into) into = *result;
        };
        if (type == FourCC("stts")) keep(readTimeToSample(payload, of), tables.times);
        else if (type == FourCC("ctts")) keep(readCompositionOffsets(payload, of), tables.compositionOffsets);
        else if (type == FourCC("stss")) keep(readSampleNumbers(payload, "stss", of), tables.syncSamples);
        else if (type == FourCC("stps")) {
            if (auto partial = readSampleNumbers(payload, "stps", of); !partial) read = partial.failure();
        } else if (type == FourCC("elst")) keep(readEdits(payload, of), tables.edits);
        if (!read) return read;
    }
    return {};
}

// The sample sizes and chunk offsets, whose headers are read at any scope.
Result<void> readSizesAndOffsets(const Movie& movie, const Box& stbl, SampleTables& tables) {
    const Box* stsz = stbl.child(FourCC("stsz"));
    const Box* stz2 = stbl.child(FourCC("stz2"));
    const Box* stco = stbl.child(FourCC("stco"));
    const Box* co64 = stbl.child(FourCC("co64"));
    if (stsz || stz2) {
        auto sizes = readSampleSizes(movie.payloadOf(stsz ? *stsz : *stz2), !stsz);
        if (!sizes) return sizes.failure();
        tables.sizes = *sizes;
    }
    if (stco || co64) {
        auto offsets = readChunkOffsets(movie.payloadOf(stco ? *stco : *co64), !stco);
        if (!offsets) return offsets.failure();
        tables.chunkOffsets = *offsets;
    }
    return {};
}

// A sample table holds at most one box of each group of the box kinds
// (`oneOf`), groups checked in the table's order.
Result<void> checkSingleTables(const Box& stbl, std::size_t index) {
    for (const auto& group : boxKinds()) {
        if (group.oneOf != group.type) continue;
        std::size_t found = 0;
        for (const auto& child : stbl.children) {
            const BoxKind* kind = boxKind(child.header.type, FourCC("stbl"));
            if (kind && kind->oneOf == group.type) ++found;
        }
        if (found <= 1) continue;
        std::string names;
        for (const auto& member : boxKinds())
            if (member.oneOf == group.type) names += (names.empty() ? "'" : " or '") + member.type.printable() + "'";
        return unreadable("the sample table of " + trackName(index) + " holds more than one " + names + " box");
    }
    return {};
}

// Each sample description names the data reference that holds its samples;
// one naming an entry the track does not have leaves readers without a
// source for the samples.
Result<void> checkDataReferences(const Movie& movie, const Track& track) {
    const Box* dinf = track.minf->child(FourCC("dinf"));
    const Box* dref = dinf ? dinf->child(FourCC("dref")) : nullptr;
    if (!dref) return {};
    ByteCursor c(movie.payloadOf(*dref));
    c.skip(4);
    const std::uint32_t count = c.u32();
    if (c.failed()) return unreadable("the data references of " + trackName(track.index) + " are truncated");
    for (const auto& entry : track.entries) {
        const std::uint32_t index = dataReferenceIndex(entry.bytes);
        if (index == 0 || index > count)
            return unreadable("a sample description of " + trackName(track.index) +
                              " refers to a data reference the track does not have");
    }
    return {};
}

// A video entry without the configuration box its type cannot be decoded
// without is damaged.
Result<void> checkDecoderConfigurations(const Track& track) {
    if (track.handlerType != FourCC("vide")) return {};
    for (const auto& entry : track.entries) {
        const FourCC required = requiredConfiguration(entry.type);
        if (required != FourCC() && !containsBox(visualEntryChildren(entry.bytes), required))
            return unreadable("the '" + entry.type.printable() + "' sample description of " +
                              trackName(track.index) + " has no '" + required.printable() + "' box");
    }
    return {};
}

Result<Track> readTrack(const Movie& movie, const Box& trak, std::size_t index, ReadScope scope,
                        std::uint64_t& chunkBudget) {
    Track track;
    track.index = index;
    track.trak = &trak;
    track.mdia = trak.child(FourCC("mdia"));
    track.minf = track.mdia ? track.mdia->child(FourCC("minf")) : nullptr;
    track.stbl = track.minf ? track.minf->child(FourCC("stbl")) : nullptr;
    const Box* hdlr = track.mdia ? track.mdia->child(FourCC("hdlr")) : nullptr;
    if (!track.stbl || !hdlr) return unreadable(trackName(index) + " has no sample table");

    ByteCursor h(movie.payloadOf(*hdlr));
    h.skip(8);
    track.handlerType = FourCC(h.u32());
    if (h.failed()) return unreadable("the handler of " + trackName(index) + " is truncated");

    if (auto counted = readCountedTables(movie, *track.stbl, track.tables, index); !counted) return counted.failure();
    if (const Box* edts = trak.child(FourCC("edts")))
        if (auto counted = readCountedTables(movie, *edts, track.tables, index); !counted) return counted.failure();

    if (auto single = checkSingleTables(*track.stbl, index); !single) return single.failure();
    const Box* stsd = track.stbl->child(FourCC("stsd"));
    if (!stsd) return unreadable(trackName(index) + " has no sample description");
    auto entries = readSampleEntries(movie.payloadOf(*stsd), index);
    if (!entries) return entries.failure();
    track.entries = std::move(*entries);
    if (auto refs = checkDataReferences(movie, track); !refs) return refs.failure();
    if (auto configured = checkDecoderConfigurations(track); !configured) return configured.failure();
    if (auto tables = readSizesAndOffsets(movie, *track.stbl, track.tables); !tables)
        return unreadable("in " + trackName(index) + ", " + tables.failure().reason);

    if (scope == ReadScope::Descriptions) return track;

    const Box* stsc = track.stbl->child(FourCC("stsc"));
    if (!track.tables.sizes || !stsc || !track.tables.chunkOffsets) {
        // A fragmented movie describes its samples in the fragments; its
        // own tables are empty and may as well be missing.
        if (movie.fragmented()) return track;
        return unreadable("the sample table of " + trackName(index) + " is incomplete");
    }
    const ChunkOffsetList& offsets = *track.tables.chunkOffsets;
    if (offsets.count() > chunkBudget)
        return unreadable("in " + trackName(index) + ", the '" + std::string(offsets.wide() ? "co64" : "stco") +
                          "' box lists more chunks than a movie index may hold");
    auto runs = readSampleToChunk(movie.payloadOf(*stsc), offsets.count(), track.entries.size());
    if (!runs) return unreadable("in " + trackName(index) + ", " + runs.failure().reason);
    track.tables.sampleToChunk = *runs;
    auto chunks = readChunkTable(*track.tables.sizes, *runs, offsets);
    if (!chunks) return unreadable("in " + trackName(index) + ", " + chunks.failure().reason);
    track.chunks = std::move(*chunks);
    chunkBudget -= track.chunks.offsets.size();
    return track;
}

// A file whose first bytes fail to read as a box of a type that may open
// a movie file (box kinds) is most likely not a movie at all, and saying so
// reads better than naming the "box" its text happens to spell.
bool opensFile(FourCC type) {
    const BoxKind* kind = boxKind(type, TopLevel);
    return kind && kind->opensFile;
}

Failure notAMovie() { return unreadable("it does not begin with a QuickTime box", Refusal::Unreadable); }

Result<bool> onlyZeroBytesAt(const ByteSource& source, std::uint64_t begin, std::uint64_t end) {
    std::array<std::uint8_t, 8> tail{};
    auto bytes = std::span(tail).first(std::size_t(end - begin));
    if (auto read = source.read(begin, bytes); !read) return read.failure();
    return onlyZeroBytes(bytes);
}

// How often a long list of top-level boxes looks at the cancel flag.
constexpr std::uint64_t BoxesPerCancelCheck = 4096;

}  // namespace

std::span<const std::uint8_t> Movie::bytesOf(const Box& box) const {
    return std::span(moovBytes).subspan(std::size_t(box.header.offset), std::size_t(box.header.size));
}

std::span<const std::uint8_t> Movie::payloadOf(const Box& box) const {
    return bytesOf(box).subspan(box.header.headerSize);
}

namespace {

// Whether the last media data box runs past the end of the file.
bool lastMediaDataCut(const Movie& movie) { return !movie.mediaData.empty() && movie.mediaData.back().truncated; }

// The top-level boxes, in file order: the `moov` read into memory, the media
// data ranges and the movie fragments listed.

Result<void> scanTopLevel(const ByteSource& source, Movie& movie, std::uint64_t& chunkBudget,
                          const std::atomic<bool>* cancelFlag) {
    const std::uint64_t fileSize = source.size();
    bool haveMoov = false;
    std::uint64_t offset = 0;
    std::uint64_t otherBoxes = 0;
    CancelCheck cancel(cancelFlag, BoxesPerCancelCheck);
    while (offset < fileSize) {
        if (cancel.requested()) return cancelled();
        auto header = readBoxHeaderUnbounded(source, offset, fileSize);
        if (!header) {
            if (fileSize - offset < 8) {
                // Four to seven zero bytes after the last box are the
                // terminator or padding some writers leave; anything else
                // after a fragment is the start of the next one, cut inside
                // its header (the size field of a moof begins with zeros).
                if (!movie.fragments.empty()) {
                    auto tail = onlyZeroBytesAt(source, offset, fileSize);
                    if (!tail) return tail.failure();
                    if (!*tail || fileSize - offset < 4) movie.interruption = Interruption{};
                }
                break;
            }
            if (offset == 0) return notAMovie();
            return header.failure();
        }
        const bool pastEnd = header->size > fileSize - offset;
        const FourCC type = header->type;
        if (offset == 0 && pastEnd && !opensFile(type)) return notAMovie();
        // A box of a movie fragment at the top level: a damaged size before
        // it (an mdat grown into the next moof) cut its fragment open.
        if (belongsIn(type, FourCC("moof")) || belongsIn(type, FourCC("traf")))
            return unreadable("a movie fragment is damaged");
        if (type == FourCC("moof")) {
            if (movie.fragments.size() >= MaxFragmentCount) return incompatible(TooManyFragmentsReason);
            --chunkBudget;
        } else if (type == FourCC("mdat")) {
            if (movie.mediaData.size() >= MaxFragmentCount)
                return unreadable("the file holds too many media data boxes");
        } else if (++otherBoxes > 100'000) {
            return unreadable("the file holds too many top-level boxes");
        }
        if (type == FourCC("mdat")) {
            movie.mediaData.push_back({header->payloadOffset(), pastEnd ? fileSize : header->end(), pastEnd});
        } else if (type == FourCC("moof")) {
            // A recording stopped while a fragment was written.
            if (pastEnd) {
                movie.interruption = Interruption{};
                break;
            }
            // Kept here only: the output drops every fragment header.
            movie.fragments.push_back(*header);
            offset = header->end();
            continue;
        } else if (pastEnd && type == FourCC("mfra") && movie.fragmented()) {
            // The index of the fragments, written last and dropped from the
            // output: a recording cut while it was written lost nothing.
            break;
        } else if (pastEnd) {
            return unreadable("the '" + type.printable() + "' box is truncated");
        } else if (type == FourCC("moov")) {
            if (haveMoov) return unreadable("the file holds more than one moov box");
            haveMoov = true;
            if (header->size > MaxMovieHeaderSize) return unreadable("the moov box is too large");
            movie.moovHeader = *header;
            movie.moovBytes.resize(std::size_t(header->size));
            if (auto read = source.read(header->offset, movie.moovBytes); !read) return read.failure();
        }
        movie.topLevel.push_back(*header);
        if (pastEnd) break;
        offset = header->end();
    }
    // Media data without the index that says what it holds: a recording
    // stopped before its header was written, or a file cut short.
    if (!haveMoov)
        return unreadable("the file has no moov box", movie.mediaData.empty() ? Refusal::Unreadable : Refusal::NoIndex);
    // A fragmented recording stopped inside the media data of its last
    // fragment, which is then left out. Found here, from the top-level boxes
    // alone, so that opening the movie for its descriptions knows it as the
    // export does.
    if (movie.fragmented() && lastMediaDataCut(movie)) movie.interruption = Interruption{};
    return {};
}

// The tree of the `moov` held in memory.
Result<void> readMoovTree(Movie& movie) {
    MemoryByteSource moovSource(movie.moovBytes);
    std::size_t budget = MaxBoxCount;
    const auto& mh = movie.moovHeader;
    auto children = readBoxList(moovSource, mh.headerSize, mh.size, 1, budget);
    if (!children) return unreadable("in the moov box, " + children.failure().reason);
    movie.moov = Box{BoxHeader{FourCC("moov"), 0, mh.size, mh.headerSize}, 0, std::move(*children)};

    if (movie.moov.child(FourCC("cmov")))
        return incompatible("The movie header is compressed (cmov), which cannot be converted.");
    if (!movie.moov.child(FourCC("mvhd"))) return unreadable("the moov box has no movie header");
    return {};
}

// One Track per `trak`, its chunk tables read when `scope` asks for them.
Result<void> readTracks(Movie& movie, ReadScope scope, std::uint64_t& chunkBudget) {
    for (const auto& child : movie.moov.children) {
        if (child.header.type != FourCC("trak")) continue;
        auto track = readTrack(movie, child, movie.tracks.size() + 1, scope, chunkBudget);
        if (!track) return track.failure();
        movie.tracks.push_back(std::move(*track));
    }
    if (movie.tracks.empty()) return unreadable("the movie has no tracks");
    // A movie that announces fragments and has neither a complete fragment
    // nor a single sample of its own is a recording stopped before its first
    // fragment was written whole: there is nothing to convert. Without the
    // chunk tables read, the counts their offset tables declare tell the same.
    const bool noCompleteFragment =
        !movie.fragmented() || (movie.fragments.size() == 1 && lastMediaDataCut(movie));
    if (movie.moov.child(FourCC("mvex")) && noCompleteFragment) {
        bool anySample = false;
        for (const auto& track : movie.tracks)
            anySample = anySample || (scope == ReadScope::Everything ? !track.chunks.offsets.empty()
                                                                     : track.tables.chunkOffsets && track.tables.chunkOffsets->count() > 0);
        if (!anySample) return incompatible(IncompleteFragmentReason);
    }
    return {};
}

// The start of each audio track's first chunk, where the file holds it
// (a chunk outside the media data is refused when the output is laid out).
Result<void> readLeadingBytes(const ByteSource& source, Movie& movie) {
    for (auto& track : movie.tracks) {
        if (track.handlerType != FourCC("soun") || track.chunks.offsets.empty()) continue;
        const std::uint64_t offset = track.chunks.offsets.front();
        const std::uint64_t length = std::min<std::uint64_t>(track.chunks.sizes.front(), MaxLeadingBytes);
        if (offset > source.size() || length > source.size() - offset) continue;
        track.leadingBytes.resize(std::size_t(length));
        if (auto read = source.read(offset, track.leadingBytes); !read) return read.failure();
        if (!track.fragmentSamples) track.firstSampleSize = track.chunks.firstSampleSize;
        else if (!track.fragmentSamples->sampleSizes().empty())
            track.firstSampleSize = track.fragmentSamples->sampleSizes().front();
    }
    return {};
}

// The first `size` bytes of another source: a recording whose last blocks
// were never written (zeros) is read as if it ended where they begin.
class PrefixByteSource final : public ByteSource {
public:
    PrefixByteSource(const ByteSource& inner, std::uint64_t size)
        : inner_(inner), size_(std::min(size, inner.size())) {}
    std::uint64_t size() const override { return size_; }
    Result<void> read(std::uint64_t offset, std::span<std::uint8_t> out) const override {
        if (offset > size_ || out.size() > size_ - offset) return unreadable("a read passes the end of the file");
        return inner_.read(offset, out);
    }

private:
    const ByteSource& inner_;
    std::uint64_t size_;
};

// Where the run of zero bytes that reaches the end of the file begins (the
// file's size when its last byte is not zero). Read backwards a block at a
// time; a long preallocated tail costs one pass over it.
Result<std::uint64_t> zeroTailStart(const ByteSource& source, const std::atomic<bool>* cancelFlag) {
    constexpr std::size_t Block = 64 * 1024;
    std::vector<std::uint8_t> block;
    std::uint64_t end = source.size();
    CancelCheck cancel(cancelFlag, 16);
    while (end > 0) {
        if (cancel.requested()) return cancelled();
        const std::uint64_t begin = end - std::min<std::uint64_t>(end, Block);
        block.resize(std::size_t(end - begin));
        if (auto read = source.read(begin, block); !read) return read.failure();
        const auto last = std::find_if(block.rbegin(), block.rend(), [](std::uint8_t b) { return b != 0; });
        if (last != block.rend()) return begin + std::uint64_t(block.rend() - last);
        end = begin;
    }
    return std::uint64_t(0);
}

// Whether zeros from `zeroStart` on stand where boxes should be: a top-level
// box header among them, or a movie fragment that runs into them. Zeros at
// the end of media data whose boxes are whole (silence) are samples.
bool zerosCutBoxes(const Movie& movie, std::uint64_t zeroStart) {
    for (const auto& header : movie.topLevel)
        if (header.offset >= zeroStart) return true;
    for (const auto& moof : movie.fragments)
        if (moof.end() > zeroStart) return true;
    return false;
}

// The top-level boxes and the moov tree, charging the fragments against
// `chunkBudget`.
Result<std::unique_ptr<Movie>> readStructure(const ByteSource& source, std::uint64_t& chunkBudget,
                                             const std::atomic<bool>* cancelFlag) {
    auto movie = std::make_unique<Movie>();
    if (auto scanned = scanTopLevel(source, *movie, chunkBudget, cancelFlag); !scanned) return scanned.failure();
    if (auto tree = readMoovTree(*movie); !tree) return tree.failure();
    return movie;
}

bool announcesFragments(const Movie& movie) {
    return movie.fragmented() || movie.moov.child(FourCC("mvex")) != nullptr;
}

// The tracks and, for a fragmented movie read whole, its fragments, of a
// movie whose structure `source` gave.
Result<std::unique_ptr<Movie>> readFrom(const ByteSource& source, std::unique_ptr<Movie> movie,
                                        std::uint64_t chunkBudget, ReadScope scope,
                                        const std::atomic<bool>* cancelFlag) {
    if (auto tracks = readTracks(*movie, scope, chunkBudget); !tracks) return tracks.failure();
    if (scope == ReadScope::Everything && movie->fragmented()) {
        if (auto read = readFragments(source, *movie, chunkBudget, cancelFlag); !read) return read.failure();
        // A cut recording whose only fragment was the cut one.
        bool anySample = false;
        for (const auto& track : movie->tracks)
            anySample = anySample || track.fragmentSamples->sampleCount() > 0;
        if (movie->interruption && !anySample) return incompatible(IncompleteFragmentReason);
    }
    if (scope == ReadScope::Everything)
        if (auto read = readLeadingBytes(source, *movie); !read) return read.failure();
    return movie;
}

}  // namespace

Result<std::unique_ptr<Movie>> readMovie(const ByteSource& file, ReadScope scope,
                                         const std::atomic<bool>* cancelFlag) {
    // Top-level box headers, and the fragments' boxes, are read a page at a time.
    const PagedByteSource source(file);
    // A fragmented movie holds a `moof` and an `mdat` per fragment: many
    // more top-level boxes than any other. Each fragment is charged against
    // the chunks the movie may hold (reading it costs about what a chunk
    // does), and there are at most MaxFragmentCount of them; media data boxes
    // are held to the same count.
    std::uint64_t chunkBudget = MaxChunkCount;
    auto movie = readStructure(source, chunkBudget, cancelFlag);
    if (movie && !announcesFragments(**movie))
        return readFrom(source, std::move(*movie), chunkBudget, scope, cancelFlag);
    if (!movie && movie.failure().kind != FailureKind::Unreadable) return movie.failure();

    // A recording that lost power after its file had grown but before its
    // last blocks were written ends in zeros where boxes should be: it ends
    // where they begin, and is read as one cut off there. A movie read whole
    // (or one that is no recording) is left as it is.
    auto zeros = zeroTailStart(source, cancelFlag);
    if (!zeros) return zeros.failure();
    if (*zeros == source.size() || (movie && !zerosCutBoxes(**movie, *zeros)))
        return movie ? readFrom(source, std::move(*movie), chunkBudget, scope, cancelFlag) : movie.failure();
    const PrefixByteSource written(source, *zeros);
    std::uint64_t writtenBudget = MaxChunkCount;
    auto cut = readStructure(written, writtenBudget, cancelFlag);
    if (!cut || !announcesFragments(**cut))
        return movie ? readFrom(source, std::move(*movie), chunkBudget, scope, cancelFlag) : movie.failure();
    // Cut right after a whole fragment: the next one was never written.
    if (!(*cut)->interruption) (*cut)->interruption = Interruption{};
    return readFrom(written, std::move(*cut), writtenBudget, scope, cancelFlag);
}

Result<std::unique_ptr<Movie>> readMovieWithHeader(const ByteSource& file, std::vector<std::uint8_t> moov,
                                                   std::vector<BoxHeader> topLevel,
                                                   std::vector<MediaDataRange> mediaData) {
    const PagedByteSource source(file);
    auto movie = std::make_unique<Movie>();
    MemoryByteSource header(moov);
    auto moovHeader = readBoxHeader(header, 0, moov.size());
    if (!moovHeader || moovHeader->type != FourCC("moov") || moovHeader->size != moov.size())
        return unreadable("the movie header is damaged");
    movie->moovHeader = *moovHeader;
    movie->moovHeader.offset = file.size();
    movie->moovBytes = std::move(moov);
    movie->topLevel = std::move(topLevel);
    movie->mediaData = std::move(mediaData);
    std::uint64_t chunkBudget = MaxChunkCount;
    if (auto tree = readMoovTree(*movie); !tree) return tree.failure();
    if (auto tracks = readTracks(*movie, ReadScope::Everything, chunkBudget); !tracks) return tracks.failure();
    if (auto read = readLeadingBytes(source, *movie); !read) return read.failure();
    return movie;
}

}  // namespace tavrelin::media
