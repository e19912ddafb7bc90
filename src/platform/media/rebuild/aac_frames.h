#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace tavrelin::media {

struct AvDecoder;

// The AudioSpecificConfig inside an `esds` payload (its DecoderSpecificInfo),
// empty when there is none.
std::vector<std::uint8_t> audioSpecificConfig(std::span<const std::uint8_t> esdsPayload);

// Delimits raw AAC frames (no ADTS header tells their length) by decoding
// them: a frame ends with its END element, and the decoder fails on any
// shorter prefix, so the frame's length is the shortest prefix that decodes
// to one whole frame. Every frame it answers for has been decoded, which is
// also the proof that it is AAC of this configuration at all.
class AacFrameProver {
public:
    // Nothing when the configuration is not one the decoder takes.
    static std::unique_ptr<AacFrameProver> open(std::span<const std::uint8_t> audioSpecificConfig);
    ~AacFrameProver();
    AacFrameProver(const AacFrameProver&) = delete;
    AacFrameProver& operator=(const AacFrameProver&) = delete;

    // The length of the frame `bytes` begins with; nothing when no prefix of
    // it decodes as one.
    std::optional<std::size_t> frameLength(std::span<const std::uint8_t> bytes);
    // Whether `frame` decodes, whole, as exactly one frame.
    bool proves(std::span<const std::uint8_t> frame);

    std::uint32_t samplesPerFrame() const { return samplesPerFrame_; }
    // The most bytes one frame of this configuration takes (6144 bits a channel).
    std::size_t maxFrameSize() const { return maxFrameSize_; }

private:
    explicit AacFrameProver(std::unique_ptr<AvDecoder> decoder);
    // Whether the first `length` bytes decode as a whole frame.
    bool decodes(std::span<const std::uint8_t> bytes, std::size_t length, bool whole);

    std::unique_ptr<AvDecoder> decoder_;
    std::uint32_t samplesPerFrame_ = 1024;
    std::size_t maxFrameSize_ = 768 * 8;
};

}  // namespace tavrelin::media
