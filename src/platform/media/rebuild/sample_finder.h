#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "platform/media/io/byte_source.h"
#include "platform/media/rebuild/aac_frames.h"
#include "platform/media/rebuild/video_stream.h"

namespace tavrelin::media {

// What the samples of a recording without an index look like, as its
// reference tells: the video stream's parameter sets and NAL types, and the
// sound track (if any) with how its samples are told apart.
struct FinderSetup {
    VideoStream video{VideoCodec::H264, 4};
    std::set<std::uint8_t> nalTypes;   // the NAL unit types the reference's stream uses
    enum class Sound { None, Aac, Pcm } sound = Sound::None;
    AacFrameProver* aac = nullptr;     // Sound::Aac
    std::uint32_t pcmFrameBytes = 0;   // Sound::Pcm: the bytes of one sample of every channel
    std::vector<std::uint64_t> pcmChunkSizes;  // Sound::Pcm: the reference's chunk sizes, in order
    // The sample sizes of the reference's timed metadata tracks,
    // whose samples are lists of boxes: such a sample between the pictures
    // is told by its boxes filling it exactly, and passed over (its track is
    // left out) rather than lost.
    std::vector<std::uint32_t> metadataSampleSizes;
};

struct FoundVideo {
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
    bool key = false;
    std::int64_t order = 0;  // picture order, growing across key frames
    std::uint32_t epoch = 0; // how often the picture order count started over before it
};

struct FoundSound {
    std::uint64_t offset = 0;
    std::uint32_t size = 0;  // AAC: one frame; PCM: a whole run of samples
};

struct FoundSamples {
    std::vector<FoundVideo> video;
    std::vector<FoundSound> sound;
    // Bytes that fit nothing (a torn last sample, damage), not counting
    // zero-filled stretches, which never held anything.
    std::uint64_t lostBytes = 0;
    std::uint64_t zeroBytes = 0;
    // Samples of timed metadata passed over.
    std::uint64_t metadataBytes = 0;
};

// Finds the samples in [begin, end) of `source` in one pass: video access
// units by walking their NAL units, each checked (and in-band parameter sets
// read); between them the sound. Bytes that fit nothing are counted as lost
// and never become a sample; after them, finding resumes at the next key
// frame. `progress` hears the fraction done.
Result<FoundSamples> findSamples(const ByteSource& source, std::uint64_t begin, std::uint64_t end, FinderSetup& setup,
                                 const std::atomic<bool>* cancelFlag = nullptr,
                                 const std::function<void(double)>& progress = {});

}  // namespace tavrelin::media
