#include "platform/media/rebuild/sample_finder.h"

#include <sys/uio.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace tavrelin::media {
namespace {

// The bytes of a NAL unit read to check it: its header and the start of its
// slice header (or a whole parameter set).
constexpr std::size_t NalHeadBytes = 96;
constexpr std::size_t ParameterSetBytes = 4096;
// A run of this many zero bytes is a zero-filled stretch, never a sample.
constexpr std::size_t ZeroRun = 16;
// How far a run of PCM samples is looked through for the video after it.
constexpr std::uint64_t MaxPcmScan = 64ull << 20;
// The longest access unit taken (a key frame of 8K video is far smaller).
constexpr std::uint64_t MaxAccessUnit = 64ull << 20;
constexpr std::uint64_t BytesPerProgress = 8ull << 20;

// The walk's reads served from a stretch of the file read at once. The walk
// touches a few bytes of each sample (a length field, the head of a NAL
// unit, a frame of sound), hopping from one to the next. From the page cache
// a small stretch around them is cheapest; from the disk those small reads
// arrive as many small requests, since the kernel's read-ahead does not
// follow hops, while one long read streams. So a stretch the page cache
// holds is read small, any other long.
class WindowedSource final : public ByteSource {
public:
    static constexpr std::size_t Small = 16 * 1024;
    static constexpr std::size_t Long = 1 << 20;
    explicit WindowedSource(const ByteSource& inner)
        : inner_(inner), file_(dynamic_cast<const FileByteSource*>(&inner)) {}
    std::uint64_t size() const override { return inner_.size(); }
    Result<void> read(std::uint64_t offset, std::span<std::uint8_t> out) const override {
        const std::uint64_t size = inner_.size();
        if (out.size() > Small / 2 || offset > size || out.size() > size - offset) return inner_.read(offset, out);
        if (offset < begin_ || offset - begin_ + out.size() > window_.size()) {
            const std::uint64_t begin = offset - offset % 4096;
            window_.resize(std::size_t(std::min<std::uint64_t>(Small, size - begin)));
            if (!readCached(begin)) {
                window_.resize(std::size_t(std::min<std::uint64_t>(Long, size - begin)));
                if (auto read = inner_.read(begin, window_); !read) {
                    window_.clear();
                    return read;
                }
            }
            begin_ = begin;
        }
        if (!out.empty()) std::memcpy(out.data(), window_.data() + (offset - begin_), out.size());
        return {};
    }

private:
    // Fills the small window from `begin` if that needs no wait for a disk.
    bool readCached(std::uint64_t begin) const {
        if (!file_) return bool(inner_.read(begin, window_));
        iovec part{window_.data(), window_.size()};
        const ssize_t n = ::preadv2(file_->fd(), &part, 1, off_t(begin), RWF_NOWAIT);
        return n == ssize_t(window_.size());
    }

    const ByteSource& inner_;
    const FileByteSource* file_;
    mutable std::vector<std::uint8_t> window_;
    mutable std::uint64_t begin_ = 0;
};

struct AccessUnit {
    std::uint64_t size = 0;
    bool key = false;
    SliceStart first;
    const SequenceParameters* sps = nullptr;
};

class Finder {
public:
    Finder(const ByteSource& source, std::uint64_t end, FinderSetup& setup)
        : source_(source), end_(end), setup_(setup), order_(setup.video.codec()) {}

    Result<FoundSamples> run(std::uint64_t begin, const std::atomic<bool>* cancelFlag,
                             const std::function<void(double)>& progress);

private:
    // The access unit that begins at `at`, with the stream it leaves (its
    // parameter sets read) in `stream`; nothing when none begins there.
    Result<std::optional<AccessUnit>> accessUnitAt(std::uint64_t at, VideoStream& stream);
    // Whether the access unit fits the pictures before it.
    bool continues(const AccessUnit& unit) const;
    Result<bool> takeVideo(std::uint64_t& at);
    Result<std::uint64_t> zerosAt(std::uint64_t at);
    Result<std::optional<std::uint64_t>> nextKeyFrame(std::uint64_t from);
    Result<bool> takePcm(std::uint64_t& at);
    Result<bool> takeAac(std::uint64_t& at);
    Result<bool> passMetadata(std::uint64_t& at);
    Result<std::uint64_t> readLength(std::uint64_t at);

