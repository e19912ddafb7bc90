/*
 * Builds a sparse QuickTime test movie from a small one by moving its media payload past a run of
 * zero-filled padding samples. writeSparseLargeMovie takes the top-level boxes ahead of the first
 * mdat, writes a 16-byte mdat header, then the old payload at its new offset, then a rewritten
 * moov. rewrite walks the moov tree and shifts every chunk offset by the same amount. When it
 * reaches moov it also appends the padding track built by paddingTrack. That track's id and
 * duration come from the mvhd, which rewrite fills in while recursing.
 */
#include "media/files/support/sparse_large_movie.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <set>
#include <vector>

#include "media/files/support/box_walk.h"

namespace tavrelin::mediatests {
namespace {

using Bytes = std::vector<unsigned char>;

// Big-endian read of four bytes; the caller must make sure they lie inside the buffer.
std::uint32_t be32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

void put16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}

void put32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

void put64(Bytes& out, std::uint64_t v) {
    put32(out, static_cast<std::uint32_t>(v >> 32));
    put32(out, static_cast<std::uint32_t>(v));
}

void putText(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// The size field counts the 8-byte header, so an empty body gives a box of size 8.
Bytes box(const std::string& type, std::initializer_list<Bytes> parts) {
    Bytes body;
    for (const auto& part : parts) body.insert(body.end(), part.begin(), part.end());
    Bytes out;
    put32(out, static_cast<std::uint32_t>(body.size() + 8));
    putText(out, type);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes words(std::initializer_list<std::uint32_t> values) {
    Bytes out;
    for (const auto v : values) put32(out, v);
    return out;
}

// Filled in two stages: the caller sets the sample count, size and chunk offset, and rewrite sets
// trackId and movieDuration from the mvhd.
struct PaddingTrack {
    std::uint32_t trackId = 0;
    std::uint32_t movieDuration = 0;
    std::uint32_t sampleCount = 0;
    std::uint32_t sampleSize = 0;
    std::uint64_t chunkOffset = 0;
};

// A timed-metadata track in the layout phones use: `mebx` entry, `gmhd`, a
// self-contained data reference, one chunk holding every sample.
Bytes paddingTrack(const PaddingTrack& t) {
    // Version 0 with flags 1 (track enabled): 21 words, the 84-byte version 0 body, with the
    // identity display matrix and zero width and height.
    Bytes tkhd = words({0x00000001, 0, 0, t.trackId, 0, t.movieDuration, 0, 0, 0, 0,
                        0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000, 0, 0});
    // The timescale equals the sample count, and each stts delta is 1, so the track lasts exactly
    // one second whatever the count.
    Bytes mdhd = words({0, 0, 0, t.sampleCount, t.sampleCount});
    put16(mdhd, 0x55C4);  // "und"
    put16(mdhd, 0);
    // Component type 'mhlr' and subtype 'meta', then 12 zero bytes for manufacturer, flags and
    // flags mask.
    Bytes handler = words({0});
    putText(handler, "mhlrmeta");
    handler.insert(handler.end(), 12, 0);
    handler.push_back(0);  // empty Pascal name
    // Graphics mode 64 with a mid-grey opcolor, then zero balance and reserved fields.
    Bytes gmin = words({0});
    for (const std::uint16_t v : {64, 0x8000, 0x8000, 0x8000, 0, 0}) put16(gmin, v);
    Bytes keyd;
    putText(keyd, "mdtacom.example.tavrelin.padding");
    // Six reserved bytes, then data reference index 1, which points at the single self-contained
    // 'url ' entry.
    Bytes entryHead(6, 0);
    put16(entryHead, 1);
    // The key box's type is the big-endian key index 1. dtyp holds namespace 0 and type 0.
    Bytes localKey = box(std::string("\0\0\0\1", 4), {box("keyd", {keyd}), box("dtyp", {words({0, 0})})});
    // Version/flags 0 and one chunk, so the whole padding starts at chunkOffset.
    Bytes co64 = words({0, 1});
    put64(co64, t.chunkOffset);
    return box("trak", {
        box("tkhd", {tkhd}),
        box("mdia", {
            box("mdhd", {mdhd}),
            box("hdlr", {handler}),
            box("minf", {
                box("gmhd", {box("gmin", {gmin})}),
                box("dinf", {box("dref", {words({0, 1}), box("url ", {words({1})})})}),
                box("stbl", {
                    box("stsd", {words({0, 1}), box("mebx", {entryHead, box("keys", {localKey})})}),
                    box("stts", {words({0, 1, t.sampleCount, 1})}),
                    box("stsc", {words({0, 1, 1, t.sampleCount, 1})}),
                    box("stsz", {words({0, t.sampleSize, t.sampleCount})}),
                    box("co64", {co64}),
                }),
            }),
        }),
    });
}

// Only these boxes are descended into; every other box is copied as it is, apart from stco and
// mvhd.
const std::set<std::string> kContainers{"moov", "trak", "mdia", "minf", "stbl"};

// Copies the boxes in [begin, end) of `in`, turning each stco into a co64
// whose offsets are moved by `shift`, and recomputing container sizes. The
// padding track is appended to moov, whose mvhd gives it its id and length.
bool rewrite(const Bytes& in, std::size_t begin, std::size_t end, std::uint64_t shift, PaddingTrack& padding,
             Bytes& out, std::string& why) {
    std::size_t pos = begin;
    while (pos + 8 <= end) {
        const std::size_t size = be32(&in[pos]);
        const std::string type(reinterpret_cast<const char*>(&in[pos + 4]), 4);
        // A 64-bit size (1) or a to-end size (0) also ends up here, because both are below 8.
        if (size < 8 || size > end - pos) {
            why = "unexpected box layout in moov at " + type;
            return false;
        }
        if (kContainers.count(type)) {
            Bytes body;
            // The children are rewritten first, so by the time moov's padding track is built, its
            // mvhd has already set trackId and movieDuration.
            if (!rewrite(in, pos + 8, pos + size, shift, padding, body, why)) return false;
            if (type == "moov") {
                const Bytes track = paddingTrack(padding);
                body.insert(body.end(), track.begin(), track.end());
            }
            put32(out, static_cast<std::uint32_t>(body.size() + 8));
            putText(out, type);
            out.insert(out.end(), body.begin(), body.end());
        } else if (type == "stco") {
            // The entry count follows the 8-byte header and 4 bytes of version/flags.
            const std::uint32_t count = be32(&in[pos + 12]);
            if (16 + std::uint64_t{count} * 4 > size) {
                why = "stco count does not fit";
                return false;
            }
            // The co64 has the same 16-byte prefix with 8-byte entries. For example, 3 offsets
            // give 16 + 24 = 40 bytes.
            put32(out, 16 + count * 8);
            putText(out, "co64");
            put32(out, 0);
            put32(out, count);
            for (std::uint32_t i = 0; i < count; ++i) put64(out, be32(&in[pos + 16 + 4 * i]) + shift);
        } else if (type == "mvhd" && size == 108 && in[pos + 8] == 0) {
            padding.movieDuration = be32(&in[pos + 24]);
            padding.trackId = be32(&in[pos + 104]);
            out.insert(out.end(), in.begin() + static_cast<long>(pos), in.begin() + static_cast<long>(pos + 104));
            // The padding track takes the old next_track_ID, so the next free id moves up by one.
            put32(out, padding.trackId + 1);
        } else {
            out.insert(out.end(), in.begin() + static_cast<long>(pos), in.begin() + static_cast<long>(pos + size));
        }
        pos += size;
    }
    return true;
}

}  // namespace

bool writeSparseLargeMovie(const std::filesystem::path& small, const std::filesystem::path& large,
                           std::uint32_t sampleCount, std::uint32_t sampleSize, std::string& why) {
    const auto top = topLevelBoxes(small, why);
    if (!top) return false;
    std::ifstream in(small, std::ios::binary);
    const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Bytes head;
    const BoxInfo* mdat = nullptr;
    const BoxInfo* moov = nullptr;
    // Boxes before the first mdat are kept in order, except moov. Anything else after that mdat,
    // including a second mdat, is dropped.
    for (const auto& b : *top) {
        if (b.path == "mdat" && !mdat) {
            mdat = &b;
        } else if (b.path == "moov") {
            moov = &b;
        } else if (!mdat) {
            head.insert(head.end(), data.begin() + static_cast<long>(b.offset),
                        data.begin() + static_cast<long>(b.offset + b.size));
        }
    }
    if (!mdat || !moov || moov->offset < mdat->offset || mdat->headerSize != 8) {
        why = "expected ftyp … mdat moov with a 32-bit mdat header";
        return false;
    }
    // An 8-byte header is required below, so the payload is the mdat size minus 8.
    const std::uint64_t payload = mdat->size - mdat->headerSize;
    const std::uint64_t padding = std::uint64_t{sampleCount} * sampleSize;
    const std::uint64_t oldPayloadStart = mdat->offset + 8;
    // The new mdat header starts at head.size() and is 16 bytes long. For example, a 32-byte ftyp
    // gives a padding start of 48; 4096 samples of 1 MiB then put the payload at 48 + 4 GiB.
    const std::uint64_t paddingStart = head.size() + 16;
    const std::uint64_t newPayloadStart = paddingStart + padding;
    PaddingTrack track{0, 0, sampleCount, sampleSize, paddingStart};
    Bytes movie;
    if (!rewrite(data, moov->offset, moov->offset + moov->size, newPayloadStart - oldPayloadStart, track, movie, why))
        return false;
    // trackId is still 0 only if no recognised mvhd set it.
    if (track.trackId == 0) {
        why = "no version 0 mvhd";
        return false;
    }

    Bytes mdatHeader;
    // A size of 1 tells readers that a 64-bit size follows the type.
    put32(mdatHeader, 1);
    putText(mdatHeader, "mdat");
    put64(mdatHeader, 16 + padding + payload);

    // O_EXCL makes the call fail when `large` already exists, so an existing file is never
    // overwritten.
    const int fd = ::open(large.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = "cannot create " + large.string();
        return false;
    }
    // pwrite may write fewer bytes than asked, so the loop continues from where it stopped. A zero
    // or negative return counts as failure.
    auto writeAt = [&](const unsigned char* p, std::size_t n, std::uint64_t at) {
        while (n > 0) {
            const ssize_t done = ::pwrite(fd, p, n, static_cast<off_t>(at));
            if (done <= 0) return false;
            p += done;
            n -= static_cast<std::size_t>(done);
            at += static_cast<std::uint64_t>(done);
        }
        return true;
    };
    // The padding samples are never written: the gap between the mdat header
    // and the moved payload stays a hole that reads as zeros.
    const bool ok = writeAt(head.data(), head.size(), 0) && writeAt(mdatHeader.data(), mdatHeader.size(), head.size()) &&
                    writeAt(&data[oldPayloadStart], payload, newPayloadStart) &&
                    writeAt(movie.data(), movie.size(), newPayloadStart + payload);
    ::close(fd);
    // With any failed write the partly written file is left on disk, and the error names only the
    // path.
    if (!ok) why = "cannot write " + large.string();
    return ok;
}

}  // namespace tavrelin::mediatests
