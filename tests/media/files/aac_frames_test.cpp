// Raw AAC frames delimited by decoding them, as the rebuild of a recording
// without an index finds its sound. The frames come from an ADTS stream made
// with ffmpeg, whose headers say (independently of the decoder) where each
// frame ends; the headers are stripped, as a QuickTime recording stores them.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/files/support/run_command.h"
#include "platform/media/rebuild/aac_frames.h"
#include "support/temp_folder.h"

namespace tavrelin::mediatests {
namespace {

using Bytes = std::vector<std::uint8_t>;
using media::AacFrameProver;

struct AdtsStream {
    Bytes config;               // the AudioSpecificConfig its headers describe
    std::vector<Bytes> frames;  // raw, headers stripped
};

// Two seconds of stereo with noise in one channel, so that frames differ in length.
const AdtsStream& stream() {
    static const AdtsStream made = [] {
        AdtsStream s;
        test::TempFolder temp;
        const auto file = temp.path() / "sound.aac";
        const auto r = runCommand({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                   "aevalsrc=0.3*sin(440*2*PI*t)+0.2*random(0)|0.3*sin(660*2*PI*t):s=48000:d=2", "-c:a",
                                   "aac", "-b:a", "128k", "-f", "adts", file.string()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::ifstream in(file, std::ios::binary);
        const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        for (std::size_t at = 0; at + 7 <= bytes.size();) {
            if (bytes[at] != 0xFF || (bytes[at + 1] & 0xF0) != 0xF0) break;
            const bool crc = !(bytes[at + 1] & 0x01);
            const std::size_t header = crc ? 9 : 7;
            const std::size_t length = std::size_t(bytes[at + 3] & 0x03) << 11 | std::size_t(bytes[at + 4]) << 3 |
                                       std::size_t(bytes[at + 5]) >> 5;
            if (length <= header || at + length > bytes.size()) break;
            if (s.config.empty()) {
                const unsigned objectType = (bytes[at + 2] >> 6) + 1;
                const unsigned rateIndex = (bytes[at + 2] >> 2) & 0x0F;
                const unsigned channels = (bytes[at + 2] & 0x01) << 2 | bytes[at + 3] >> 6;
                s.config = {std::uint8_t(objectType << 3 | rateIndex >> 1),
                            std::uint8_t((rateIndex & 1) << 7 | channels << 3)};
            }
            s.frames.emplace_back(bytes.begin() + std::ptrdiff_t(at + header), bytes.begin() + std::ptrdiff_t(at + length));
            at += length;
        }
        return s;
    }();
    return made;
}

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Each frame found where it begins, one after another, in a run of sound as a chunk holds it.
TEST(AacFrames, FindsEveryFrameOfARunExactly) {
    const auto& s = stream();
    ASSERT_GT(s.frames.size(), 90u);
    auto prover = AacFrameProver::open(s.config);
    ASSERT_NE(prover, nullptr);
    Bytes run;
    for (const auto& f : s.frames) run.insert(run.end(), f.begin(), f.end());
    std::size_t at = 0;
    for (std::size_t i = 0; i < s.frames.size(); ++i) {
        const std::size_t window = std::min(run.size() - at, prover->maxFrameSize());
        const auto length = prover->frameLength(std::span(run).subspan(at, window));
        ASSERT_TRUE(length.has_value()) << "frame " << i;
        ASSERT_EQ(*length, s.frames[i].size()) << "frame " << i;
        at += *length;
    }
}

// What may follow a frame: the frame is taken alone, never with bytes after
// it, even bytes that the decoder takes without complaint.
TEST(AacFrames, TakesAFrameWithoutWhatFollowsIt) {
    const auto& s = stream();
    ASSERT_GT(s.frames.size(), 12u);
    auto prover = AacFrameProver::open(s.config);
    ASSERT_NE(prover, nullptr);
    // Learned first: what follows a frame is another.
    for (std::size_t i = 0; i < 4; ++i) ASSERT_TRUE(prover->frameLength(joined({s.frames[i], s.frames[i + 1]})));
    struct Case {
        const char* what;
        Bytes after;
    };
    const std::vector<Case> cases{
        {"a lone END element (a block without sound)", {0xE0}},
        {"two of them", {0xE0, 0xE0}},
        {"a fill element of one byte, then END", {0xC2, 0x01, 0xC0}},
        {"a 4-byte length of a NAL unit", {0x00, 0x00, 0x1F, 0x40, 0x41, 0x9A}},
        {"zeros (which the decoder passes over)", Bytes(32, 0)},
        {"nothing", {}},
    };
    std::size_t i = 5;
    for (const auto& c : cases) {
        const Bytes& frame = s.frames[i++];
        const Bytes& next = s.frames[i];
        const auto length = prover->frameLength(joined({frame, c.after, next}));
        ASSERT_TRUE(length.has_value()) << c.what;
        EXPECT_EQ(*length, frame.size()) << c.what;
        EXPECT_TRUE(prover->proves(frame)) << c.what;
        if (!c.after.empty()) {
            EXPECT_FALSE(prover->proves(joined({frame, c.after}))) << c.what;
        }
    }
    // A frame cut short is no frame, at the end of the data or before others.
    const Bytes& frame = s.frames[i];
    const Bytes cut(frame.begin(), frame.end() - 1);
    EXPECT_FALSE(prover->frameLength(cut).has_value());
    EXPECT_FALSE(prover->proves(cut));
}

// Frames of another configuration are not taken, and configurations whose
// frames do not end in an END element are refused outright.
TEST(AacFrames, RefusesOtherConfigurations) {
    const auto& s = stream();
    ASSERT_FALSE(s.frames.empty());
    // Mono at the same rate: the stereo frames' channel pair has no place in it.
    auto mono = AacFrameProver::open(Bytes{0x11, 0x88});
    ASSERT_NE(mono, nullptr);
    EXPECT_FALSE(mono->frameLength(joined({s.frames[0], s.frames[1]})).has_value());
    EXPECT_FALSE(mono->proves(s.frames[0]));
    struct Case {
        const char* what;
        Bytes config;
        bool opens;
    };
    const std::vector<Case> cases{
        {"AAC LC, 48 kHz stereo", {0x11, 0x90}, true},
        {"HE-AAC signalled explicitly over AAC LC", {0x2B, 0x23, 0x10}, true},
        {"ER AAC LC", {0x89, 0x91, 0x00}, false},
        {"ER AAC LD", {0xB9, 0x91, 0x00}, false},
        {"too short", {0x11}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(AacFrameProver::open(c.config) != nullptr, c.opens) << c.what;
}

}  // namespace
}  // namespace tavrelin::mediatests
