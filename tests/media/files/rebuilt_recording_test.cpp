// A recording interrupted before its index was written (ftyp, an mdat of
// size 0, no moov) is rebuilt with a reference movie made with the same
// settings. Each pair is made at test time with ffmpeg; the crashed file is
// the complete recording with its moov dropped, so the complete one says
// what every packet must be. Scored with ffprobe: packets recovered bit for
// bit out of those intact, packets that are not the recording's (none),
// their times, the start of sound against video, and decoding errors.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "media/files/support/box_walk.h"
#include "media/files/support/file_bytes.h"
#include "media/files/support/fixture_library.h"
#include "media/files/support/run_command.h"
#include "platform/file_url.h"
#include "platform/media/media_services.h"
#include "platform/media/refusal.h"
#include "support/temp_folder.h"

namespace tavrelin::mediatests {
namespace {

namespace fs = std::filesystem;

struct Packet {
    double pts = 0;
    double dts = 0;
    bool key = false;
    std::string hash;
    std::uint64_t pos = 0;
    std::uint64_t size = 0;
};
using Streams = std::map<int, std::vector<Packet>>;  // by stream index

Streams packetsOf(const fs::path& file) {
    const auto r = runCommand({"ffprobe", "-v", "error", "-show_data_hash", "sha256", "-show_entries",
                               "packet=stream_index,pts_time,dts_time,flags,pos,size,data_hash", "-of",
                               "json=compact=1", file.string()});
    Streams streams;
    std::istringstream in(r.out);
    // One packet per line in the compact JSON.
    for (std::string line; std::getline(in, line);) {
        auto field = [&](const std::string& name) -> std::string {
            const auto at = line.find("\"" + name + "\": ");
            if (at == std::string::npos) return {};
            auto begin = at + name.size() + 4;
            if (line[begin] == '"') ++begin;
            auto end = line.find_first_of("\",}", begin);
            return line.substr(begin, end - begin);
        };
        const std::string index = field("stream_index");
        if (index.empty()) continue;
        Packet p;
        p.pts = field("pts_time").empty() ? NAN : std::stod(field("pts_time"));
        p.dts = field("dts_time").empty() ? NAN : std::stod(field("dts_time"));
        p.key = field("flags").find('K') != std::string::npos;
        p.hash = field("data_hash");
        p.pos = field("pos").empty() ? 0 : std::stoull(field("pos"));
        p.size = std::stoull(field("size"));
        streams[std::stoi(index)].push_back(p);
    }
    return streams;
}

std::string decodeErrors(const fs::path& file) {
    const auto r = runCommand({"ffmpeg", "-v", "error", "-i", file.string(), "-f", "null", "-"});
    return r.exitCode == 0 ? r.err : "exit " + std::to_string(r.exitCode) + ": " + r.err;
}

struct Converted {
    ExportStatus status = ExportStatus::Unknown;
    std::string error;
    std::optional<Refusal> refusal;  // the code the error carries
    ExportOutcome outcome;
    ExportForecast forecast;
};

Converted convert(const fs::path& source, const fs::path& reference, const fs::path& output, bool pcmAsFlac = false) {
    auto& services = defaultMediaServices();
    const auto asset = services.URLAssetWithURL(FileURL::fileURLWithPath(source.string(), false));
    const auto session = services.makeExportSession(asset, ExportPresetPassthrough);
    Converted result;
    if (!session) return result;
    session->setOutputURL(FileURL::fileURLWithPath(output.string(), false));
    session->setOutputFileType(FileTypeMPEG4);
    if (!reference.empty()) session->setReferenceMovie(reference.string());
    session->setPcmAsFlac(pcmAsFlac);
    result.forecast = session->dryRun();
    session->exportAsynchronously([] {});
    session->waitUntilFinished();
    result.status = session->status();
    if (auto error = session->error()) {
        result.error = error->localizedDescription;
        result.refusal = refusalOf(error->domain, error->code);
    }
    result.outcome = session->outcome();
    return result;
}

// The recording as a crash leaves it: everything before its moov, the media
// data's size never written (0: "to the end of the file"), cut at `cut`
// bytes when given, and followed by `zeros` zero bytes (space the recorder
// had taken for more).
fs::path crash(const fs::path& complete, const fs::path& crashed, std::uint64_t cut = 0, std::size_t zeros = 0) {
    std::string why;
    const auto top = topLevelBoxes(complete, why);
    std::string bytes = readAll(complete);
    std::uint64_t moov = bytes.size(), mdat = 0;
    for (const auto& box : *top) {
        if (box.path == "moov") moov = box.offset;
        if (box.path == "mdat") mdat = box.offset;
    }
    bytes.resize(std::size_t(cut > 0 ? cut : moov));
    for (int i = 0; i < 4; ++i) bytes[std::size_t(mdat) + std::size_t(i)] = 0;
    bytes.append(zeros, '\0');
    writeAll(crashed, bytes);
    return crashed;
}

struct Settings {
    std::string name;
    std::vector<std::string> video;  // encoder arguments
    std::vector<std::string> sound;  // empty: no sound
    std::string rate = "30";
    std::string size = "320x240";
    int sampleRate = 48000;
};

fs::path record(const Settings& s, const std::string& pattern, double seconds, const fs::path& file) {
    std::vector<std::string> argv{"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                  pattern + "=size=" + s.size + ":rate=" + s.rate + ":duration=" + std::to_string(seconds)};
    if (!s.sound.empty()) {
        argv.insert(argv.end(), {"-f", "lavfi", "-i",
                                 "sine=frequency=330:beep_factor=3:sample_rate=" + std::to_string(s.sampleRate) +
                                     ":duration=" + std::to_string(seconds)});
    }
    argv.insert(argv.end(), s.video.begin(), s.video.end());
    argv.insert(argv.end(), s.sound.begin(), s.sound.end());
    argv.push_back(file.string());
    const auto r = runCommand(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return file;
}

const std::vector<std::string> H264{"-c:v", "libx264", "-preset", "veryfast", "-bf", "0", "-g", "15", "-pix_fmt", "yuv420p"};
const std::vector<std::string> H264B{"-c:v", "libx264", "-preset", "veryfast", "-bf", "3", "-g", "15", "-pix_fmt", "yuv420p"};
const std::vector<std::string> Hevc{"-c:v", "libx265", "-x265-params", "log-level=none:keyint=15", "-tag:v", "hvc1",
                                    "-pix_fmt", "yuv420p"};
std::vector<std::string> aac(int rate) { return {"-c:a", "aac", "-b:a", "96k", "-ar", std::to_string(rate), "-ac", "2"}; }
const std::vector<std::string> Pcm{"-c:a", "pcm_s16le", "-ac", "2"};

// How a rebuilt recording compares with the complete one.
struct Score {
    std::size_t intact = 0;      // packets of the complete recording wholly before the cut
    std::size_t recovered = 0;   // of those, in the output bit for bit, in order
    std::size_t foreign = 0;     // output packets that are not the recording's
    double avOffset = 0;         // sound's first time against video's, output less original (seconds)
    std::size_t mistimed = 0;    // recovered video packets shown at another time
    std::string decodeErrors;

    std::string text() const {
        std::ostringstream s;
        s << recovered << "/" << intact << " recovered, " << foreign << " foreign, A/V offset " << avOffset
          << " s, " << mistimed << " mistimed, decode errors: " << (decodeErrors.empty() ? "none" : decodeErrors);
        return s.str();
    }
};

// With `soundAsFlac`, the sound's packets are FLAC frames: its decoded
// samples are compared instead.
std::string decodedSound(const fs::path& file) {
    return runCommand({"ffmpeg", "-v", "error", "-i", file.string(), "-map", "0:a", "-f", "md5", "-"}).out;
}

Score score(const fs::path& complete, const fs::path& output, std::uint64_t cut, bool soundAsFlac = false) {
    Score s;
    const Streams original = packetsOf(complete), rebuilt = packetsOf(output);
    double originalVideoStart = NAN, originalSoundStart = NAN, videoStart = NAN, soundStart = NAN;
    for (const auto& [index, packets] : original) {
        if (soundAsFlac && index == 1) {
            if (decodedSound(complete) != decodedSound(output)) ++s.foreign;
            continue;
        }
        const auto found = rebuilt.find(index);
        const std::vector<Packet> none;
        const auto& out = found == rebuilt.end() ? none : found->second;
        double shift = NAN;
        std::size_t i = 0;
        for (; i < packets.size(); ++i) {
            if (cut > 0 && packets[i].pos + packets[i].size > cut) break;
            ++s.intact;
            if (i < out.size() && out[i].hash == packets[i].hash) {
                ++s.recovered;
                if (std::isnan(shift)) shift = out[i].pts - packets[i].pts;
                if (index == 0 && std::abs(out[i].pts - packets[i].pts - shift) > 1e-3) ++s.mistimed;
            }
        }
        for (std::size_t k = 0; k < out.size(); ++k)
            if (k >= i || out[k].hash != packets[k].hash) ++s.foreign;
        double first = NAN, firstOut = NAN;
        for (const auto& p : packets) first = std::isnan(first) ? p.pts : std::min(first, p.pts);
        for (const auto& p : out) firstOut = std::isnan(firstOut) ? p.pts : std::min(firstOut, p.pts);
        (index == 0 ? originalVideoStart : originalSoundStart) = first;
        (index == 0 ? videoStart : soundStart) = firstOut;
    }
    for (const auto& [index, packets] : rebuilt)
        if (!original.contains(index)) s.foreign += packets.size();
    if (!std::isnan(originalSoundStart) && !std::isnan(soundStart))
        s.avOffset = (soundStart - videoStart) - (originalSoundStart - originalVideoStart);
    s.decodeErrors = decodeErrors(output);
    return s;
}

class RebuiltRecording : public ::testing::TestWithParam<Settings> {
protected:
    test::TempFolder folder_;
};

TEST_P(RebuiltRecording, EveryIntactSampleComesBackAndNothingElse) {
    const Settings& s = GetParam();
    const fs::path reference = record(s, "testsrc", 1.5, folder_.path() / "reference.mov");
    const fs::path complete = record(s, "testsrc2", 2.5, folder_.path() / "complete.mov");
    const fs::path crashed = crash(complete, folder_.path() / "crashed.mov");
    const fs::path output = folder_.path() / "rebuilt.mp4";

    const bool pcm = s.sound == Pcm;
    const auto converted = convert(crashed, reference, output, pcm);
    ASSERT_EQ(converted.status, ExportStatus::Completed) << converted.error;
    EXPECT_EQ(converted.outcome.pcmStoredAsFlac, pcm);
    EXPECT_FALSE(converted.forecast.error.has_value());
    EXPECT_TRUE(converted.outcome.rebuilt);
    EXPECT_EQ(converted.outcome.reference, "reference.mov");
    EXPECT_EQ(converted.outcome.rebuiltSound, !s.sound.empty());
    EXPECT_NEAR(converted.outcome.rebuiltSeconds, 2.5, 0.05);
    EXPECT_NEAR(converted.outcome.lostSeconds.value_or(-1), 0.0, 1e-9);
    // The dry run says what the export did.
    EXPECT_EQ(converted.forecast.outcome.rebuiltSeconds, converted.outcome.rebuiltSeconds);
    EXPECT_EQ(converted.forecast.outcome.lostSeconds, converted.outcome.lostSeconds);

    const Score got = score(complete, output, 0, pcm);
    std::cout << "[ score ] " << s.name << ": " << got.text() << "\n";
    EXPECT_EQ(got.recovered, got.intact);
    EXPECT_EQ(got.foreign, 0u);
    EXPECT_EQ(got.mistimed, 0u);
    EXPECT_LT(std::abs(got.avOffset), 1.0 / 30);
    EXPECT_EQ(got.decodeErrors, "");
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, RebuiltRecording,
    ::testing::Values(Settings{"h264_aac48k", H264, aac(48000)}, Settings{"h264_bframes_aac44k", H264B, aac(44100), "30", "320x240", 44100},
                      Settings{"hevc_aac48k", Hevc, aac(48000)}, Settings{"h264_pcm", H264, Pcm},
                      Settings{"h264_2997", H264B, aac(48000), "30000/1001"}, Settings{"h264_video_only", H264, {}}),
    [](const auto& info) { return info.param.name; });

class RebuildCases : public ::testing::Test {
protected:
    test::TempFolder folder_;
};

// Cut in the middle of a picture and followed by zeros, as a recorder that
// had taken space for more leaves it: every sample before the cut comes
// back, the torn one and the zeros do not.
TEST_F(RebuildCases, ACutMidSampleFollowedByZerosKeepsEverySampleBeforeIt) {
    const Settings s{"cut", H264B, aac(48000)};
    const fs::path reference = record(s, "testsrc", 1.5, folder_.path() / "reference.mov");
    const fs::path complete = record(s, "testsrc2", 2.5, folder_.path() / "complete.mov");
    const auto packets = packetsOf(complete);
    const Packet& torn = packets.at(0).at(packets.at(0).size() * 2 / 3);
    const std::uint64_t cut = torn.pos + torn.size / 2;
    const fs::path crashed = crash(complete, folder_.path() / "crashed.mov", cut, 64 * 1024);
    const fs::path output = folder_.path() / "rebuilt.mp4";

    const auto converted = convert(crashed, reference, output);
    ASSERT_EQ(converted.status, ExportStatus::Completed) << converted.error;
    EXPECT_TRUE(converted.outcome.rebuilt);
    // The torn picture is lost; the zeros never held anything.
    EXPECT_GT(converted.outcome.lostSeconds.value_or(0), 0.0);
    EXPECT_LT(converted.outcome.lostSeconds.value_or(1), 0.1);
    const Score got = score(complete, output, cut);
    std::cout << "[ score ] cut mid-sample + 64 KiB zeros: " << got.text() << "\n";
    EXPECT_EQ(got.recovered, got.intact);
    EXPECT_EQ(got.foreign, 0u);
    EXPECT_EQ(got.mistimed, 0u);
    EXPECT_LT(std::abs(got.avOffset), 1.0 / 30);
    EXPECT_EQ(got.decodeErrors, "");
}

// Without a reference the recording is refused with what happened to it.
TEST_F(RebuildCases, WithoutAReferenceTheRecordingIsRefusedAsInterrupted) {
    const Settings s{"plain", H264, aac(48000)};
    const fs::path complete = record(s, "testsrc2", 1, folder_.path() / "complete.mov");
    const fs::path crashed = crash(complete, folder_.path() / "crashed.mov");
    const auto converted = convert(crashed, {}, folder_.path() / "out.mp4");
    EXPECT_EQ(converted.status, ExportStatus::Failed);
    EXPECT_EQ(converted.error, "The recording was interrupted before its index was written.");
    EXPECT_EQ(converted.refusal, Refusal::NoIndex);
    ASSERT_TRUE(converted.forecast.error.has_value());
    EXPECT_EQ(converted.forecast.error->localizedDescription, converted.error);
    EXPECT_FALSE(fs::exists(folder_.path() / "out.mp4"));
}

// A reference made otherwise is refused with the reason, and nothing is written.
TEST_F(RebuildCases, AReferenceThatDoesNotFitIsRefused) {
    const Settings recording{"recording", H264, aac(48000)};
    const fs::path complete = record(recording, "testsrc2", 1.5, folder_.path() / "complete.mov");
    const fs::path crashed = crash(complete, folder_.path() / "crashed.mov");
    struct Wrong {
        std::string name;
        Settings settings;
        std::string reason;
        std::string lead = "The reference movie does not fit this recording";
        bool noTimeScale = false;  // its movie header's time scale made 0
    };
    Settings larger = recording;
    larger.size = "640x480";
    Settings slower = recording;
    slower.sound = aac(44100);
    slower.sampleRate = 44100;
    const std::vector<Wrong> wrong{
        {"another codec", {"hevc", Hevc, aac(48000)}, "no picture of the recording reads with its video settings"},
        {"another size", larger, "another picture size"},
        {"another sample rate", slower, "do not keep time together"},
        {"no sound", {"silent", H264, {}}, "it has no sound"},
        {"a broken movie header", {"broken", H264, aac(48000)}, "its movie header has no time scale",
         "The reference movie cannot be read", true},
    };
    for (const auto& w : wrong) {
        SCOPED_TRACE(w.name);
        const fs::path reference = record(w.settings, "testsrc", 1, folder_.path() / ("ref_" + w.settings.name + ".mov"));
        if (w.noTimeScale) {
            std::string why;
            const auto boxes = movieBoxes(reference, why);
            ASSERT_TRUE(boxes) << why;
            std::string bytes = readAll(reference);
            for (const auto& box : *boxes)
                if (box.path == "moov/mvhd") {
                    const std::size_t at = std::size_t(box.offset + box.headerSize) + 4 +
                                           (bytes[std::size_t(box.offset + box.headerSize)] == 1 ? 16 : 8);
                    bytes.replace(at, 4, std::string(4, '\0'));
                }
            writeAll(reference, bytes);
        }
        const fs::path output = folder_.path() / ("out_" + w.settings.name + ".mp4");
        const auto converted = convert(crashed, reference, output);
        std::cout << "[ wrong reference ] " << w.name << ": " << converted.error << "\n";
        EXPECT_EQ(converted.status, ExportStatus::Failed);
        EXPECT_NE(converted.error.find(w.lead), std::string::npos)
            << converted.error;
        EXPECT_NE(converted.error.find(w.reason), std::string::npos) << converted.error;
        EXPECT_EQ(converted.refusal, Refusal::ReferenceMismatch);
        EXPECT_FALSE(fs::exists(output));
    }
}

// A phone's recording (H.264, AAC, two tracks of keyed metadata) with its
// moov dropped, rebuilt with the complete movie as its reference: its
// metadata samples are told apart by their boxes and passed over (those
// tracks are named as left out), every picture and sound frame comes back.
// The phone wrote two AAC frames between its last indexed frame and the next
// picture that its own index leaves out; they are proven frames of the
// recording and come back too, at its end.
TEST_F(RebuildCases, APhoneRecordingWithItsIndexDroppedComesBack) {
    std::string why;
    const fs::path original = fixtureOriginal(FixtureSource::Real, "ios_iphone6_with-gps.mov", why);
    if (original.empty()) GTEST_SKIP() << why;
    const fs::path reference = folder_.path() / "reference.mov";
    fs::copy_file(original, reference);
    const fs::path crashed = crash(original, folder_.path() / "crashed.mov");
    const fs::path output = folder_.path() / "rebuilt.mp4";
    const auto converted = convert(crashed, reference, output);
    ASSERT_EQ(converted.status, ExportStatus::Completed) << converted.error;
    EXPECT_EQ(converted.outcome.leftOut,
              (std::vector<std::string>{"the camera metadata track", "the camera metadata track"}));
    const Score got = score(original, output, 0);
    std::cout << "[ score ] iPhone 6, moov dropped: " << got.text() << "\n";
    // The metadata tracks' samples are the intact ones left out.
    const auto packets = packetsOf(original);
    ASSERT_EQ(packets.size(), 4u);
    EXPECT_EQ(got.recovered, got.intact - packets.at(2).size() - packets.at(3).size());
    EXPECT_LE(got.foreign, 2u);
    EXPECT_EQ(got.mistimed, 0u);
    EXPECT_EQ(got.decodeErrors, "");
}

}  // namespace
}  // namespace tavrelin::mediatests
