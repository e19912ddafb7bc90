// The sample finder of a recording without an index, over any bytes: the
// first byte picks the sound (none, AAC, PCM), the rest is media data
// walked with the configuration of a 320x240 x264 stream. Every sample found
// must lie inside the data, none may overlap another, and the bytes found,
// lost and zero may not add up to more than there are. Parameter sets and
// slice headers of both codecs are read from the same bytes, and so is a
// date in the boxes a recording holds beside its media data.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/io/byte_source.h"
#include "platform/media/rebuild/aac_frames.h"
#include "platform/media/rebuild/rebuilt_movie.h"
#include "platform/media/rebuild/recording_date.h"
#include "platform/media/rebuild/sample_finder.h"
#include "platform/media/rebuild/video_stream.h"

using namespace tavrelin::media;

namespace {

const std::vector<std::uint8_t> AvcConfiguration{
    0x01, 0x64, 0x00, 0x0d, 0xff, 0xe1, 0x00, 0x19, 0x67, 0x64, 0x00, 0x0d, 0xac, 0xd9, 0x41, 0x41, 0xfb, 0x01,
    0x10, 0x00, 0x00, 0x03, 0x00, 0x10, 0x00, 0x00, 0x03, 0x03, 0xc0, 0xf1, 0x42, 0x99, 0x60, 0x01, 0x00, 0x06,
    0x68, 0xeb, 0xe3, 0xcb, 0x22, 0xc0, 0xfd, 0xf8, 0xf8, 0x00};

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::vector<std::uint8_t> bytes(data + 1, data + size);

    for (auto codec : {VideoCodec::H264, VideoCodec::HEVC}) {
        VideoStream loose(codec, 4);
        loose.addParameterSet(bytes);
        (void)loose.slice(bytes);
    }

    auto stream = VideoStream::fromConfiguration(VideoCodec::H264, AvcConfiguration);
    check(stream.has_value());
    static std::unique_ptr<AacFrameProver> prover = AacFrameProver::open(std::vector<std::uint8_t>{0x11, 0x90});
    check(prover != nullptr);
    FinderSetup setup;
    setup.video = *stream;
    setup.nalTypes = {1, 5, 6, 7, 8};
    switch (data[0] % 3) {
    case 1:
        setup.sound = FinderSetup::Sound::Aac;
        setup.aac = prover.get();
        break;
    case 2:
        setup.sound = FinderSetup::Sound::Pcm;
        setup.pcmFrameBytes = 4;
        setup.pcmChunkSizes = {64, 4096};
        break;
    default:
        break;
    }
    MemoryByteSource source(bytes);
    // The same bytes as a recording's boxes beside its media data, read for its date.
    (void)secondsSince1904(std::string(bytes.begin(), bytes.begin() + std::ptrdiff_t(std::min<std::size_t>(bytes.size(), 40))));
    if (auto recording = interruptedRecording(source); recording && *recording)
        (void)recordingDate(source, (*recording)->topLevel);
    auto found = findSamples(source, 0, bytes.size(), setup);
    if (!found) return 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    for (const auto& v : found->video) spans.push_back({v.offset, v.size});
    for (const auto& s : found->sound) spans.push_back({s.offset, s.size});
    std::uint64_t total = 0;
    for (const auto& [offset, length] : spans) {
        check(length > 0 && offset <= bytes.size() && length <= bytes.size() - offset);
        total += length;
    }
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 1; i < spans.size(); ++i) check(spans[i - 1].first + spans[i - 1].second <= spans[i].first);
    check(total + found->lostBytes + found->zeroBytes <= bytes.size());
    return 0;
}
