// Integer PCM audio stored as FLAC when asked for: movies made with ffmpeg in
// every PCM form it writes, converted, and read back by independent readers
// (ffmpeg decodes the same samples, GStreamer, mkvmerge and MediaInfo see
// FLAC); video untouched; what stays refused; a cancel and a cut chunk
// leave nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "media/files/support/conversion_workspace.h"
#include "media/files/support/export_runner.h"
#include "media/files/support/gstreamer_reader.h"
#include "media/files/support/independent_readers.h"
#include "media/files/support/mkvmerge_reader.h"
#include "media/files/support/run_command.h"
#include "platform/file_url.h"
#include "platform/media/media_services.h"
#include "support/temp_folder.h"

namespace tavrelin::mediatests {
namespace {

namespace fs = std::filesystem;

struct PcmMovie {
    const char* name;
    std::vector<std::string> ffmpeg;  // after "ffmpeg -y", before the output path
    int bits = 16;
    int channels = 2;
    int rate = 48000;
    int audioTracks = 1;
};

void PrintTo(const PcmMovie& movie, std::ostream* os) { *os << movie.name; }

const std::vector<std::string> Video{"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=1"};
const std::vector<std::string> H264{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};

// Pink noise of `channels` channels: FLAC compresses it as it does sound.
std::vector<std::string> noise(int rate, int channels, double seconds = 1.0) {
    std::string layout = channels == 1 ? "mono" : channels == 2 ? "stereo" : channels == 6 ? "5.1" : "7.1";
    return {"-f", "lavfi", "-i",
            "anoisesrc=color=pink:amplitude=0.4:sample_rate=" + std::to_string(rate) +
                ":duration=" + std::to_string(seconds) + ",aformat=channel_layouts=" + layout};
}

std::vector<std::string> cat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A made movie, once per process, in a folder of its own.
fs::path madeMovie(const std::string& name, const std::vector<std::string>& ffmpeg, std::string& why) {
    static test::TempFolder folder;
    static std::mutex mutex;
    static std::map<std::string, fs::path> made;
    std::lock_guard lock(mutex);
    if (auto found = made.find(name); found != made.end()) return found->second;
    const fs::path path = folder.path() / name;
    std::vector<std::string> argv{"ffmpeg", "-v", "error", "-nostdin", "-y"};
    argv.insert(argv.end(), ffmpeg.begin(), ffmpeg.end());
    argv.push_back(path.string());
    const auto result = runCommand(argv);
    if (result.exitCode != 0) {
        why = "ffmpeg could not make " + name + ": " + result.err;
        return {};
    }
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    return made[name] = path;
}

// A private copy of a made movie with an empty output folder beside it.
struct Workspace {
    test::TempFolder folder;
    fs::path source, outputFolder, output;
    bool make(const fs::path& original) {
        source = folder.path() / original.filename();
        outputFolder = folder.path() / "MP4 Converted";
        output = outputFolder / (original.stem().string() + ".mp4");
        std::error_code error;
        fs::copy_file(original, source, error);
        fs::create_directory(outputFolder, error);
        return !error;
    }
};

// The decoded audio of one audio stream as 32-bit samples.
std::string decodedAudio(const fs::path& file, bool ignoreEditList, int stream = 0) {
    std::vector<std::string> argv{"ffmpeg", "-v", "error", "-nostdin"};
    if (ignoreEditList) argv.insert(argv.end(), {"-ignore_editlist", "1"});
    argv.insert(argv.end(), {"-i", file.string(), "-map", "0:a:" + std::to_string(stream), "-c:a", "pcm_s32le", "-f",
                             "s32le", "-"});
    const auto result = runCommand(argv);
    return result.exitCode == 0 && result.err.empty() ? result.out : "ERROR: " + result.err;
}

// A digest that a failing comparison can print.
std::string digest(const std::string& bytes) {
    if (bytes.rfind("ERROR", 0) == 0) return bytes;
    test::TempFolder folder;
    const fs::path file = folder.path() / "audio.raw";
    std::ofstream(file, std::ios::binary) << bytes;
    return sha256OfFile(file) + " (" + std::to_string(bytes.size()) + " bytes)";
}

std::string md5Of(const std::string& bytes) {
    test::TempFolder folder;
    const fs::path file = folder.path() / "bytes";
    std::ofstream(file, std::ios::binary) << bytes;
    const auto result = runCommand({"md5sum", file.string()});
    return result.exitCode == 0 ? result.out.substr(0, 32) : "ERROR: " + result.err;
}

// FLAC's STREAMINFO MD5 of the source's audio, as FFmpeg decodes it: the
// samples at their depth, little-endian, 8 bits signed.
std::string sourceStreamDigest(const fs::path& file, int stream, int bits) {
    const std::string format = bits == 8 ? "s8" : std::string("s").append(std::to_string(bits)).append("le");
    const std::string codec = bits == 8 ? "pcm_s8" : std::string("pcm_s").append(std::to_string(bits)).append("le");
    const auto result = runCommand({"ffmpeg", "-v", "error", "-nostdin", "-ignore_editlist", "1", "-i", file.string(),
                                    "-map", "0:a:" + std::to_string(stream), "-c:a", codec, "-f", format, "-"});
    return result.exitCode == 0 ? md5Of(result.out) : "ERROR: " + result.err;
}

// The MD5 in the STREAMINFO the output carries, as FFmpeg copies the
// stream into a FLAC file.
std::string storedStreamDigest(const fs::path& file, int stream) {
    const auto result = runCommand({"ffmpeg", "-v", "error", "-nostdin", "-i", file.string(), "-map",
                                    "0:a:" + std::to_string(stream), "-c", "copy", "-f", "flac", "-"});
    if (result.exitCode != 0 || result.out.size() < 42 || result.out.compare(0, 4, "fLaC") != 0)
        return "ERROR: " + result.err;
    std::string hex;
    for (std::size_t i = 26; i < 42; ++i) {
        hex += "0123456789abcdef"[std::uint8_t(result.out[i]) >> 4];
        hex += "0123456789abcdef"[std::uint8_t(result.out[i]) & 15];
    }
    return hex;
}

std::string videoPackets(const fs::path& file) {
    const auto result = runCommand({"ffprobe", "-v", "error", "-select_streams", "v", "-show_data_hash", "sha256",
                                    "-show_entries", "packet=pts,dts,duration,size,flags,data_hash", "-of", "csv=p=0",
                                    file.string()});
    return result.exitCode == 0 ? result.out : "ERROR: " + result.err;
}

// "codec_name,bits_per_raw_sample,channels,sample_rate" of each audio stream.
std::string audioStreams(const fs::path& file) {
    const auto result = runCommand({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
                                    "stream=codec_name,bits_per_raw_sample,channels,sample_rate", "-of",
                                    "csv=p=0", file.string()});
    return result.exitCode == 0 ? result.out : "ERROR: " + result.err;
}

std::string mediainfoAudioFormats(const fs::path& file) {
    std::string out = runCommand({"mediainfo", "--Inform=Audio;%Format% %BitDepth%\\n", file.string()}).out;
    while (out.ends_with("\n\n")) out.pop_back();
    return out;
}

// With the edit list applied, ffmpeg hands out whole packets (PCM's of 1024
// frames, FLAC's of 4096) and trims neither's last one: the two decodes may
// differ in length by less than a FLAC frame, never in a sample they share.
void expectSameAudioWithEdits(const std::string& source, const std::string& output, int channels) {
    ASSERT_EQ(source.rfind("ERROR", 0), std::string::npos) << source;
    ASSERT_EQ(output.rfind("ERROR", 0), std::string::npos) << output;
    const std::size_t shared = std::min(source.size(), output.size());
    EXPECT_LT(std::max(source.size(), output.size()) - shared, std::size_t(4096) * 4 * channels);
    EXPECT_TRUE(source.compare(0, shared, output, 0, shared) == 0) << "the decoded samples differ";
}

class PcmForms : public ::testing::TestWithParam<PcmMovie> {};

// Every form converts with the option and only with it; the audio decodes to
// the source's samples at the source's depth, the video packets are the
// source's, and readers other than FFmpeg see FLAC.
TEST_P(PcmForms, BecomeFlacThatDecodesToTheSameSamples) {
    const auto& movie = GetParam();
    std::string why;
    const fs::path original = madeMovie(movie.name, movie.ffmpeg, why);
    ASSERT_FALSE(original.empty()) << why;
    Workspace work;
    ASSERT_TRUE(work.make(original));

    const auto withoutOption = exportToMPEG4(work.source, work.output);
    EXPECT_FALSE(withoutOption.offersMPEG4);
    EXPECT_TRUE(withoutOption.needsPcmAsFlac);

    const auto outcome = exportToMPEG4(work.source, work.output, false, /*pcmAsFlac=*/true);
    ASSERT_EQ(outcome.status, ExportStatus::Completed) << describe(outcome);
    EXPECT_TRUE(outcome.pcmStoredAsFlac);
    EXPECT_EQ(outcome.result.hasVideo, std::string(movie.name).find("audio_only") == std::string::npos);
    EXPECT_EQ(folderListing(work.outputFolder), std::vector<std::string>{work.output.filename().string()});

    std::vector<std::uint64_t> sourceFrames;
    for (int i = 0; i < movie.audioTracks; ++i) {
        SCOPED_TRACE("audio stream " + std::to_string(i));
        const std::string source = decodedAudio(work.source, true, i);
        EXPECT_EQ(digest(decodedAudio(work.output, true, i)), digest(source)) << "audio without edits differs";
        expectSameAudioWithEdits(decodedAudio(work.source, false, i), decodedAudio(work.output, false, i),
                                 movie.channels);
        const int bits = i == 1 ? 24 : movie.bits;  // the two-track movie's second track is 24-bit
        EXPECT_EQ(storedStreamDigest(work.output, i), sourceStreamDigest(work.source, i, bits))
            << "STREAMINFO's MD5 is not that of the source's samples";
        sourceFrames.push_back(source.size() / 4 / std::size_t(movie.channels));
    }
    std::sort(sourceFrames.begin(), sourceFrames.end());
    EXPECT_EQ(videoPackets(work.output), videoPackets(work.source));

    std::string streams;
    for (int i = 0; i < movie.audioTracks; ++i) {
        const bool second = i == 1;  // the two-track movie's second track is 24-bit at 44.1 kHz
        streams += "flac," + std::to_string(second ? 44100 : movie.rate) + "," + std::to_string(movie.channels) + "," +
                   std::to_string(second ? 24 : movie.bits) + "\n";
    }
    EXPECT_EQ(audioStreams(work.output), streams);
    std::string formats;
    for (int i = 0; i < movie.audioTracks; ++i) formats += "FLAC " + std::to_string(i == 1 ? 24 : movie.bits) + "\n";
    EXPECT_EQ(mediainfoAudioFormats(work.output), formats);

    auto tracks = mkvmergeIdentify(work.output, why);
    ASSERT_TRUE(tracks) << why;
    int flacTracks = 0;
    for (const auto& track : tracks->tracks) flacTracks += track.type == "audio" && track.codec == "FLAC";
    EXPECT_EQ(flacTracks, movie.audioTracks);

    auto discovered = gstDiscover(work.output, why);
    ASSERT_TRUE(discovered) << why;
    int gstFlac = 0;
    for (const auto& stream : discovered->streams)
        gstFlac += stream.kind == "audio" && stream.codec.find("FLAC") != std::string::npos;
    EXPECT_EQ(gstFlac, movie.audioTracks);
    auto decoded = gstDecode(work.output, *discovered, why);
    ASSERT_TRUE(decoded) << why;
    EXPECT_EQ(decoded->audioSamples, sourceFrames) << "GStreamer did not decode every sample";
}

INSTANTIATE_TEST_SUITE_P(
    Movies, PcmForms,
    ::testing::Values(
        PcmMovie{"s16le_stereo_48k.mov", cat({Video, noise(48000, 2), H264, {"-c:a", "pcm_s16le"}}), 16, 2, 48000},
        PcmMovie{"s16be_mono_44k.mov", cat({Video, noise(44100, 1), H264, {"-c:a", "pcm_s16be"}}), 16, 1, 44100},
        PcmMovie{"s24le_51_48k.mov", cat({Video, noise(48000, 6), H264, {"-c:a", "pcm_s24le"}}), 24, 6, 48000},
        PcmMovie{"s24be_stereo_96k.mov", cat({Video, noise(96000, 2), H264, {"-c:a", "pcm_s24be"}}), 24, 2, 96000},
        PcmMovie{"u8_mono_8k.mov", cat({Video, noise(8000, 1), H264, {"-c:a", "pcm_u8"}}), 8, 1, 8000},
        PcmMovie{"s8_stereo_22k.mov", cat({Video, noise(22050, 2), H264, {"-c:a", "pcm_s8"}}), 8, 2, 22050},
        PcmMovie{"s16le_audio_starts_late.mov",
                 cat({Video, {"-itsoffset", "0.4"}, noise(48000, 2), H264, {"-c:a", "pcm_s16le"}}), 16, 2, 48000},
        PcmMovie{"s16le_audio_only_long_chunks.mov", cat({noise(48000, 2, 3.0), {"-c:a", "pcm_s16le"}}), 16, 2, 48000},
        // Recorders may write fragmented movies with PCM sound: the same
        // FLAC as from an ordinary one, from a fragment per key frame or a
        // fragment every 0.3 s.
        PcmMovie{"s16le_fragmented.mov",
                 cat({Video, noise(48000, 2), H264, {"-c:a", "pcm_s16le", "-movflags", "frag_keyframe+empty_moov"}}),
                 16, 2, 48000},
        PcmMovie{"s24le_fragmented_often.mov",
                 cat({Video, noise(48000, 2), H264,
                      {"-c:a", "pcm_s24le", "-movflags", "empty_moov+default_base_moof", "-frag_duration", "300000"}}),
                 24, 2, 48000},
        // Shorter than one block: GStreamer finds no frame in a FLAC stream
        // of one, so it is written as two.
        PcmMovie{"s16le_audio_only_shorter_than_a_block.mov", cat({noise(48000, 2, 0.05), {"-c:a", "pcm_s16le"}}), 16,
                 2, 48000},
        PcmMovie{"two_pcm_tracks.mov",
                 cat({Video, noise(48000, 2), noise(44100, 2), {"-map", "0", "-map", "1", "-map", "2"}, H264,
                      {"-c:a:0", "pcm_s16le", "-c:a:1", "pcm_s24le"}}),
                 16, 2, 48000, 2}),
    [](const auto& info) { return testNameOf(info.param.name); });

// Forms FLAC would not carry bit for bit, or that no player would decode, are
// refused with the option too, and the export asked for anyway writes nothing.
TEST(PcmRefused, FloatAnd32BitStayRefusedWithTheOption) {
    for (const auto& [name, codec] : std::vector<std::pair<std::string, std::string>>{
             {"f32le.mov", "pcm_f32le"}, {"s32le.mov", "pcm_s32le"}, {"f64be.mov", "pcm_f64be"}}) {
        SCOPED_TRACE(name);
        std::string why;
        const fs::path original = madeMovie(name, cat({Video, noise(48000, 2), H264, {"-c:a", codec}}), why);
        ASSERT_FALSE(original.empty()) << why;
        Workspace work;
        ASSERT_TRUE(work.make(original));
        const auto outcome = exportToMPEG4(work.source, work.output, /*evenIfRefused=*/true, /*pcmAsFlac=*/true);
        EXPECT_FALSE(outcome.offersMPEG4);
        EXPECT_FALSE(outcome.needsPcmAsFlac);
        EXPECT_EQ(outcome.status, ExportStatus::Failed) << describe(outcome);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code, long(Refusal::IncompatibleAudio));
        EXPECT_EQ(outcome.error->localizedDescription.rfind(
                      "This MOV cannot become MP4 without re-encoding. Its sound is ", 0),
                  0u)
            << outcome.error->localizedDescription;
        EXPECT_TRUE(folderListing(work.outputFolder).empty());
    }
}

// FLAC's stream says only how many channels it has, and players give them
// FLAC's order: a layout that order does not mean (L R LFE would play as
// L R C) is refused with the option, the layout named.
TEST(PcmRefused, ChannelLayoutsFlacWouldRelabelAreRefusedNamingThem) {
    for (const auto& [layout, named] :
         std::vector<std::pair<std::string, std::string>>{{"2.1", "L R LFE"}, {"4.0", "L R C Cs"}}) {
        SCOPED_TRACE(layout);
        std::string why;
        const fs::path original = madeMovie(
            "layout_" + layout + ".mov",
            {"-f", "lavfi", "-i", "sine=duration=0.3,aformat=channel_layouts=" + layout, "-c:a", "pcm_s16le"}, why);
        ASSERT_FALSE(original.empty()) << why;
        Workspace work;
        ASSERT_TRUE(work.make(original));
        const auto outcome = exportToMPEG4(work.source, work.output, /*evenIfRefused=*/true, /*pcmAsFlac=*/true);
        EXPECT_FALSE(outcome.offersMPEG4);
        EXPECT_EQ(outcome.status, ExportStatus::Failed) << describe(outcome);
        ASSERT_TRUE(outcome.error);
        EXPECT_NE(outcome.error->localizedDescription.find("with the channel layout " + named + ", which FLAC"),
                  std::string::npos)
            << outcome.error->localizedDescription;
        EXPECT_TRUE(folderListing(work.outputFolder).empty());
    }
}

// The camera clip's 8-bit unsigned audio stays at 8 bits.
TEST(PcmRealMovies, ConvertWithTheOption) {
    for (const char* name : {"cam_panasonic_mjpeg_rawpcm.mov", "ios_iphone6s_livephoto_lpcm_train.mov"}) {
        SCOPED_TRACE(name);
        ConversionWorkspace real(FixtureSource::Real, name);
        if (!real.ready()) GTEST_SKIP() << real.why();
        const auto outcome = exportToMPEG4(real.source(), real.output(), false, /*pcmAsFlac=*/true);
        ASSERT_EQ(outcome.status, ExportStatus::Completed) << describe(outcome);
        EXPECT_TRUE(outcome.pcmStoredAsFlac);
        EXPECT_EQ(digest(decodedAudio(real.output(), true)), digest(decodedAudio(real.source(), true)));
        expectSameAudioWithEdits(decodedAudio(real.source(), false), decodedAudio(real.output(), false), 1);
        EXPECT_EQ(videoPackets(real.output()), videoPackets(real.source()));
        const std::string streams = audioStreams(real.output());
        EXPECT_EQ(streams.substr(0, streams.find('\n')),
                  std::string(name).starts_with("cam_") ? "flac,8000,1,8" : "flac,44100,1,16");
    }
}

class PcmFaults : public ::testing::Test {
protected:
    std::shared_ptr<ExportSession> session(const fs::path& source, const fs::path& output) {
        auto& services = defaultMediaServices();
        auto asset = services.URLAssetWithURL(FileURL::fileURLWithPath(source.string(), false));
        auto made = asset ? services.makeExportSession(asset, ExportPresetPassthrough) : nullptr;
        if (!made) return nullptr;
        made->setPcmAsFlac(true);
        made->setOutputURL(FileURL::fileURLWithPath(output.string(), false));
        made->setOutputFileType(FileTypeMPEG4);
        return made;
    }
};

// A cancel while the audio is encoded ends the export Cancelled with nothing
// in the output folder (the encoded audio never had a name there).
TEST_F(PcmFaults, CancelWhileEncodingLeavesNothing) {
    std::string why;
    const fs::path original =
        madeMovie("long_pcm.mov", cat({noise(96000, 6, 40.0), {"-c:a", "pcm_s24le"}}), why);
    ASSERT_FALSE(original.empty()) << why;
    Workspace work;
    ASSERT_TRUE(work.make(original));
    auto export_ = session(work.source, work.output);
    ASSERT_TRUE(export_);
    export_->exportAsynchronously([] {});
    // Waits for the encoding to be under way; the test's own limits bound it.
    while (export_->status() != ExportStatus::Failed && export_->status() != ExportStatus::Completed &&
           export_->progress() == 0.0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double at = export_->progress();
    export_->cancel();
    export_->waitUntilFinished();
    EXPECT_EQ(export_->status(), ExportStatus::Cancelled) << "cancelled at " << at;
    EXPECT_LT(at, 0.5) << "the cancel came after the encoding";
    EXPECT_TRUE(folderListing(work.outputFolder).empty());
}

// A dry run encodes into nothing: it predicts the FLAC and writes no file,
// not even a scratch file in the output folder.
TEST_F(PcmFaults, DryRunPredictsFlacAndWritesNothing) {
    std::string why;
    const fs::path original =
        madeMovie("s16le_stereo_48k.mov", cat({Video, noise(48000, 2), H264, {"-c:a", "pcm_s16le"}}), why);
    ASSERT_FALSE(original.empty()) << why;
    Workspace work;
    ASSERT_TRUE(work.make(original));
    auto export_ = session(work.source, work.output);
    ASSERT_TRUE(export_);
    const auto forecast = export_->dryRun();
    EXPECT_FALSE(forecast.error) << forecast.error->localizedDescription;
    EXPECT_TRUE(forecast.outcome.pcmStoredAsFlac);
    EXPECT_TRUE(folderListing(work.outputFolder).empty());
}

// A PCM chunk cut off by the end of the file: refused as a cut movie before
// anything is encoded or written.
TEST_F(PcmFaults, CutPcmChunkIsRefusedAndNothingIsWritten) {
    std::string why;
    const fs::path original = madeMovie(
        "cut_source.mov", cat({Video, noise(48000, 2), H264, {"-c:a", "pcm_s16le", "-movflags", "faststart"}}), why);
    ASSERT_FALSE(original.empty()) << why;
    Workspace work;
    ASSERT_TRUE(work.make(original));
    fs::permissions(work.source, fs::perms::owner_write, fs::perm_options::add);
    fs::resize_file(work.source, fs::file_size(work.source) * 7 / 10);
    auto export_ = session(work.source, work.output);
    ASSERT_TRUE(export_);
    export_->exportAsynchronously([] {});
    export_->waitUntilFinished();
    EXPECT_EQ(export_->status(), ExportStatus::Failed);
    ASSERT_TRUE(export_->error());
    EXPECT_EQ(export_->error()->localizedDescription,
              "The file is not a readable QuickTime movie (the media data is truncated).");
    EXPECT_TRUE(folderListing(work.outputFolder).empty());
}

}  // namespace
}  // namespace tavrelin::mediatests
