#include "media/files/support/fixture_library.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#include "media/files/support/run_command.h"
#include "support/temp_folder.h"

namespace tavrelin::mediatests {
namespace {

namespace fs = std::filesystem;

// One ffmpeg run; "{out}" stands for the file being made, "{tmp}" for an
// intermediate file that one run writes and the next one reads.
using FfmpegRun = std::vector<std::string>;

struct GeneratedMovie {
    std::vector<FfmpegRun> runs;
    // When set, the made file is cut to this fraction of its size.
    double keepFraction = 1.0;
    // Removes the first movie fragment and its media data, as from a
    // recording whose first part was lost: the next fragment starts late.
    // Needs fragments whose data offsets count from their moof.
    bool dropFirstFragment = false;
    // Turns the AC-3 / E-AC-3 configuration box (`dac3`, `dec3`) in the moov
    // into a `free` box of the same size: an ordinary movie whose `wave`
    // holds no configuration, as some QuickTime writers leave it.
    bool hideDolbyConfiguration = false;
    // Zeroes the first two bytes of media data: in a movie of one audio track
    // the syncword of its first frame.
    bool breakFirstSyncword = false;
};

FfmpegRun join(std::initializer_list<std::vector<std::string>> parts) {
    FfmpegRun result{"ffmpeg", "-v", "error", "-nostdin", "-y"};
    for (const auto& part : parts) result.insert(result.end(), part.begin(), part.end());
    return result;
}

const std::vector<std::string> kVideoIn{"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=1"};
const std::vector<std::string> kAudioIn{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1"};
const std::vector<std::string> kSecondAudioIn{"-f", "lavfi", "-i", "sine=frequency=660:sample_rate=44100:duration=1"};
const std::vector<std::string> kH264{"-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-pix_fmt", "yuv420p"};
const std::vector<std::string> kAac{"-c:a", "aac", "-b:a", "48k"};
const std::vector<std::string> kOut{"{out}"};
// Three seconds, a key frame a second, B-frames (composition offsets).
const std::vector<std::string> kLongVideoIn{"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=3"};
const std::vector<std::string> kLongAudioIn{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=3"};
const std::vector<std::string> kH264BFrames{"-c:v", "libx264", "-preset", "fast", "-bf", "2", "-g", "25",
                                            "-pix_fmt", "yuv420p"};

// AC-3 and E-AC-3 audio. ffmpeg's fragmented .mov writes the header before
// any frame, so its entries hold no configuration box.
const std::vector<std::string> kFiveOneIn{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=2",
                                          "-ac", "6"};
const std::vector<std::string> kStereo44kIn{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2",
                                            "-ac", "2"};
const std::vector<std::string> kFragments{"-movflags", "frag_keyframe+empty_moov"};

const std::map<std::string, GeneratedMovie>& generatedMovies() {
    static const std::map<std::string, GeneratedMovie> movies{
        {"gen_h264_aac.mov", {{join({kVideoIn, kAudioIn, kH264, kAac, kOut})}}},
        {"gen_h264_aac_faststart.mov", {{join({kVideoIn, kAudioIn, kH264, kAac, {"-movflags", "faststart"}, kOut})}}},
        {"gen_hevc_hvc1_aac.mov",
         {{join({kVideoIn, kAudioIn,
                 {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error", "-pix_fmt", "yuv420p",
                  "-tag:v", "hvc1"},
                 kAac, kOut})}}},
        {"gen_two_audio_languages.mov",
         {{join({kVideoIn, kAudioIn, kSecondAudioIn, {"-map", "0", "-map", "1", "-map", "2"}, kH264, kAac,
                 {"-ac:a:1", "2", "-metadata:s:a:0", "language=eng", "-metadata:s:a:1", "language=fra"}, kOut})}}},
        {"gen_timecode.mov", {{join({kVideoIn, kAudioIn, kH264, kAac, {"-timecode", "01:02:03:04"}, kOut})}}},
        {"gen_bframes_edit_list.mov",
         {{join({kVideoIn, kAudioIn, {"-c:v", "libx264", "-preset", "fast", "-bf", "2", "-pix_fmt", "yuv420p"}, kAac,
                 {"-output_ts_offset", "0.4"}, kOut})}}},
        // ffmpeg 5.1 turns a stream's "rotate" tag into a display matrix only when
        // copying, so the movie is encoded first and rotated in a second run.
        {"gen_rotation_90.mov",
         {{join({kVideoIn, kAudioIn, kH264, kAac, {"{tmp}"}}),
           join({{"-i", "{tmp}", "-map", "0", "-c", "copy", "-metadata:s:v:0", "rotate=90"}, kOut})}}},
        {"gen_udta_location.mov",
         {{join({kVideoIn, kAudioIn, kH264, kAac,
                 {"-metadata", "location=+48.8584+002.2945/", "-metadata", "title=Tour Eiffel", "-metadata",
                  "artist=Tavrelin tests", "-metadata", "creation_time=2024-05-06T07:08:09Z"},
                 kOut})}}},
        {"gen_mdta_keys.mov",
         {{join({kVideoIn, kAudioIn, kH264, kAac,
                 {"-movflags", "use_metadata_tags", "-metadata", "com.apple.quicktime.make=Apple", "-metadata",
                  "com.apple.quicktime.model=iPhone 12", "-metadata", "com.apple.quicktime.software=16.5", "-metadata",
                  "com.apple.quicktime.location.ISO6709=+48.8584+002.2945+035.000/", "-metadata",
                  "com.apple.quicktime.creationdate=2023-05-01T10:00:00+0200"},
                 kOut})}}},
        {"gen_audio_only.mov", {{join({kAudioIn, kAac, kOut})}}},
        // Streams MP4 stores as they are behind another description: MPEG-4
        // Visual passes; MPEG-1/2 video, JPEG and MPEG audio are described anew.
        {"gen_mpeg4_aac.mov", {{join({kVideoIn, kAudioIn, {"-c:v", "mpeg4"}, kAac, kOut})}}},
        {"gen_mp3_44k.mov", {{join({kSecondAudioIn, {"-c:a", "libmp3lame"}, kOut})}}},
        {"gen_mp3_22k.mov",
         {{join({{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050:duration=1"}, {"-c:a", "libmp3lame"},
                 kOut})}}},
        // At 24 kHz every frame has the same size: a constant sample size.
        {"gen_mp3_24k.mov",
         {{join({{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=24000:duration=1"}, {"-c:a", "libmp3lame"},
                 kOut})}}},
        {"gen_mpeg2_mp2.mov", {{join({kVideoIn, kAudioIn, {"-c:v", "mpeg2video", "-c:a", "mp2"}, kOut})}}},
        {"gen_mpeg2_422_xd5b.mov",
         {{join({kVideoIn, {"-c:v", "mpeg2video", "-pix_fmt", "yuv422p", "-tag:v", "xd5b"}, kOut})}}},
        {"gen_mpeg1.mov", {{join({kVideoIn, {"-c:v", "mpeg1video"}, kOut})}}},
        {"gen_mjpeg_mp3.mov", {{join({kVideoIn, kSecondAudioIn, {"-c:v", "mjpeg", "-c:a", "libmp3lame"}, kOut})}}},
        {"gen_mjpa.mov", {{join({kVideoIn, {"-c:v", "mjpeg", "-tag:v", "mjpa"}, kOut})}}},
        {"gen_prores.mov",
         {{join({kVideoIn, kAudioIn, {"-c:v", "prores_ks", "-profile:v", "0"}, kAac, kOut})}}},
        {"gen_pcm_audio.mov", {{join({kVideoIn, kAudioIn, kH264, {"-c:a", "pcm_s16le"}, kOut})}}},
        // Fragmented as recorders and `ffmpeg -movflags frag_keyframe+empty_moov`
        // write them: an empty moov, then a moof + mdat per fragment.
        {"gen_fragmented.mov",
         {{join({kLongVideoIn, kLongAudioIn, kH264BFrames, kAac, {"-movflags", "frag_keyframe+empty_moov"}, kOut})}}},
        {"gen_fragmented_base_moof.mov",
         {{join({kLongVideoIn, kLongAudioIn, kH264BFrames, kAac,
                 {"-movflags", "frag_keyframe+empty_moov+default_base_moof"}, kOut})}}},
        // A fragment a second with a key frame every two: every other
        // fragment starts on a frame that is not a sync sample.
        {"gen_fragmented_per_second.mov",
         {{join({kLongVideoIn, kLongAudioIn,
                 {"-c:v", "libx264", "-preset", "fast", "-bf", "2", "-g", "50", "-pix_fmt", "yuv420p"}, kAac,
                 {"-movflags", "frag_keyframe+empty_moov", "-frag_duration", "1000000"}, kOut})}}},
        {"gen_fragmented_late_start.mov",
         {{join({kLongVideoIn, kLongAudioIn, kH264BFrames, kAac,
                 {"-movflags", "frag_keyframe+empty_moov+default_base_moof"}, kOut})},
          1.0,
          true}},
        // The tracks take turns in several runs per fragment: each traf holds
        // many runs, each with a data offset past the other track's runs.
        {"gen_fragmented_interleave.mov",
         {{join({kLongVideoIn, kLongAudioIn, kH264BFrames, kAac,
                 {"-movflags", "frag_keyframe+empty_moov", "-frag_interleave", "5"}, kOut})}}},
        {"gen_fragmented_interleave_base_moof.mov",
         {{join({kLongVideoIn, kLongAudioIn, kH264BFrames, kAac,
                 {"-movflags", "frag_keyframe+empty_moov+default_base_moof", "-frag_interleave", "1"}, kOut})}}},
        // Without empty_moov, the first fragment's samples are in the moov's own tables.
        {"gen_fragmented_moov_samples.mov",
         {{join({kLongVideoIn, kLongAudioIn, kH264BFrames, kAac, {"-movflags", "frag_keyframe"}, kOut})}}},
        // `delay_moov` writes the moov after the first fragment, with an edit
        // list that runs "to the end" (duration 0) from the first frame shown
        // (media time 1024: two frames of B-frame delay).
        {"gen_fragmented_delay_moov.mov",
         {{join({kLongVideoIn, kLongAudioIn, kH264BFrames, kAac,
                 {"-movflags", "frag_keyframe+empty_moov+delay_moov"}, kOut})}}},
        // MPEG-2 video and MP3 audio in fragments: streams described anew for MP4.
        {"gen_fragmented_mpeg2_mp3.mov",
         {{join({kLongVideoIn, kLongAudioIn, {"-c:v", "mpeg2video", "-c:a", "libmp3lame"},
                 {"-movflags", "frag_keyframe+empty_moov"}, kOut})}}},
        // Composition offsets below zero (trun version 1).
        {"gen_fragmented_negative_cts.mov",
         {{join({kLongVideoIn, kLongAudioIn, kH264BFrames, kAac,
                 {"-movflags", "frag_keyframe+empty_moov+negative_cts_offsets"}, kOut})}}},
        {"gen_ac3_stereo.mov", {{join({kVideoIn, kAudioIn, kH264, {"-ac", "2", "-c:a", "ac3"}, kOut})}}},
        {"gen_ac3_51_without_dac3.mov", {{join({kFiveOneIn, {"-c:a", "ac3"}, kOut})}, 1.0, false, true}},
        {"gen_eac3_51_without_dec3.mov", {{join({kFiveOneIn, {"-c:a", "eac3"}, kOut})}, 1.0, false, true}},
        {"gen_fragmented_ac3_51.mov", {{join({kFiveOneIn, {"-c:a", "ac3"}, kFragments, kOut})}}},
        {"gen_fragmented_h264_ac3_stereo.mov",
         {{join({kLongVideoIn, kLongAudioIn, kH264, {"-ac", "2", "-c:a", "ac3"}, kFragments, kOut})}}},
        {"gen_fragmented_eac3_51.mov", {{join({kFiveOneIn, {"-c:a", "eac3"}, kFragments, kOut})}}},
        {"gen_fragmented_ac3_broken_first_frame.mov",
         {{join({kFiveOneIn, {"-c:a", "ac3"}, kFragments, kOut})}, 1.0, false, false, true}},
        // At 44.1 kHz the frames of one bit rate differ in size.
        {"gen_fragmented_eac3_44k.mov", {{join({kStereo44kIn, {"-c:a", "eac3", "-b:a", "96k"}, kFragments, kOut})}}},
        // moov first, then the media data cut short: the movie parses, but its
        // last chunks lie beyond the end of the file.
        {"gen_truncated_media_data.mov",
         {{join({kVideoIn, kAudioIn, kH264, kAac, {"-movflags", "faststart"}, kOut})}, 0.6}},
    };
    return movies;
}

fs::path sourceDirFor(FixtureSource source) {
    switch (source) {
        case FixtureSource::Committed: return TAVRELIN_QUIRK_FIXTURE_DIR;
        case FixtureSource::Real: return TAVRELIN_MEDIA_DIR;
        case FixtureSource::Generated: break;
    }
    return {};
}

std::uint32_t bigEndian32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

// Cuts the first `moof` and the `mdat` after it out of a small file made by
// ffmpeg (32-bit box sizes only).
bool dropFirstFragment(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t at = 0, moof = std::string::npos;
    while (at + 8 <= bytes.size()) {
        const std::uint32_t size = bigEndian32(bytes, at);
        const std::string type = bytes.substr(at + 4, 4);
        if (size < 8 || at + size > bytes.size()) return false;
        if (type == "moof" && moof == std::string::npos) moof = at;
        if (type == "mdat" && moof != std::string::npos) {
            bytes.erase(moof, at + size - moof);
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            return static_cast<bool>(out);
        }
        at += size;
    }
    return false;
}

// Renames every `dac3` and `dec3` inside the moov of a small file made by
// ffmpeg (32-bit box sizes only) to `free`.
bool hideDolbyConfiguration(const fs::path& file) {
    std::fstream io(file, std::ios::binary | std::ios::in | std::ios::out);
    std::string bytes((std::istreambuf_iterator<char>(io)), std::istreambuf_iterator<char>());
    bool hidden = false;
    for (std::size_t at = 0; at + 8 <= bytes.size();) {
        const std::uint32_t size = bigEndian32(bytes, at);
        if (size < 8 || at + size > bytes.size()) return false;
        if (bytes.compare(at + 4, 4, "moov") == 0) {
            for (const char* type : {"dac3", "dec3"})
                for (auto found = bytes.find(type, at); found != std::string::npos && found < at + size;
                     found = bytes.find(type, found + 4)) {
                    bytes.replace(found, 4, "free");
                    hidden = true;
                }
        }
        at += size;
    }
    if (!hidden) return false;
    io.seekp(0);
    io.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(io);
}

// Zeroes the first two payload bytes of the first `mdat` of a small file
// made by ffmpeg (32-bit box sizes only).
bool breakFirstSyncword(const fs::path& file) {
    std::fstream io(file, std::ios::binary | std::ios::in | std::ios::out);
    std::string bytes((std::istreambuf_iterator<char>(io)), std::istreambuf_iterator<char>());
    for (std::size_t at = 0; at + 8 <= bytes.size();) {
        const std::uint32_t size = bigEndian32(bytes, at);
        if (size < 8 || at + size > bytes.size()) return false;
        if (bytes.compare(at + 4, 4, "mdat") == 0 && size >= 10) {
            io.seekp(static_cast<std::streamoff>(at + 8));
            io.write("\0\0", 2);
            return static_cast<bool>(io);
        }
        at += size;
    }
    return false;
}

std::string substituted(const std::string& arg, const fs::path& out, const fs::path& intermediate) {
    if (arg == "{out}") return out.string();
    if (arg == "{tmp}") return intermediate.string();
    return arg;
}

fs::path makeGenerated(const std::string& name, const fs::path& folder, std::string& why) {
    const auto found = generatedMovies().find(name);
    if (found == generatedMovies().end()) {
        why = "no generated movie named " + name;
        return {};
    }
    const fs::path target = folder / name;
    const fs::path partial = folder / ("partial-" + name);
    const fs::path intermediate = folder / ("intermediate-" + name);
    for (const auto& run : found->second.runs) {
        std::vector<std::string> argv;
        for (const auto& arg : run) argv.push_back(substituted(arg, partial, intermediate));
        const auto result = runCommand(argv);
        if (result.exitCode != 0) {
            why = "ffmpeg could not make " + name + ": " + result.err;
            return {};
        }
    }
    if (found->second.dropFirstFragment && !dropFirstFragment(partial)) {
        why = "cannot drop the first fragment of " + name;
        return {};
    }
    if (found->second.hideDolbyConfiguration && !hideDolbyConfiguration(partial)) {
        why = "no dac3 or dec3 to hide in " + name;
        return {};
    }
    if (found->second.breakFirstSyncword && !breakFirstSyncword(partial)) {
        why = "no media data to break in " + name;
        return {};
    }
    std::error_code error;
    if (found->second.keepFraction < 1.0) {
        const auto size = fs::file_size(partial, error);
        if (!error) fs::resize_file(partial, static_cast<std::uintmax_t>(size * found->second.keepFraction), error);
    }
    if (!error) fs::rename(partial, target, error);
    if (error) {
        why = "cannot finish " + name + ": " + error.message();
        return {};
    }
    return target;
}

}  // namespace

fs::path realMovie(const fs::path& folder, const std::string& name, std::string& why) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        why = "skipped: the folder of real device movies, " + folder.string() +
              " (TAVRELIN_MEDIA_DIR), is absent";
        return {};
    }
    const fs::path path = folder / name;
    if (!fs::is_regular_file(path, error)) {
        why = "skipped: " + name + " is not in the folder of real device movies, " + folder.string();
        return {};
    }
    return path;
}

std::vector<std::string> fixtureNames(FixtureSource source) {
    std::vector<std::string> names;
    if (source == FixtureSource::Generated) {
        for (const auto& [name, movie] : generatedMovies()) names.push_back(name);
        return names;
    }
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(sourceDirFor(source), error))
        if (entry.path().extension() == ".mov") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

fs::path fixtureOriginal(FixtureSource source, const std::string& name, std::string& why) {
    if (source == FixtureSource::Real) return realMovie(sourceDirFor(source), name, why);
    if (source != FixtureSource::Generated) {
        const fs::path path = sourceDirFor(source) / name;
        std::error_code error;
        if (!fs::is_regular_file(path, error)) {
            why = path.string() + " is not there";
            return {};
        }
        return path;
    }
    static std::mutex mutex;
    static test::TempFolder folder;
    static std::map<std::string, fs::path> made;
    std::lock_guard lock(mutex);
    if (const auto it = made.find(name); it != made.end()) return it->second;
    if (folder.path().empty()) {
        why = "no temporary folder";
        return {};
    }
    auto path = makeGenerated(name, folder.path(), why);
    if (!path.empty()) made.emplace(name, path);
    return path;
}

fs::path copyInto(const fs::path& file, const fs::path& folder) {
    std::error_code error;
    const fs::path target = folder / file.filename();
    fs::copy_file(file, target, error);
    if (error) return {};
    // Originals in the media folder are read-only; the copy must be an ordinary file.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, error);
    return target;
}

std::string testNameOf(const std::string& fileName) {
    std::string name = fileName.substr(0, fileName.rfind('.'));
    for (auto& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

}  // namespace tavrelin::mediatests
