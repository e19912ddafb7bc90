// PCM encoded as FLAC in stretches on several threads: the frames joined
// into one stream that libFLAC's own decoder reads (CRCs, frame numbers and
// the STREAMINFO MD5 checked), the same bytes on any number of threads, and
// the check after writing that holds only for the source's samples.
#include <FLAC/stream_decoder.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/media/encode/flac_encoder.h"
#include "platform/media/encode/flac_frame_number.h"
#include "platform/media/encode/flac_track.h"
#include "platform/media/encode/md5.h"
#include "platform/media/encode/ordered_work.h"
#include "platform/media/encode/pcm_samples.h"
#include "platform/media/verify/flac_check.h"

namespace tavrelin::media::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A file in memory, closed at the end.
struct MemoryFile {
    int fd = ::memfd_create("tavrelin-flac-test", 0);
    ~MemoryFile() { ::close(fd); }
    void write(const Bytes& bytes, std::uint64_t at) const {
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), off_t(at)), ssize_t(bytes.size()));
    }
    Bytes read(std::uint64_t at, std::size_t size) const {
        Bytes bytes(size);
        EXPECT_EQ(::pread(fd, bytes.data(), size, off_t(at)), ssize_t(size));
        return bytes;
    }
};

class MemorySink final : public AppendSink {
public:
    Result<void> append(std::span<const std::uint8_t> bytes) override {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return {};
    }
    std::uint64_t size() const override { return bytes_.size(); }
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
};

// A tone under noise (FLAC neither stores it verbatim nor as constant),
// stored as `format` says, in chunks of uneven length with other bytes
// between them, as a movie interleaves audio with video.
struct PcmSource {
    PcmFormat format;
    MemoryFile file;
    std::vector<PcmChunk> chunks;
    std::vector<std::int32_t> samples;  // as FLAC takes them, interleaved

    PcmSource(const PcmFormat& f, std::uint64_t frames) : format(f) {
        std::uint32_t noise = 12345;
        const double full = std::ldexp(1.0, int(f.bitsPerSample) - 1) - 1;
        Bytes bytes;
        for (std::uint64_t i = 0; i < frames; ++i)
            for (std::uint32_t c = 0; c < f.channels; ++c) {
                noise = noise * 1664525u + 1013904223u;
                const double value = 0.5 * std::sin(double(i) * (0.01 + 0.003 * c)) + 0.1 * (double(noise >> 8) / 16777216.0 - 0.5);
                const auto sample = std::int32_t(std::lround(value * full));
                const std::uint32_t stored = f.isSigned ? std::uint32_t(sample) : std::uint32_t(sample + 128);
                for (std::uint32_t b = 0; b < f.bytesPerSample; ++b) {
                    const std::uint32_t shift = 8 * (f.bigEndian ? f.bytesPerSample - 1 - b : b);
                    bytes.push_back(std::uint8_t(stored >> shift));
                }
            }
        samples.resize(bytes.size() / f.bytesPerSample);
        pcmToSamples(f, bytes, samples.data());
        static constexpr std::uint64_t Lengths[] = {1000, 48000, 7, 130000, 4096, 90001};
        std::uint64_t offset = 100, done = 0;
        for (std::size_t i = 0; done < frames; ++i) {
            const std::uint64_t n = std::min(Lengths[i % std::size(Lengths)], frames - done);
            PcmChunk chunk{offset, n * f.bytesPerFrame(), n};
            file.write(Bytes(bytes.begin() + std::ptrdiff_t(done * f.bytesPerFrame()),
                             bytes.begin() + std::ptrdiff_t((done + n) * f.bytesPerFrame())),
                       offset);
            chunks.push_back(chunk);
            offset += chunk.bytes + 333;  // another track's chunk
            done += n;
        }
    }

    FlacTrack track() const {
        FlacTrack t;
        t.format = format;
        t.sourceChunks = chunks;
        t.totalFrames = samples.size() / format.channels;
        return t;
    }
};

struct Encoded {
    FlacTrack track;
    Bytes frames;
};

Encoded encode(const PcmSource& source, unsigned threads) {
    std::vector<FlacTrack> tracks{source.track()};
    MemorySink sink;
    EncodeControl control;
    control.threads = threads;
    auto encoded = encodeFlacTracks(tracks, source.file.fd, sink, control);
    EXPECT_TRUE(encoded) << encoded.failure().reason;
    // The digest, computed beside the encoders, goes where the writer puts it.
    FlacTrack& track = tracks[0];
    EXPECT_TRUE(track.digest);
    if (auto digest = track.digest ? track.digest->result() : Failure{}; digest)
        std::copy(digest->begin(), digest->end(), track.streamInfo.begin() + 18);
    EXPECT_TRUE(std::any_of(track.streamInfo.begin() + 18, track.streamInfo.end(), [](auto b) { return b != 0; }));
    return {std::move(track), sink.bytes()};
}

