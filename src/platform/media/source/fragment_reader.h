#pragma once

#include <atomic>
#include <cstdint>

#include "platform/media/io/byte_source.h"
#include "platform/media/source/movie.h"
#include "platform/media/io/result.h"

namespace tavrelin::media {

// Why a recording cut off before any of its fragments was whole is not
// converted. A recorder writes fragments so that what it wrote survives a
// crash; the cut fragment itself does not, and here there is no other.
inline constexpr const char* IncompleteFragmentReason =
    "The recording was interrupted before its first fragment was complete, so nothing can be recovered.";

// Why a movie with more than MaxFragmentCount fragments is not converted.
inline constexpr const char* TooManyFragmentsReason =
    "The movie is split into more fragments than can be converted (over a million).";

// Reads every movie fragment of `movie` (`movie.fragments`, in file order)
// and gives each track its chunks (one per track run, where the run lies in
// the source) and its sample table (`fragmentSamples`, `firstDecodeTime`).
// Samples the `moov` describes itself (its chunk table already read) come
// first, the fragments' after them. A cut last fragment (see
// Movie::interruption) is left out; how long it lasted is its own declared
// length where its header is whole, else the length of the last whole
// fragment (recorders cut fragments of even length).
//
// Per track fragment: `tfhd` (base data offset, or the `moof` when
// default-base-is-moof is set or for the first `traf`, else the end of the
// previous `traf`'s data; defaults over those of the track's `trex`), `tfdt`
// (a later fragment that starts after the previous one ends lengthens the
// last sample before it, one that starts before it ends shortens the last
// samples before it, down to a tick each, as readers that honour `tfdt`
// would show them; where they cannot make room it is refused), and
// its `trun`s (a run without a data offset follows the previous run).
//
// Fails with FailureKind::Unreadable (a clause) for damaged or inconsistent
// fragments, a track ID the movie does not have, or more samples than
// MaxFragmentSampleCount / chunks than `chunkBudget`; with
// FailureKind::Cancelled when `cancelled` (may
// be null) is set, which is looked at every few hundred fragments. Every
// count is checked against the bytes of its box before anything is
// allocated for it.
Result<void> readFragments(const ByteSource& source, Movie& movie, std::uint64_t& chunkBudget,
                           const std::atomic<bool>* cancelled = nullptr);

}  // namespace tavrelin::media
