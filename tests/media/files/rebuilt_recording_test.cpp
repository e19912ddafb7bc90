// A recording interrupted before its index was written (ftyp, an mdat of
// size 0, no moov) is rebuilt with a reference movie made with the same
// settings. Each pair is made at test time with ffmpeg; the crashed file is
// the complete recording with its moov dropped, so the complete one says
// what every packet must be. Scored with ffprobe: packets recovered bit for
// bit out of those intact, packets that are not the recording's (none),
// their times, the start of sound against video, and decoding errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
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
    bool video = false;
    std::string hash;
    std::uint64_t pos = 0;
    std::uint64_t size = 0;
};
using Streams = std::map<int, std::vector<Packet>>;  // by stream index

Streams packetsOf(const fs::path& file) {
    const auto r = runCommand({"ffprobe", "-v", "error", "-show_data_hash", "sha256", "-show_entries",
                               "packet=codec_type,stream_index,pts_time,dts_time,flags,pos,size,data_hash", "-of",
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
        p.video = field("codec_type") == "video";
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

// The recording as a crash leaves it when the start of its media data is
// gone too (a card's file system lost the first clusters): the boxes before
// its media data, then the media data from `from` on, its size never written.
fs::path crashFrom(const fs::path& complete, const fs::path& crashed, std::uint64_t from) {
    std::string why;
    const auto top = topLevelBoxes(complete, why);
    const std::string bytes = readAll(complete);
    std::uint64_t moov = bytes.size(), mdat = 0, payload = 0;
    for (const auto& box : *top) {
        if (box.path == "moov") moov = box.offset;
        if (box.path == "mdat") mdat = box.offset, payload = box.offset + box.headerSize;
    }
    std::string out = bytes.substr(0, std::size_t(payload)) + bytes.substr(std::size_t(from), std::size_t(moov - from));
    for (int i = 0; i < 4; ++i) out[std::size_t(mdat) + std::size_t(i)] = 0;
    writeAll(crashed, out);
    return crashed;
}

// A movie of ffmpeg's rewritten as cameras and phones write theirs: each
// chunk of sound `lead` seconds ahead of the pictures it goes with (the
// first second of sound comes first, alone). Its chunks are laid out again
// in that order and its chunk offsets follow them; what it shows is unchanged.
void writeSoundAhead(const fs::path& movie, double lead) {
    std::string why;
    const auto top = topLevelBoxes(movie, why);
    const auto boxes = movieBoxes(movie, why);
    ASSERT_TRUE(top && boxes) << why;
    std::string bytes = readAll(movie);
    const auto be32 = [&](std::size_t at) {
        return std::uint64_t(std::uint8_t(bytes[at])) << 24 | std::uint64_t(std::uint8_t(bytes[at + 1])) << 16 |
               std::uint64_t(std::uint8_t(bytes[at + 2])) << 8 | std::uint8_t(bytes[at + 3]);
    };
    std::uint64_t begin = 0, end = 0;
    for (const auto& box : *top)
        if (box.path == "mdat") begin = box.offset + box.headerSize, end = box.offset + box.size;
    std::vector<std::size_t> offsetEntries;  // where each chunk offset is written
    for (const auto& box : *boxes) {
        ASSERT_FALSE(box.path.ends_with("/co64"));
        if (!box.path.ends_with("/stco")) continue;
        const std::size_t table = std::size_t(box.offset + box.headerSize) + 8;
        for (std::uint64_t i = 0; i < be32(table - 4); ++i) offsetEntries.push_back(table + std::size_t(4 * i));
    }
    std::set<std::uint64_t> starts;
    for (const std::size_t at : offsetEntries) starts.insert(be32(at));
    struct Chunk {
        std::uint64_t pos = 0, size = 0;
        double when = 0;
    };
    std::vector<Packet> packets;
    for (const auto& [index, list] : packetsOf(movie)) packets.insert(packets.end(), list.begin(), list.end());
    std::sort(packets.begin(), packets.end(), [](const Packet& a, const Packet& b) { return a.pos < b.pos; });
    std::vector<Chunk> chunks;
    for (const auto& p : packets) {
        if (starts.contains(p.pos)) chunks.push_back({p.pos, 0, p.dts - (p.video ? 0 : lead)});
        ASSERT_FALSE(chunks.empty());
        ASSERT_EQ(p.pos, chunks.back().pos + chunks.back().size);
        chunks.back().size += p.size;
    }
    ASSERT_EQ(chunks.front().pos, begin);
    ASSERT_EQ(chunks.back().pos + chunks.back().size, end);
    std::stable_sort(chunks.begin(), chunks.end(), [](const Chunk& a, const Chunk& b) { return a.when < b.when; });
    std::map<std::uint64_t, std::uint64_t> moved;  // old offset → new
    std::string media;
    for (const auto& c : chunks) {
        moved[c.pos] = begin + media.size();
        media += bytes.substr(std::size_t(c.pos), std::size_t(c.size));
    }
    bytes.replace(std::size_t(begin), media.size(), media);
    for (const std::size_t at : offsetEntries) {
        const std::uint64_t now = moved.at(be32(at));
        for (int k = 0; k < 4; ++k) bytes[at + std::size_t(k)] = char(now >> (24 - 8 * k));
    }
    writeAll(movie, bytes);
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
    double avOffset = 0;         // how much later than the video the sound is shown than in the original (seconds)
    std::size_t mistimed = 0;    // recovered video packets shown at another time
    std::string decodeErrors;

    std::string text() const {
        std::ostringstream s;
        s << recovered << "/" << intact << " recovered, " << foreign << " foreign, A/V offset " << avOffset
          << " s, " << mistimed << " mistimed, decode errors: " << (decodeErrors.empty() ? "none" : decodeErrors);
        return s.str();
    }
};

// A rebuild as faithful as the recording allows: every intact packet but
// `missing` (samples the rebuild leaves out and names) back bit for bit, at
// most `foreign` packets that were not the recording's, every picture at its
// time, sound and pictures in step within a frame, nothing that fails to decode.
void expectFaithful(const Score& got, std::size_t missing = 0, std::size_t foreign = 0) {
    SCOPED_TRACE(got.text());
    EXPECT_EQ(got.recovered, got.intact - missing);
    EXPECT_LE(got.foreign, foreign);
    EXPECT_EQ(got.mistimed, 0u);
    EXPECT_LT(std::abs(got.avOffset), 1.0 / 30);
    EXPECT_EQ(got.decodeErrors, "");
}

// With `soundAsFlac`, the sound's packets are FLAC frames: its decoded
// samples are compared instead.
std::string decodedSound(const fs::path& file) {
    return runCommand({"ffmpeg", "-v", "error", "-i", file.string(), "-map", "0:a", "-f", "md5", "-"}).out;
}

// `from`: where the crashed file's media data began in the complete one
// (packets before it were never in the crashed file); `timing`: how far a
// picture may be shown from its time (a camera's odd frame durations cannot
// be known without its index).
Score score(const fs::path& complete, const fs::path& output, std::uint64_t cut, bool soundAsFlac = false,
            std::uint64_t from = 0, double timing = 1e-3) {
    Score s;
    const Streams original = packetsOf(complete), rebuilt = packetsOf(output);
    // How much later than in the original each kind of stream is shown, by its first packet recovered.
    double videoShift = NAN, soundShift = NAN;
    for (const auto& [index, all] : original) {
        if (soundAsFlac && index == 1) {
            if (decodedSound(complete) != decodedSound(output)) ++s.foreign;
            continue;
        }
        std::vector<Packet> packets;
        for (const auto& p : all)
            if (p.pos >= from) packets.push_back(p);
        const bool video = !all.empty() && all.front().video;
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
                if (video && std::abs(out[i].pts - packets[i].pts - shift) > timing) ++s.mistimed;
            }
        }
        for (std::size_t k = 0; k < out.size(); ++k)
            if (k >= i || out[k].hash != packets[k].hash) ++s.foreign;
        if (video && std::isnan(videoShift)) videoShift = shift;
        if (!video && std::isnan(soundShift)) soundShift = shift;
    }
    for (const auto& [index, packets] : rebuilt)
        if (!original.contains(index)) s.foreign += packets.size();
    if (!std::isnan(videoShift) && !std::isnan(soundShift)) s.avOffset = soundShift - videoShift;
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
    expectFaithful(got);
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
    expectFaithful(got);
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
    // One of its frames lasts 21/600 s, the others 20/600 s.
    const Score got = score(original, output, 0, false, 0, 2e-3);
    std::cout << "[ score ] iPhone 6, moov dropped: " << got.text() << "\n";
    // The metadata tracks' samples are the intact ones left out.
    const auto packets = packetsOf(original);
    ASSERT_EQ(packets.size(), 4u);
    EXPECT_EQ(got.recovered, got.intact - packets.at(2).size() - packets.at(3).size());
    EXPECT_LE(got.foreign, 2u);
    EXPECT_EQ(got.mistimed, 0u);
    EXPECT_EQ(got.decodeErrors, "");
}


// Sound written a second ahead of the pictures it goes with, as cameras and
// phones write it. A recording cut off while its sound was ahead keeps it in
// time (and its sound running past its pictures is no sign of a wrong
// rate); one whose start is gone begins with sound that goes with pictures
// after its first, and is placed by the lead its reference shows.
TEST_F(RebuildCases, SoundWrittenAheadOfItsPicturesStaysInTime) {
    const Settings s{"ahead", H264, aac(48000)};
    const fs::path reference = record(s, "testsrc", 3, folder_.path() / "reference.mov");
    const fs::path complete = record(s, "testsrc2", 4, folder_.path() / "complete.mov");
    writeSoundAhead(reference, 1.0);
    writeSoundAhead(complete, 1.0);
    ASSERT_EQ(decodeErrors(complete), "");
    const std::vector<Packet> pictures = packetsOf(complete).at(0);
    const std::uint64_t cut = pictures.at(pictures.size() * 3 / 4).pos;
    std::uint64_t from = 0;
    for (const auto& p : pictures)
        if (p.key && p.pts >= 1.5) {
            from = p.pos;
            break;
        }
    ASSERT_GT(from, 0u);
    struct Case {
        std::string name;
        fs::path crashed;
        std::uint64_t cut, from;
    };
    const Case cases[] = {{"cut off", crash(complete, folder_.path() / "cut.mov", cut), cut, 0},
                          {"its start gone", crashFrom(complete, folder_.path() / "rest.mov", from), 0, from}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path output = folder_.path() / (c.crashed.stem().string() + ".mp4");
        const auto converted = convert(c.crashed, reference, output);
        ASSERT_EQ(converted.status, ExportStatus::Completed) << converted.error;
        const Score got = score(complete, output, c.cut, false, c.from);
        std::cout << "[ score ] sound 1 s ahead, " << c.name << ": " << got.text() << "\n";
        expectFaithful(got);
    }
}

// The same with a phone's own recording: the iPhone 6 writes its sound
// some 1.5 s ahead of its pictures. Its media data from the chunk of sound
// written beside its second key frame on, rebuilt with the whole movie as
// the reference (the same phone with the same settings).
TEST_F(RebuildCases, APhoneRecordingWhoseStartIsGoneKeepsItsSoundInTime) {
    std::string why;
    const fs::path original = fixtureOriginal(FixtureSource::Real, "ios_iphone6_with-gps.mov", why);
    if (original.empty()) GTEST_SKIP() << why;
    const fs::path reference = folder_.path() / "reference.mov";
    fs::copy_file(original, reference);
    const auto packets = packetsOf(original);
    ASSERT_EQ(packets.size(), 4u);
    const auto& sound = packets.at(0);
    std::uint64_t key = 0;
    for (const auto& p : packets.at(1))
        if (p.key && p.pts >= 0.5) {
            key = p.pos;
            break;
        }
    // The run of sound that ends before that key frame, from its start.
    std::size_t last = 0;
    for (std::size_t i = 0; i < sound.size(); ++i)
        if (sound[i].pos < key) last = i;
    while (last > 0 && sound[last - 1].pos + sound[last - 1].size == sound[last].pos) --last;
    const std::uint64_t from = sound[last].pos;
    const fs::path crashed = crashFrom(original, folder_.path() / "rest.mov", from);
    const fs::path output = folder_.path() / "rebuilt.mp4";
    const auto converted = convert(crashed, reference, output);
    ASSERT_EQ(converted.status, ExportStatus::Completed) << converted.error;
    // One of its frames lasts 21/600 s, the others 20/600 s.
    const Score got = score(original, output, 0, false, from, 2e-3);
    std::cout << "[ score ] iPhone 6, its start gone: " << got.text() << "\n";
    std::size_t metadata = 0;
    for (const std::size_t track : {2u, 3u})
        for (const auto& p : packets.at(track)) metadata += p.pos >= from;
    // Its two extra frames of sound lie in its media data but not in its own
    // index: the recording's sound all the same.
    expectFaithful(got, metadata, 2);
}


// The recording's own date, in an XMP packet its camera wrote before its
// media data, becomes the output's recorded date (its headers' and a
// ©day); a recording that holds none gets none: the reference's date is
// another recording's.
TEST_F(RebuildCases, TheRecordingsOwnDateIsCarriedAndTheReferencesIsNot) {
    const Settings s{"dated", H264, aac(48000)};
    const fs::path undated = record(s, "testsrc", 1, folder_.path() / "undated.mov");
    const fs::path reference = folder_.path() / "reference.mov";
    ASSERT_EQ(runCommand({"ffmpeg", "-v", "error", "-i", undated.string(), "-c", "copy", "-metadata",
                          "creation_time=2001-02-03T04:05:06Z", reference.string()})
                  .exitCode,
              0);
    const fs::path complete = record(s, "testsrc2", 1.5, folder_.path() / "complete.mov");
    const fs::path plain = crash(complete, folder_.path() / "plain.mov");
    const std::string xmp =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:CreateDate=\"2021-06-05T10:20:30+02:00\"/>"
        "</rdf:RDF></x:xmpmeta>";
    std::string uuid = std::string(4, '\0') + "uuid" +
                       std::string("\xBE\x7A\xCF\xCB\x97\xA9\x42\xE8\x9C\x71\x99\x94\x91\xE3\xAF\xAC", 16) + xmp;
    for (int k = 0; k < 4; ++k) uuid[std::size_t(k)] = char(uuid.size() >> (24 - 8 * k));
    std::string bytes = readAll(plain);
    const std::size_t ftyp = std::size_t(std::uint8_t(bytes[2])) << 8 | std::uint8_t(bytes[3]);
    const fs::path dated = folder_.path() / "dated.mov";
    writeAll(dated, bytes.insert(ftyp, uuid));
    struct Case {
        fs::path crashed;
        std::vector<std::string> tags;  // ffprobe's
    };
    const Case cases[] = {{plain, {}},
                          {dated, {"TAG:creation_time=2021-06-05T08:20:30.000000Z", "TAG:date=2021-06-05T10:20:30+02:00"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.crashed.filename().string());
        const fs::path output = folder_.path() / (c.crashed.stem().string() + ".mp4");
        const auto converted = convert(c.crashed, reference, output);
        ASSERT_EQ(converted.status, ExportStatus::Completed) << converted.error;
        const auto r = runCommand({"ffprobe", "-v", "error", "-show_entries", "format_tags=creation_time,date", "-of",
                                   "default=noprint_wrappers=1", output.string()});
        std::vector<std::string> tags;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);) tags.push_back(line);
        std::sort(tags.begin(), tags.end());
        EXPECT_EQ(tags, c.tags);
    }
}

}  // namespace
}  // namespace tavrelin::mediatests
