#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tavrelin::media {

enum class VideoCodec { H264, HEVC };

// What a sequence parameter set says that a recovered stream has to match
// its reference in, and what its slices' headers need to be read.
struct SequenceParameters {
    std::uint32_t id = 0;
    std::uint32_t profile = 0;
    std::uint32_t width = 0;   // luma samples, before cropping
    std::uint32_t height = 0;
    std::uint32_t chromaFormat = 1;
    bool separateColourPlane = false;
    // H.264
    std::uint32_t log2MaxFrameNum = 4;
    std::uint32_t pocType = 0;
    std::uint32_t log2MaxPocLsb = 4;
    bool frameMbsOnly = true;
    std::uint32_t picSizeInMbs = 0;
    // HEVC
    std::uint32_t picSizeInCtbs = 0;
};

struct PictureParameters {
    std::uint32_t id = 0;
    std::uint32_t spsId = 0;
    // H.264
    bool bottomFieldPicOrderPresent = false;
    // HEVC
    bool dependentSliceSegments = false;
    bool outputFlagPresent = false;
    std::uint32_t extraSliceHeaderBits = 0;
};

// The start of one slice: enough to tell where a picture begins, whether it
// is a key frame, and when it is shown.
struct SliceStart {
    std::uint8_t nalType = 0;
    bool firstInPicture = false;
    bool key = false;          // IDR (H.264) or IRAP (HEVC)
    bool reference = true;     // H.264 nal_ref_idc != 0; HEVC: not a sub-layer non-reference picture
    std::uint8_t temporalId = 0;
    std::uint32_t ppsId = 0;
    std::uint32_t frameNum = 0;
    std::uint32_t pocLsb = 0;
    std::uint32_t firstMb = 0;
};

// The parameter sets of one video stream (from its decoder configuration and
// in band) and the reader of its NAL unit headers and slice headers. Every
// read is bounded; a unit that does not parse is answered with nothing.
class VideoStream {
public:
    VideoStream(VideoCodec codec, unsigned nalLengthSize) : codec_(codec), nalLengthSize_(nalLengthSize) {}

    VideoCodec codec() const { return codec_; }
    unsigned nalLengthSize() const { return nalLengthSize_; }

    // Reads the parameter sets of an `avcC` or `hvcC` payload and its NAL
    // length size. Nothing when it does not parse.
    static std::optional<VideoStream> fromConfiguration(VideoCodec codec, std::span<const std::uint8_t> payload);

    std::uint8_t nalType(std::span<const std::uint8_t> nal) const;
    bool forbiddenBitClear(std::span<const std::uint8_t> nal) const { return !nal.empty() && (nal[0] & 0x80) == 0; }
    bool isVcl(std::uint8_t type) const;
    bool isParameterSet(std::uint8_t type) const;
    // A unit of this type that follows a picture's slices begins the next access unit.
    bool beginsAccessUnit(std::uint8_t type) const;
    bool isKey(std::uint8_t type) const;

    // Reads a parameter set and keeps it (replacing one of its id). False
    // when it does not parse.
    bool addParameterSet(std::span<const std::uint8_t> nal);
    std::optional<SliceStart> slice(std::span<const std::uint8_t> nal) const;

    const SequenceParameters* sequence(std::uint32_t ppsId) const;
    // The first sequence parameter set held (the configuration's own).
    const SequenceParameters* firstSequence() const { return sps_.empty() ? nullptr : &sps_.begin()->second; }

private:
    bool addAvcSps(std::span<const std::uint8_t> rbsp);
    bool addAvcPps(std::span<const std::uint8_t> rbsp);
    bool addHevcSps(std::span<const std::uint8_t> rbsp);
    bool addHevcPps(std::span<const std::uint8_t> rbsp);

    VideoCodec codec_;
    unsigned nalLengthSize_;
    std::map<std::uint32_t, SequenceParameters> sps_;
    std::map<std::uint32_t, PictureParameters> pps_;
};

// The picture order of the pictures of a stream in decoding order, as a
// number that grows across key frames: composition offsets follow from it.
class PictureOrder {
public:
    explicit PictureOrder(VideoCodec codec) : codec_(codec) {}
    // The order of the next picture, from its first slice.
    std::int64_t next(const SliceStart& slice, const SequenceParameters& sps);
    // How many times the count started over (at key frames that reset it)
    // before the last picture.
    std::uint32_t epoch() const { return epoch_; }

private:
    VideoCodec codec_;
    bool started_ = false;
    std::int64_t epochBase_ = 0;   // added to the picture order count since the last reset
    std::int64_t largest_ = 0;     // the largest order handed out
    std::int64_t prevMsb_ = 0;
    std::uint32_t prevLsb_ = 0;
    std::uint32_t prevFrameNum_ = 0;
    std::int64_t frameNumOffset_ = 0;
    std::uint32_t epoch_ = 0;
};

}  // namespace tavrelin::media