    const ByteSource& source_;
    std::uint64_t end_;
    FinderSetup& setup_;
    PictureOrder order_;
    FoundSamples found_;
    bool haveVideo_ = false;   // a picture was taken since the start or the last lost stretch
    std::uint32_t prevRefFrameNum_ = 0;
    std::int64_t prevOrder_ = 0;
    std::size_t pcmChunk_ = 0;
    std::vector<std::uint8_t> buffer_;
    std::vector<std::uint8_t> zeroBlock_;
};

Result<std::uint64_t> Finder::readLength(std::uint64_t at) {
    const unsigned n = setup_.video.nalLengthSize();
    if (at > end_ || end_ - at < n) return std::uint64_t(0);
    std::uint8_t bytes[4] = {};
    if (auto read = source_.read(at, std::span(bytes, n)); !read) return read.failure();
    std::uint64_t length = 0;
    for (unsigned i = 0; i < n; ++i) length = length << 8 | bytes[i];
    return length;
}

Result<std::optional<AccessUnit>> Finder::accessUnitAt(std::uint64_t start, VideoStream& stream) {
    const unsigned n = stream.nalLengthSize();
    const std::size_t header = stream.codec() == VideoCodec::H264 ? 1 : 2;
    std::uint64_t at = start;
    std::optional<SliceStart> first;
    SliceStart last;
    while (at < end_ && at - start < MaxAccessUnit) {
        auto length = readLength(at);
        if (!length) return length.failure();
        if (*length <= header || end_ - at - n < header) break;
        // A unit that runs past the end was cut off when the recording stopped.
        const bool torn = *length > end_ - at - n;
        const std::size_t head = std::size_t(std::min({*length, end_ - at - n, std::uint64_t(NalHeadBytes)}));
        std::vector<std::uint8_t> nal(head);
        if (auto read = source_.read(at + n, nal); !read) return read.failure();
        const std::uint8_t type = stream.nalType(nal);
        if (!stream.forbiddenBitClear(nal) || (!setup_.nalTypes.contains(type) && !stream.isParameterSet(type))) break;
        // A NAL unit ends in its stop bit (or in the 03 of a CABAC zero
        // word): never in a zero byte. One that does was cut off and the
        // space after it zero-filled.
        bool cut = torn;
        if (!torn) {
            std::uint8_t lastByte = 0;
            if (auto read = source_.read(at + n + *length - 1, std::span(&lastByte, 1)); !read) return read.failure();
            cut = lastByte == 0;
        }
        if (first) {
            if (stream.beginsAccessUnit(type)) break;
            if (stream.isVcl(type)) {
                auto slice = stream.slice(nal);
                // Another slice of the same picture, or the next picture.
                if (!slice || slice->firstInPicture || slice->nalType != first->nalType ||
                    slice->ppsId != first->ppsId || slice->frameNum != first->frameNum ||
                    slice->pocLsb != first->pocLsb || slice->firstMb <= last.firstMb)
                    break;
                last = *slice;
            }
            // What may trail a picture (end of sequence, filler, suffix SEI)
            // belongs to it; cut off, it tears the picture.
            if (cut) return std::optional<AccessUnit>();
        } else if (cut) {
            return std::optional<AccessUnit>();
        } else if (stream.isVcl(type)) {
            auto slice = stream.slice(nal);
            if (!slice || !slice->firstInPicture) return std::optional<AccessUnit>();
            first = slice;
            last = *slice;
        } else if (stream.isParameterSet(type)) {
            std::vector<std::uint8_t> whole(std::size_t(std::min<std::uint64_t>(*length, ParameterSetBytes)));
            if (auto read = source_.read(at + n, whole); !read) return read.failure();
            if (!stream.addParameterSet(whole)) return std::optional<AccessUnit>();
        }
        at += n + *length;
    }
    if (!first) return std::optional<AccessUnit>();
    AccessUnit unit;
    unit.size = at - start;
    unit.key = first->key;
    unit.first = *first;
    unit.sps = stream.sequence(first->ppsId);
    if (!unit.sps) return std::optional<AccessUnit>();
    return std::optional<AccessUnit>(unit);
}

bool Finder::continues(const AccessUnit& unit) const {
    if (!haveVideo_) return unit.key;
    if (unit.key) return true;
    if (setup_.video.codec() == VideoCodec::H264) {
        const std::uint32_t max = 1u << unit.sps->log2MaxFrameNum;
        if (unit.first.frameNum != prevRefFrameNum_ && unit.first.frameNum != (prevRefFrameNum_ + 1) % max) return false;
    }
    PictureOrder probe = order_;
    const std::int64_t order = probe.next(unit.first, *unit.sps);
    const std::int64_t span = 2 * (std::int64_t(1) << std::min<std::uint32_t>(unit.sps->log2MaxPocLsb, 8));
    return order - prevOrder_ <= span && prevOrder_ - order <= span;
}

Result<bool> Finder::takeVideo(std::uint64_t& at) {
    VideoStream stream = setup_.video;
    auto unit = accessUnitAt(at, stream);
    if (!unit) return unit.failure();
    if (!*unit || !continues(**unit)) return false;
    const AccessUnit& u = **unit;
    setup_.video = std::move(stream);
    const SequenceParameters* sps = setup_.video.sequence(u.first.ppsId);
    const std::int64_t order = order_.next(u.first, *sps);
    found_.video.push_back({at, std::uint32_t(u.size), u.key, order, order_.epoch()});
    if (u.first.reference) prevRefFrameNum_ = u.first.frameNum;
    prevOrder_ = order;
    haveVideo_ = true;
    at += u.size;
    return true;
}

Result<std::uint64_t> Finder::zerosAt(std::uint64_t at) {
    std::uint64_t zeros = 0;
    // Asked before every frame of sound, and mostly there are none: a short
    // look first, long ones only along a run of zeros.
    std::size_t look = 64;
    while (at + zeros < end_) {
        zeroBlock_.resize(std::size_t(std::min<std::uint64_t>(end_ - at - zeros, look)));
        if (auto read = source_.read(at + zeros, zeroBlock_); !read) return read.failure();
        const auto nonZero = std::find_if(zeroBlock_.begin(), zeroBlock_.end(), [](std::uint8_t b) { return b != 0; });
        zeros += std::uint64_t(nonZero - zeroBlock_.begin());
        if (nonZero != zeroBlock_.end()) break;
        look = 64 * 1024;
    }
    return zeros;
}

Result<std::optional<std::uint64_t>> Finder::nextKeyFrame(std::uint64_t from) {
    const unsigned n = setup_.video.nalLengthSize();
    std::vector<std::uint8_t> block;
    for (std::uint64_t base = from; base < end_;) {
        block.resize(std::size_t(std::min<std::uint64_t>(end_ - base, 256 * 1024)));
        if (auto read = source_.read(base, block); !read) return read.failure();
        for (std::size_t i = 0; i + n + 1 < block.size(); ++i) {
            // A cheap look first: a length that fits and a header of a type the stream uses.
            std::uint64_t length = 0;
            for (unsigned k = 0; k < n; ++k) length = length << 8 | block[i + k];
            const std::uint64_t at = base + i;
            if (length < 2 || length > end_ - at - n) continue;
            const std::span<const std::uint8_t> head(&block[i + n], 1);
            const std::uint8_t type = setup_.video.nalType(head);
            if ((head[0] & 0x80) || (!setup_.nalTypes.contains(type) && !setup_.video.isParameterSet(type))) continue;
            VideoStream stream = setup_.video;
            auto unit = accessUnitAt(at, stream);
            if (!unit) return unit.failure();
            if (*unit && (*unit)->key) return std::optional<std::uint64_t>(at);
        }
        if (block.size() <= n + 1) break;
        base += block.size() - n - 1;
    }
    return std::optional<std::uint64_t>();
}

Result<bool> Finder::takePcm(std::uint64_t& at) {
    const std::uint64_t frame = setup_.pcmFrameBytes;
    if (frame == 0) return false;
    auto videoAt = [&](std::uint64_t q) -> Result<bool> {
        if (q == end_) return true;
        VideoStream stream = setup_.video;
        auto unit = accessUnitAt(q, stream);
        if (!unit) return unit.failure();
        return *unit && continues(**unit);
    };
    // The size the reference's chunk of this place had, then any whole
    // number of samples up to the next picture.
    std::optional<std::uint64_t> size;
    if (!setup_.pcmChunkSizes.empty()) {
        const std::uint64_t expected = setup_.pcmChunkSizes[std::min(pcmChunk_, setup_.pcmChunkSizes.size() - 1)];
        if (expected > 0 && expected % frame == 0 && expected <= end_ - at) {
            auto fits = videoAt(at + expected);
            if (!fits) return fits.failure();
            if (*fits) size = expected;
        }
    }
    for (std::uint64_t q = at + frame; !size && q <= end_ && q - at <= MaxPcmScan; q += frame) {
        // The bytes after the last picture: the sound up to a zero-filled end or a torn sample.
        if (q == end_) break;
        auto fits = videoAt(q);
        if (!fits) return fits.failure();
        if (*fits) size = q - at;
    }
    if (!size) {
        // The last run of sound: every whole sample before the zeros that follow it.
        std::uint64_t stop = at;
        std::vector<std::uint8_t> block;
        for (std::uint64_t base = at; base < end_ && base - at <= MaxPcmScan;) {
            block.resize(std::size_t(std::min<std::uint64_t>(end_ - base, 64 * 1024)));
            if (auto read = source_.read(base, block); !read) return read.failure();
            for (std::size_t i = 0; i < block.size(); ++i)
                if (block[i] != 0) stop = base + i + 1;
            base += block.size();
        }
        if (stop - at < frame || end_ - at > MaxPcmScan) return false;
        size = (stop - at + frame - 1) / frame * frame;
        if (*size > end_ - at) size = (end_ - at) / frame * frame;
        if (*size == 0) return false;
    }
    for (std::uint64_t done = 0; done < *size;) {
        // Kept in pieces that a 32-bit size holds.
        const std::uint64_t piece = std::min<std::uint64_t>(*size - done, (0x7FFFFFFFull / frame) * frame);
        found_.sound.push_back({at + done, std::uint32_t(piece)});
        done += piece;
    }
    ++pcmChunk_;
    at += *size;
    return true;
}

Result<bool> Finder::takeAac(std::uint64_t& at) {
    AacFrameProver& prover = *setup_.aac;
    buffer_.resize(std::size_t(std::min<std::uint64_t>(end_ - at, prover.maxFrameSize())));
    if (auto read = source_.read(at, buffer_); !read) return read.failure();
    const auto length = prover.frameLength(buffer_);
    if (!length) return false;
    found_.sound.push_back({at, std::uint32_t(*length)});
    at += *length;
    return true;
}

Result<bool> Finder::passMetadata(std::uint64_t& at) {
    for (const std::uint32_t size : setup_.metadataSampleSizes) {
        if (size < 8 || size > 64 * 1024 || size > end_ - at) continue;
        buffer_.resize(size);
        if (auto read = source_.read(at, buffer_); !read) return read.failure();
        std::size_t i = 0;
        while (i + 8 <= buffer_.size()) {
            const std::uint32_t box = std::uint32_t(buffer_[i]) << 24 | std::uint32_t(buffer_[i + 1]) << 16 |
                                      std::uint32_t(buffer_[i + 2]) << 8 | buffer_[i + 3];
            // Keyed metadata: each item a box named by its key's local ID, a small number (0 in an empty sample).
            const std::uint32_t key = std::uint32_t(buffer_[i + 4]) << 24 | std::uint32_t(buffer_[i + 5]) << 16 |
                                      std::uint32_t(buffer_[i + 6]) << 8 | buffer_[i + 7];
            if (box < 8 || box > buffer_.size() - i || key > 0xFFFF) break;
            i += box;
        }
        if (i != buffer_.size()) continue;
        found_.metadataBytes += size;
        at += size;
        return true;
    }
    return false;
}

Result<FoundSamples> Finder::run(std::uint64_t begin, const std::atomic<bool>* cancelFlag,
                                 const std::function<void(double)>& progress) {
    std::uint64_t at = begin, reported = begin;
    while (at < end_) {
        if (cancelFlag && cancelFlag->load()) return cancelled();
        if (progress && at - reported >= BytesPerProgress) {
            progress(double(at - begin) / double(end_ - begin));
            reported = at;
        }
        auto video = takeVideo(at);
        if (!video) return video.failure();
        if (*video) continue;
        auto zeros = zerosAt(at);
        if (!zeros) return zeros.failure();
        if (*zeros < ZeroRun && *zeros < end_ - at) {
            // Metadata first: its boxes are told apart with certainty, while
            // mostly zero bytes can pass for a frame of silence.
            auto passed = passMetadata(at);
            if (!passed) return passed.failure();
            if (*passed) continue;
            Result<bool> sound = false;
            if (setup_.sound == FinderSetup::Sound::Aac) sound = takeAac(at);
            else if (setup_.sound == FinderSetup::Sound::Pcm && (haveVideo_ || found_.video.empty())) sound = takePcm(at);
            if (!sound) return sound.failure();
            if (*sound) continue;
        }
        // Nothing fits here: skip the zeros, then what fits nothing, up to
        // the next key frame.
        const std::uint64_t from = at + *zeros;
        found_.zeroBytes += *zeros;
        haveVideo_ = false;
        auto next = nextKeyFrame(from);
        if (!next) return next.failure();
        const std::uint64_t to = next->value_or(end_);
        // What lies between is lost, less the zeros it ends in.
        if (to > from) {
            auto tail = to;
            // Trailing zero fill before the end is not lost footage.
            if (!*next) {
                std::uint64_t stop = from;
                std::vector<std::uint8_t> block;
                for (std::uint64_t base = from; base < end_;) {
                    block.resize(std::size_t(std::min<std::uint64_t>(end_ - base, 64 * 1024)));
                    if (auto read = source_.read(base, block); !read) return read.failure();
                    for (std::size_t i = 0; i < block.size(); ++i)
                        if (block[i] != 0) stop = base + i + 1;
                    base += block.size();
                }
                found_.zeroBytes += end_ - stop;
                tail = stop;
            }
            found_.lostBytes += tail - from;
        }
        at = to;
    }
    if (progress) progress(1.0);
    return std::move(found_);
}

}  // namespace

Result<FoundSamples> findSamples(const ByteSource& source, std::uint64_t begin, std::uint64_t end, FinderSetup& setup,
                                 const std::atomic<bool>* cancelFlag, const std::function<void(double)>& progress) {
    if (begin > end || end > source.size()) return unreadable("the media data lies outside the file");
    if (setup.sound == FinderSetup::Sound::Aac && !setup.aac) return unreadable("no decoder for the sound");
    const WindowedSource windowed(source);
    Finder finder(windowed, end, setup);
    return finder.run(begin, cancelFlag, progress);
}

}  // namespace tavrelin::media
