/*
 * Reads a laid-out ftyp + moov back with the movie reader and, for each FLAC track, finds the
 * 16-byte STREAMINFO MD5 at the end of its only sample entry. It returns each MD5's absolute
 * offset in the output, in the order of `flac`. It fails when an entry does not end with exactly
 * the expected `dfLa` head and that track's STREAMINFO.
 */
#include "platform/media/layout/flac_digest_offsets.h"

#include <algorithm>
#include <array>

#include "platform/media/io/byte_source.h"
#include "platform/media/source/movie.h"

namespace tavrelin::media {

Result<std::vector<std::uint64_t>> flacDigestOffsets(std::span<const std::uint8_t> header,
                                                     std::span<const FlacTrack> flac) {
    const Failure misplaced{FailureKind::IO, "The FLAC description could not be placed in the converted movie."};
    MemoryByteSource source(header);
    auto movie = readMovie(source);
    if (!movie) return misplaced;
    std::vector<std::uint64_t> offsets;
    for (const auto& track : flac) {
        // The track index must exist in the read-back header, and the track must hold exactly one
        // sample entry.
        if (track.track >= (*movie)->tracks.size() || (*movie)->tracks[track.track].entries.size() != 1)
            return misplaced;
        const auto entry = (*movie)->tracks[track.track].entries.front().bytes;
        // The `dfLa` box: size, type, version and flags, the last-block
        // STREAMINFO header, then STREAMINFO itself.
        constexpr std::size_t DfLaSize = 8 + 4 + 4 + 34;
        static constexpr std::array<std::uint8_t, 16> Head{0, 0, 0, DfLaSize, 'd', 'f', 'L', 'a', 0, 0, 0, 0,
                                                           0x80, 0, 0, 34};
        if (entry.size() < DfLaSize) return misplaced;
        const auto dfLa = entry.last(DfLaSize);
        if (!std::ranges::equal(dfLa.first(Head.size()), Head) ||
            !std::ranges::equal(dfLa.last(34), track.streamInfo))
            return misplaced;
        // STREAMINFO is the last 34 bytes of the entry, and its MD5 is the last 16 of those.
        const auto* md5 = entry.data() + entry.size() - 16;
        // The entry bytes point into moovBytes, so their distance from its start plus the moov
        // header's offset gives the position in the output file.
        offsets.push_back((*movie)->moovHeader.offset + std::uint64_t(md5 - (*movie)->moovBytes.data()));
    }
    return offsets;
}

}  // namespace tavrelin::media