Bytes streamHead(const FlacStreamInfo& info) {
    const Bytes marker{'f', 'L', 'a', 'C', 0x80, 0, 0, 34};
    Bytes head(marker.size() + info.size());
    std::copy(marker.begin(), marker.end(), head.begin());
    std::copy(info.begin(), info.end(), head.begin() + std::ptrdiff_t(marker.size()));
    return head;
}

// A FLAC stream decoded by libFLAC with its MD5 checked.
struct Decoded {
    std::vector<std::int32_t> samples;  // interleaved
    std::vector<std::uint64_t> firstSamples;  // each frame's, as its header numbers it
    int errors = 0;
    bool md5Holds = false;
};

Decoded decode(const Bytes& stream) {
    struct Client {
        const Bytes* stream;
        std::size_t at = 0;
        Decoded out;
    } client{&stream, 0, {}};
    auto read = [](const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* c) {
        auto& self = *static_cast<Client*>(c);
        *bytes = std::min(*bytes, self.stream->size() - self.at);
        std::memcpy(buffer, self.stream->data() + self.at, *bytes);
        self.at += *bytes;
        return *bytes ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    };
    auto write = [](const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const channels[],
                    void* c) {
        auto& out = static_cast<Client*>(c)->out;
        out.firstSamples.push_back(frame->header.number.sample_number);
        for (unsigned i = 0; i < frame->header.blocksize; ++i)
            for (unsigned ch = 0; ch < frame->header.channels; ++ch) out.samples.push_back(channels[ch][i]);
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    auto error = [](const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* c) {
        ++static_cast<Client*>(c)->out.errors;
    };
    FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
    FLAC__stream_decoder_set_md5_checking(decoder, true);
    EXPECT_EQ(FLAC__stream_decoder_init_stream(decoder, read, nullptr, nullptr, nullptr, nullptr, write, nullptr, error,
                                               &client),
              FLAC__STREAM_DECODER_INIT_STATUS_OK);
    EXPECT_TRUE(FLAC__stream_decoder_process_until_end_of_stream(decoder));
    client.out.md5Holds = FLAC__stream_decoder_finish(decoder);
    FLAC__stream_decoder_delete(decoder);
    return client.out;
}

struct FormatCase {
    const char* name;
    PcmFormat format;
    std::uint64_t frames;
    std::uint64_t block = 4096;  // samples per frame but the last
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class FlacStretches : public ::testing::TestWithParam<FormatCase> {};

// The joined stream is one FLAC stream: libFLAC decodes it without an error
// to the source's samples, numbered in order, and the MD5 computed beside
// the encoders is the one it finds.
TEST_P(FlacStretches, JoinIntoOneStreamThatDecodesToTheSourceOnAnyNumberOfThreads) {
    const PcmSource source(GetParam().format, GetParam().frames);
    const Encoded one = encode(source, 1);
    const Encoded four = encode(source, 4);
    EXPECT_TRUE(one.frames == four.frames) << "the frames depend on the number of threads";
    EXPECT_EQ(one.track.streamInfo, four.track.streamInfo);
    EXPECT_EQ(one.track.samples->sampleSizes(), four.track.samples->sampleSizes());

    Bytes stream = streamHead(four.track.streamInfo);
    stream.insert(stream.end(), four.frames.begin(), four.frames.end());
    const Decoded decoded = decode(stream);
    EXPECT_EQ(decoded.errors, 0);
    EXPECT_TRUE(decoded.md5Holds);
    EXPECT_TRUE(decoded.samples == source.samples) << "the decoded samples differ from the source's";
    ASSERT_EQ(decoded.firstSamples.size(), four.track.samples->sampleCount());
    // Every frame but the last holds one block (STREAMINFO's least size).
    const std::uint64_t block = std::uint64_t(four.track.streamInfo[0]) << 8 | four.track.streamInfo[1];
    EXPECT_EQ(block, GetParam().block);
    for (std::size_t i = 0; i < decoded.firstSamples.size(); ++i)
        ASSERT_EQ(decoded.firstSamples[i], i * block) << "frame " << i;

}

INSTANTIATE_TEST_SUITE_P(
    Formats, FlacStretches,
    ::testing::Values(
        // 171 frames in 6 stretches: frame numbers past 127 take two bytes.
        FormatCase{"s16le_stereo", {2, 16, 2, 48000, false, true}, 700001},
        FormatCase{"s24be_six_channels", {6, 24, 3, 48000, true, true}, 120000},
        FormatCase{"u8_mono", {1, 8, 1, 8000, false, false}, 1100000},
        // Shorter than one block: two frames of a smaller subset size (a
        // stream of one frame is one GStreamer finds no frame in), one stretch.
        FormatCase{"s16be_mono_short", {1, 16, 2, 44100, true, true}, 1000, 576},
        FormatCase{"s16le_one_block", {1, 16, 2, 48000, false, true}, 4096, 2304},
        // Too short for two frames of a subset size: one frame.
        FormatCase{"s16le_tiny", {1, 16, 2, 48000, false, true}, 150}),
    [](const auto& info) { return std::string(info.param.name); });

// A frame given a number of any coded length decodes at that number's place.
TEST(FlacFrameNumber, RenumberedFramesDecodeAtTheirNewPlace) {
    const PcmFormat format{1, 16, 2, 48000, false, true};
    const PcmSource whole(format, 8192);
    const Encoded two = encode(whole, 1);
    ASSERT_EQ(two.track.samples->sampleCount(), 2u);
    // The first frame alone, and the samples of its block.
    const Bytes frame(two.frames.begin(), two.frames.begin() + std::ptrdiff_t(two.track.samples->sampleSizes()[0]));
    const std::vector<std::int32_t> block(whole.samples.begin(), whole.samples.begin() + 4096);
    // Total 0 (unknown), so that libFLAC takes frames far into the stream.
    FlacStreamInfo info = two.track.streamInfo;
    info[13] &= 0xF0;
    std::fill(info.begin() + 14, info.begin() + 18, 0);
    std::fill(info.begin() + 18, info.end(), 0);

    for (const std::uint32_t number : {0u, 1u, 127u, 128u, 2047u, 2048u, 65535u, 65536u, 2097151u, 2097152u,
                                       67108863u, 67108864u, 0x7FFFFFFFu}) {
        SCOPED_TRACE(number);
        Bytes stream = streamHead(info);
        ASSERT_TRUE(appendRenumberedFlacFrame(frame, number, stream));
        const Decoded decoded = decode(stream);
        EXPECT_EQ(decoded.errors, 0);
        ASSERT_EQ(decoded.firstSamples.size(), 1u);
        EXPECT_EQ(decoded.firstSamples[0], std::uint64_t(number) * 4096);
        EXPECT_TRUE(decoded.samples == block);
    }
    Bytes out{1, 2, 3};
    EXPECT_FALSE(appendRenumberedFlacFrame(frame, 0x80000000u, out));
    Bytes notAFrame = frame;
    notAFrame[1] = 0xF9;  // variable block sizes
    EXPECT_FALSE(appendRenumberedFlacFrame(notAFrame, 1, out));
    EXPECT_FALSE(appendRenumberedFlacFrame(std::span(frame).first(5), 1, out));
    EXPECT_EQ(out, (Bytes{1, 2, 3}));
}

// The output as the writer leaves it: each chunk's frames at its offset,
// other bytes between the chunks.
struct WrittenOutput {
    MemoryFile file;
    std::vector<std::uint64_t> chunkOffsets;
    std::vector<std::uint64_t> frameOffsets;
};

void writeOutput(const Encoded& encoded, WrittenOutput& out) {
    const auto& sizes = encoded.track.samples->sampleSizes();
    std::uint64_t at = 4000, sample = 0, from = 0;
    for (const std::uint32_t count : encoded.track.samples->chunkSampleCounts()) {
        out.chunkOffsets.push_back(at);
        std::uint64_t bytes = 0;
        for (std::uint32_t s = 0; s < count; ++s) {
            out.frameOffsets.push_back(at + bytes);
            bytes += sizes[sample++];
        }
        out.file.write(Bytes(encoded.frames.begin() + std::ptrdiff_t(from),
                             encoded.frames.begin() + std::ptrdiff_t(from + bytes)),
                       at);
        from += bytes;
        at += bytes + 1000;
    }
}

// The check holds for what was written, and for nothing else: a flipped bit
// in a frame, a frame that decodes but to other samples than the source's
// now holds, a cancel.
TEST(FlacCheck, HoldsForTheWrittenFramesOnlyWhileTheSourceIsTheSame) {
    const PcmSource source({2, 16, 2, 48000, false, true}, 600000);
    const Encoded encoded = encode(source, 3);
    WrittenOutput out;
    writeOutput(encoded, out);
    auto check = [&](const std::atomic<bool>* cancel = nullptr) {
        return checkFlacTrack(source.file.fd, out.file.fd, encoded.track, out.chunkOffsets, cancel, 3);
    };
    const auto holds = check();
    EXPECT_TRUE(holds) << holds.failure().reason;

    const std::uint64_t inFrame = out.frameOffsets[100] + 40;
    const Bytes before = out.file.read(inFrame, 1);
    out.file.write({std::uint8_t(before[0] ^ 0x10)}, inFrame);
    auto flipped = check();
    ASSERT_FALSE(flipped);
    EXPECT_NE(flipped.failure().reason.find("did not decode to the source's samples"), std::string::npos);
    out.file.write(before, inFrame);
    EXPECT_TRUE(check());

    // One sample of the source's last chunk changed after encoding.
    const PcmChunk& last = source.chunks.back();
    const Bytes sample = source.file.read(last.offset + 10, 1);
    source.file.write({std::uint8_t(sample[0] + 1)}, last.offset + 10);
    auto changed = check();
    ASSERT_FALSE(changed);
    EXPECT_NE(changed.failure().reason.find("did not decode to the source's samples"), std::string::npos);
    source.file.write(sample, last.offset + 10);

    std::atomic<bool> cancel{true};
    auto cancelledCheck = check(&cancel);
    ASSERT_FALSE(cancelledCheck);
    EXPECT_EQ(cancelledCheck.failure().kind, FailureKind::Cancelled);
}

TEST(Md5, GivesTheKnownDigestsHoweverTheBytesArrive) {
    auto hex = [](const std::array<std::uint8_t, 16>& digest) {
        std::string text;
        for (const auto b : digest) text += "0123456789abcdef"[b >> 4], text += "0123456789abcdef"[b & 15];
        return text;
    };
    auto of = [&](const std::string& text) {
        Md5 md5;
        md5.add({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
        return hex(md5.finish());
    };
    EXPECT_EQ(of(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(of("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // 56 bytes: the length no longer fits in the same block.
    EXPECT_EQ(of(std::string(56, 'q')), "266ea7b18061f04ebe140d63ce648567");
    const Bytes million(1000000, 'a');
    Md5 pieces;
    for (std::size_t at = 0, n = 1; at < million.size(); at += n, n = n % 97 + 1)
        pieces.add(std::span(million).subspan(at, std::min(n, million.size() - at)));
    EXPECT_EQ(hex(pieces.finish()), "7707d6ae4e027c70eea2a935c2296f21");
}

// Results are handed on in order; the first failure in that order is the
// one returned, and nothing after it is handed on.
TEST(OrderedWork, DeliversInOrderAndStopsAtTheFirstFailureInOrder) {
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        std::vector<std::size_t> delivered;
        const std::function<Result<std::size_t>(std::size_t)> work = [](std::size_t i) -> Result<std::size_t> {
            if (i == 57 || i == 80) return Failure{FailureKind::IO, "failed at " + std::to_string(i)};
            return i * 2;
        };
        const std::function<Result<void>(std::size_t, std::size_t&)> deliver = [&](std::size_t i, std::size_t& v) {
            EXPECT_EQ(v, i * 2);
            delivered.push_back(i);
            return Result<void>{};
        };
        auto result = runInOrder(100, threads, work, deliver);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.failure().reason, "failed at 57");
        ASSERT_EQ(delivered.size(), 57u);
        for (std::size_t i = 0; i < delivered.size(); ++i) EXPECT_EQ(delivered[i], i);
    }
    // An allocation that fails on a worker thread ends the work like any
    // other failure instead of ending the program.
    const std::function<Result<int>(std::size_t)> throws = [](std::size_t i) -> Result<int> {
        if (i == 3) throw std::bad_alloc();
        return 0;
    };
    const std::function<Result<void>(std::size_t, int&)> ignore = [](std::size_t, int&) { return Result<void>{}; };
    auto result = runInOrder(10, 4, throws, ignore);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.failure().reason, "There was not enough memory to convert this movie.");
}

}  // namespace
}  // namespace tavrelin::media::test
