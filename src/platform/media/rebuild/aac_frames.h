#pragma once

#include <bitset>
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
// them. A frame is a run of syntax elements closed by an END element (three
// one bits) and zero bits up to the next byte; libavcodec's decoder reads
// exactly that, and fails on a frame cut short, since the zeros it reads past
// the end never make an END. So a run of bytes is one frame exactly when one
// decoder call takes all of it, turns it into one whole frame and its last
// byte is not zero (the decoder also swallows zero bytes after a frame).
// Every frame it answers for has been decoded so, which is also the proof
// that it is AAC of this configuration at all.
class AacFrameProver {
public:
    // Nothing when the configuration is not one the decoder takes.
    static std::unique_ptr<AacFrameProver> open(std::span<const std::uint8_t> audioSpecificConfig);
    ~AacFrameProver();
    AacFrameProver(const AacFrameProver&) = delete;
    AacFrameProver& operator=(const AacFrameProver&) = delete;

    // The length of the frame `bytes` begins with; nothing when no prefix of
    // it is one. Finding it costs about one decode: the ends tried first are
    // the places where an END can close a frame and two bytes follow that
    // have followed a proven frame before; only when none of them proves does
    // a search by halving (a dozen decodes) look for it.
    std::optional<std::size_t> frameLength(std::span<const std::uint8_t> bytes);
    // Whether `frame` is, whole, exactly one frame.
    bool proves(std::span<const std::uint8_t> frame);

    std::uint32_t samplesPerFrame() const { return samplesPerFrame_; }
    // The most bytes one frame of this configuration takes (6144 bits a channel).
    std::size_t maxFrameSize() const { return maxFrameSize_; }

private:
    explicit AacFrameProver(std::unique_ptr<AvDecoder> decoder);
    // Whether the first `length` bytes decode to a whole frame (and nothing
    // else follows it in them, when `whole`).
    bool decodes(std::span<const std::uint8_t> bytes, std::size_t length, bool whole);
    std::optional<std::size_t> searchLength(std::span<const std::uint8_t> bytes);

    std::unique_ptr<AvDecoder> decoder_;
    std::uint32_t samplesPerFrame_ = 1024;
    std::size_t maxFrameSize_ = 768 * 8;
    int channels_ = 0;          // as configured; 0 when the configuration leaves it to the frames
    bool explicitSbr_ = false;
    // The two bytes seen right after a proven frame: the start of the next
    // frame, or of the video's length field. A handful, so that few of the
    // places an END could close a frame are tried.
    std::bitset<65536> follows_;
};

}  // namespace tavrelin::media
