#include "platform/media/encode/flac_stretch_encoding.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "platform/media/encode/flac_frame_number.h"
#include "platform/media/encode/ordered_work.h"

namespace tavrelin::media {
namespace {

// Source bytes read and handed to the encoder at a time.
constexpr std::uint64_t PieceBytes = 128 * 1024;

struct EncodedStretch {
    std::vector<std::uint8_t> flac;                               // the renumbered frames
    std::vector<std::pair<std::uint32_t, std::uint32_t>> frames;  // each frame's bytes and block size
    std::uint64_t pcmBytes = 0;
    FlacStreamInfo info{};
};

Failure notEncoded() { return {FailureKind::IO, "The audio could not be encoded."}; }

struct StretchPlan {
    std::uint32_t blockSize = 0;
    std::uint64_t blocksPerStretch = 0;
    std::uint64_t framesPerStretch = 0;
    std::size_t count = 0;
};

StretchPlan planStretches(const PcmReader& pcm, std::uint32_t blockSize) {
    StretchPlan plan;
    plan.blockSize = blockSize;
    const std::uint64_t blockBytes = std::uint64_t(blockSize) * pcm.format().bytesPerFrame();
    plan.blocksPerStretch = std::max<std::uint64_t>(1, StretchPcmBytes / std::max<std::uint64_t>(1, blockBytes));
    plan.framesPerStretch = plan.blocksPerStretch * blockSize;
    // An empty track is still one (empty) stream.
    plan.count = std::size_t(std::max<std::uint64_t>(
        1, (pcm.totalFrames() + plan.framesPerStretch - 1) / plan.framesPerStretch));
    return plan;
}

Result<EncodedStretch> encodeStretch(const PcmReader& pcm, const StretchPlan& plan, std::size_t index,
                                     const EncodeControl& control) {
    const PcmFormat& format = pcm.format();
    const std::uint64_t first = index * plan.framesPerStretch;
    const std::uint64_t count = std::min(plan.framesPerStretch, pcm.totalFrames() - first);
    const bool last = index + 1 == plan.count;
    EncodedStretch out;
    out.pcmBytes = count * format.bytesPerFrame();

    // Every frame but the stream's last holds a whole block, so a frame's
    // number in the stream is its stretch's first block plus its place.
    std::uint64_t number = index * plan.blocksPerStretch, framesSeen = 0;
    auto keep = [&](std::span<const std::uint8_t> frame, std::uint32_t blockSize) -> Result<void> {
        framesSeen += blockSize;
        if (blockSize != plan.blockSize && !(last && framesSeen == count)) return notEncoded();
        const std::size_t before = out.flac.size();
        if (number > std::numeric_limits<std::uint32_t>::max() ||
            !appendRenumberedFlacFrame(frame, std::uint32_t(number), out.flac))
            return notEncoded();
        out.frames.emplace_back(std::uint32_t(out.flac.size() - before), blockSize);
        ++number;
        return {};
    };
    auto encoder = FlacEncoder::create(format, count, keep, FlacCompressionLevel, plan.blockSize);
    if (!encoder) return encoder.failure();

    const std::uint64_t piece = std::max<std::uint64_t>(1, PieceBytes / format.bytesPerFrame());
    std::vector<std::uint8_t> bytes;
    std::vector<std::int32_t> samples;
    for (std::uint64_t done = 0; done < count;) {
        if (control.cancelled && control.cancelled->load()) return cancelled();
        const std::uint64_t frames = std::min(piece, count - done);
        if (auto read = pcm.read(first + done, frames, bytes, samples); !read) return read.failure();
        if (auto encoded = (*encoder)->process(samples.data(), std::uint32_t(frames)); !encoded)
            return encoded.failure();
        done += frames;
    }
    auto info = (*encoder)->finish();
    if (!info) return info.failure();
    if (framesSeen != count) return notEncoded();
    out.info = *info;
    return out;
}

// The block size of a stream of `frames` samples when the level's
// `levelBlockSize` would put them all into one frame: GStreamer's MP4 demuxer
// takes a track of one sample that lasts less than a fifth of the movie for
// a preview picture and leaves it out (the whole movie, when it is the only
// track), so such a stream gets the largest of FLAC's subset block sizes
// that makes two frames or more. At most 192 samples cannot be split so.
std::uint32_t blockSizeFor(std::uint64_t frames, std::uint32_t levelBlockSize) {
    if (frames > levelBlockSize) return levelBlockSize;
    constexpr std::uint32_t SubsetSizes[] = {4096, 2304, 2048, 1152, 1024, 576, 512, 256, 192};
    for (auto size : SubsetSizes)
        if (size < frames && size <= levelBlockSize) return size;
    return levelBlockSize;
}

}  // namespace

Result<FlacStreamInfo> encodeFlacInStretches(const PcmReader& pcm, const FlacEncoder::FrameSink& sink,
                                             const EncodeControl& control) {
    // libFLAC settles the block size of a level when an encoder starts.
    auto probe = FlacEncoder::create(pcm.format(), 0, [](auto, auto) -> Result<void> { return {}; });
    if (!probe) return probe.failure();
    const std::uint32_t levelBlockSize = (*probe)->blockSize();
    probe->reset();
    if (levelBlockSize == 0) return notEncoded();
    const std::uint32_t blockSize = blockSizeFor(pcm.totalFrames(), levelBlockSize);
    const StretchPlan plan = planStretches(pcm, blockSize);

    FlacStreamInfoFields fields;
    std::uint32_t minFrame = std::numeric_limits<std::uint32_t>::max(), maxFrame = 0;
    const std::function<Result<EncodedStretch>(std::size_t)> work = [&](std::size_t i) {
        return encodeStretch(pcm, plan, i, control);
    };
    const std::function<Result<void>(std::size_t, EncodedStretch&)> deliver =
        [&](std::size_t i, EncodedStretch& stretch) -> Result<void> {
        if (i == 0) fields = unpackStreamInfo(stretch.info);
        std::size_t at = 0;
        for (const auto& [bytes, blockSize] : stretch.frames) {
            if (auto sunk = sink(std::span(stretch.flac).subspan(at, bytes), blockSize); !sunk) return sunk;
            at += bytes;
            minFrame = std::min(minFrame, bytes);
            maxFrame = std::max(maxFrame, bytes);
        }
        if (control.progress) control.progress(stretch.pcmBytes);
        return {};
    };
    if (auto encoded = runInOrder(plan.count, workThreads(control.threads), work, deliver); !encoded)
        return encoded.failure();

    fields.minFrameSize = maxFrame == 0 ? 0 : minFrame;
    fields.maxFrameSize = maxFrame;
    fields.totalSamples = pcm.totalFrames();
    fields.md5 = {};  // the stream's digest comes from StreamDigest
    return packStreamInfo(fields);
}

}  // namespace tavrelin::media
