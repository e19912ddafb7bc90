/*
 * Tests the passthrough export session that turns QuickTime movies into MP4, from start to end.
 * Each test works in its own temporary folder and makes a source movie, either with the ffmpeg
 * command-line tool or from box bytes, sometimes patching bytes to damage it in a chosen way. It
 * then asks defaultMediaServices for a passthrough session with an absolute MP4 output, runs the
 * export and waits for it. Finally it checks the status, the error code and text, and what is left
 * in the output folder. Streams count as unchanged when the ffmpeg stream hashes of source and
 * output match, so ffmpeg and ffprobe must be on the PATH.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "box_bytes.h"
#include "platform/media/media_services.h"
#include "platform/media/source/metadata_codec.h"
#include "platform/media/source/movie.h"
#include "platform/media/write/conversion.h"
#include "platform/media/io/byte_source.h"
#include "platform/media/io/output_file.h"
#include "platform/media/passthrough_export_session.h"
#include "quicktime_movie.h"

namespace tavrelin::media::test {
namespace fs = std::filesystem;
namespace {

// Returns everything the shell command wrote to its standard output; callers append 2>&1 so tool
// errors land in the string too. If popen fails the result is empty, so a missing tool shows up as
// a failed comparison later rather than a crash.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer{};
        while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
        ::pclose(pipe);
    }
    return out;
}

// Single quotes keep spaces in the temporary paths from splitting the shell command.
std::string quoted(const fs::path& p) { return std::string("'").append(p.string()).append("'"); }

// Hashes each stream's packets, copied without decoding, so equal strings mean every stream's
// bytes survived the container change; with 2>&1 an ffmpeg error message becomes part of the
// compared string.
std::string streamHash(const fs::path& file) {
    return run("ffmpeg -v error -i " + quoted(file) + " -map 0 -c copy -f streamhash -hash sha256 - 2>&1");
}

// Sorted so comparisons with an expected vector do not depend on the order the directory yields
// entries.
std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ExportSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep parallel runs and different tests out of each other's
        // folders.
        dir_ = fs::temp_directory_path() / ("tavrelin-engine-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that crashed before TearDown left behind.
        fs::remove_all(dir_);
        // Only out is made; the missing-folder test relies on no other subfolder existing.
        fs::create_directories(dir_ / "out");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // An H.264 + AAC movie with a title, made by ffmpeg.
    fs::path makeMovie(const std::string& name, const std::string& extra = "") {
        const auto path = dir_ / name;
        // Both lavfi inputs are endless, and -t 2 after them is an output option that bounds the
        // movie to two seconds; extra comes later among the output options, so its -c:v libx265
        // overrides libx264.
        run("ffmpeg -v error -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=sample_rate=48000 -t 2 "
            "-c:v libx264 -preset ultrafast -c:a aac -metadata title=Engine " + extra + " " + quoted(path) + " 2>&1");
        return path;
    }

    void writeBytes(const fs::path& path, const Bytes& bytes) {
        // Truncates a file already at the path, which the name-taken test uses to plant its six
        // bytes.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    std::shared_ptr<ExportSession> sessionFor(const fs::path& source, const fs::path& output) {
        auto asset = defaultMediaServices().URLAssetWithURL(FileURL(source.string()));
        auto session = defaultMediaServices().makeExportSession(asset, ExportPresetPassthrough);
        // Null here means the services gave no session for this asset and preset; callers assert
        // on it.
        if (!session) return nullptr;
        session->setOutputURL(FileURL(output.string()));
        session->setOutputFileType(FileTypeMPEG4);
        session->setShouldOptimizeForNetworkUse(true);
        return session;
    }

    // Checks the completion has run exactly once by the time waitUntilFinished returns, whether
    // the export completed, failed or was cancelled.
    static void exportAndWait(ExportSession& session) {
        int calls = 0;
        session.exportAsynchronously([&calls] { ++calls; });
        session.waitUntilFinished();
        EXPECT_EQ(calls, 1);
    }

    fs::path dir_;
};

TEST_F(ExportSessionTest, ConvertsAnFfmpegMovieWithStreamsUnchanged) {
    // A plain H.264 movie, one with its moov moved first, and an HEVC one tagged hvc1 all convert.
    for (const std::string variant : {"", "-movflags +faststart", "-c:v libx265 -tag:v hvc1 -x265-params log-level=0"}) {
        SCOPED_TRACE(variant);
        const auto source = makeMovie("in.mov", variant);
        const auto output = dir_ / "out/in.mp4";
        auto session = sessionFor(source, output);
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(session->supportedFileTypes(), std::vector<std::string>{FileTypeMPEG4});
        exportAndWait(*session);
        // The streamed message, which dereferences error(), is built only when the status is not
        // Completed.
        ASSERT_EQ(session->status(), ExportStatus::Completed) << session->error()->localizedDescription;
        EXPECT_DOUBLE_EQ(session->progress(), 1.0);
        EXPECT_EQ(streamHash(output), streamHash(source));
        EXPECT_NE(run("ffprobe -v error -show_entries format=format_name -of csv=p=0 " + quoted(output)).find("mp4"),
                  std::string::npos);
        EXPECT_EQ(run("ffprobe -v error -show_entries format_tags=title -of csv=p=0 " + quoted(output)), "Engine\n");
        // The output folder holds only the published file, so no temporary is left beside it.
        EXPECT_EQ(listing(dir_ / "out"), std::vector<std::string>{"in.mp4"});
        // Removing both lets the next variant reuse the same names from a clean folder.
        fs::remove(output);
        fs::remove(source);
    }
}

// QuickTime may close `edts` with a 32-bit zero, which the output drops: an
// ffmpeg movie whose first edit list box is closed that way converts like
// the movie without it (its moov is last, so no chunk offset moves).
TEST_F(ExportSessionTest, AnEditListBoxClosedByAZeroConverts) {
    const auto plain = makeMovie("plain.mov");
    std::ifstream in(plain, std::ios::binary);
    Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reads the big-endian 32-bit word at the offset, which for a box is its size.
    auto word = [&](std::size_t at) {
        return std::uint32_t(file[at]) << 24 | std::uint32_t(file[at + 1]) << 16 | std::uint32_t(file[at + 2]) << 8 |
               file[at + 3];
    };
    // Adds four to a box's size, for each box that will contain the inserted zero word.
    auto grow = [&](std::size_t at) {
        const Bytes size = u32(word(at) + 4);
        std::copy(size.begin(), size.end(), file.begin() + std::ptrdiff_t(at));
    };
    // Returns where the first box of that type at or after from begins: the type's position less
    // its four size bytes.
    auto find = [&](const char* type, std::size_t from) {
        return std::size_t(std::search(file.begin() + std::ptrdiff_t(from), file.end(), type, type + 4) - file.begin()) - 4;
    };
    const std::size_t moov = find("moov", 0), trak = find("trak", moov), edts = find("edts", trak);
    ASSERT_LT(edts, file.size());
    // With the moov last, inserting bytes inside it moves no media data, so every chunk offset
    // stays valid.
    ASSERT_EQ(moov + word(moov), file.size()) << "the moov is last";
    ASSERT_LT(edts, trak + word(trak)) << "the edts is in the first trak";
    // Taken before the sizes grow, so it is the original end of edts; e.g. an edts at 1000 of size
    // 36 ends at 1036, becomes 40 long, and the zeros fill 1036 to 1039.
    const std::size_t end = edts + word(edts);
    for (std::size_t at : {moov, trak, edts}) grow(at);
    file.insert(file.begin() + std::ptrdiff_t(end), 4, 0);
    const auto source = dir_ / "terminated.mov";
    writeBytes(source, file);

    const auto output = dir_ / "out/terminated.mp4";
    auto session = sessionFor(source, output);
    ASSERT_NE(session, nullptr);
    exportAndWait(*session);
    ASSERT_EQ(session->status(), ExportStatus::Completed) << session->error()->localizedDescription;
    // Compared with the unpatched movie: the dropped terminator leaves output streams identical to
    // it.
    EXPECT_EQ(streamHash(output), streamHash(plain));
}

TEST_F(ExportSessionTest, RefusesStreamsMp4CannotHold) {
    const auto source = dir_ / "pcm.mov";
    // mjpeg video with raw PCM audio, neither of which the MP4 output takes as it is without an
    // option.
    run("ffmpeg -v error -f lavfi -i testsrc2=size=160x120:rate=10 -f lavfi -i sine -t 1 -c:v mjpeg -c:a pcm_s16le " +
        quoted(source) + " 2>&1");
    auto session = sessionFor(source, dir_ / "out/pcm.mp4");
    ASSERT_NE(session, nullptr);
    // An empty list of file types is how the session says up front that it cannot export.
    EXPECT_TRUE(session->supportedFileTypes().empty());
    exportAndWait(*session);
    EXPECT_EQ(session->status(), ExportStatus::Failed);
    EXPECT_EQ(session->error()->code, long(Refusal::PcmNeedsOption));
    // The refusal writes nothing, not even a temporary.
    EXPECT_TRUE(listing(dir_ / "out").empty());
}

// A PCM movie that storing as FLAC would refuse too is told why, not asked
// for the option: its sound's first chunk is moved past the end of the file,
// which only a check of where its PCM lies finds, and the early check (up to
// the audio's encoding) finds it as the export with the option does.
TEST_F(ExportSessionTest, PcmThatFlacWouldRefuseGivesTheReasonNotTheOption) {
    const auto source = dir_ / "pcm.mov";
    run("ffmpeg -v error -f lavfi -i testsrc2=size=160x120:rate=10 -f lavfi -i sine -t 1 -c:v mjpeg -c:a pcm_s16le " +
        quoted(source) + " 2>&1");
    // Stays zero unless a sound track with an stco is found, which the assert below checks.
    std::uint64_t entryAt = 0;
    {
        const int fd = ::open(source.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        FileByteSource bytes(fd);
        auto movie = readMovie(bytes);
        ::close(fd);
        ASSERT_TRUE(movie) << movie.failure().reason;
        for (const auto& track : (*movie)->tracks)
            if (track.handlerType == FourCC("soun"))
                if (const Box* stco = track.stbl->child(FourCC("stco")))
                    entryAt = (*movie)->moovHeader.offset + stco->header.offset + stco->header.headerSize + 8;
    }
    ASSERT_NE(entryAt, 0u) << "no sound chunk offsets found";
    {
        std::fstream file(source, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(std::streamoff(entryAt));
        // As a big-endian offset this points about 2 GiB in, far past the end of the small file.
        const char farAway[] = {0x7F, 0, 0, 0};
        file.write(farAway, 4);
    }

    auto session = sessionFor(source, dir_ / "out/pcm.mp4");
    ASSERT_NE(session, nullptr);
    // The early check gives the real reason rather than asking for the PCM option, and
    // needsPcmAsFlac agrees.
    const auto reason = session->unsupportedReason();
    ASSERT_TRUE(reason);
    EXPECT_NE(reason->code, long(Refusal::PcmNeedsOption)) << reason->localizedDescription;
    EXPECT_FALSE(session->needsPcmAsFlac());

    auto withOption = sessionFor(source, dir_ / "out/pcm.mp4");
    ASSERT_NE(withOption, nullptr);
    withOption->setPcmAsFlac(true);
    exportAndWait(*withOption);
    ASSERT_EQ(withOption->status(), ExportStatus::Failed);
    // The export with the option fails with the same code and text the early check gave.
    EXPECT_EQ(withOption->error()->code, reason->code);
    EXPECT_EQ(withOption->error()->localizedDescription, reason->localizedDescription);
    EXPECT_TRUE(listing(dir_ / "out").empty());
}

// A conversion asked to stop after the PCM is planned has checked it and
// encoded none: the sink for its frames is never asked for, nothing is laid
// out. Asked for every stage, the same source is laid out in full.
TEST_F(ExportSessionTest, AConversionStopsAfterTheStageItIsAskedFor) {
    const auto source = dir_ / "pcm.mov";
    run("ffmpeg -v error -f lavfi -i testsrc2=size=160x120:rate=10 -f lavfi -i sine -t 1 -c:v mjpeg -c:a pcm_s16le " +
        quoted(source) + " 2>&1");
    const int fd = ::open(source.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // One open descriptor serves both stages; it is closed after the loop.
    FileByteSource bytes(fd);
    for (const auto until : {ConversionStage::FlacPlanned, ConversionStage::Planned}) {
        int sinksAsked = 0;
        ConversionRequest request;
        request.source = &bytes;
        request.sourceFd = fd;
        request.pcm = PcmHandling::StoreAsFlac;
        request.until = until;
        // Counts how often the FLAC sink is asked for; the returned null is never written to at
        // the stage stopped early.
        request.flacSink = [&]() -> Result<AppendSink*> {
            ++sinksAsked;
            return nullptr;
        };
        auto conversion = planConversion(std::move(request));
        ASSERT_TRUE(conversion) << conversion.failure().reason;
        EXPECT_EQ(conversion->reached, until);
        // Stopping at FlacPlanned asks for no sink, plans no FLAC and lays out nothing; going to
        // Planned asks once, plans one FLAC stream and gives a nonzero total size.
        const bool whole = until == ConversionStage::Planned;
        EXPECT_EQ(sinksAsked, whole ? 1 : 0);
        EXPECT_EQ(conversion->plan.flac.size(), whole ? 1u : 0u);
        EXPECT_EQ(conversion->plan.layout.totalSize > 0, whole);
    }
    ::close(fd);
}

TEST_F(ExportSessionTest, UnreadableFileStillOffersMp4AndFailsWithTheReason) {
    const auto source = dir_ / "cut.mov";
    // An ftyp, then a moov header claiming 90000 bytes with only 500 after it, so the moov is
    // truncated.
    writeBytes(source, cat({box("ftyp", text("qt  qt  ")), u32(90000), text("moov"), zeros(500)}));
    auto asset = defaultMediaServices().URLAssetWithURL(FileURL(source.string()));
    EXPECT_TRUE(asset->metadata().empty());
    auto session = sessionFor(source, dir_ / "out/cut.mp4");
    ASSERT_NE(session, nullptr);
    // Unreadable metadata does not stop the session offering MP4; the damage is reported only when
    // exporting.
    EXPECT_EQ(session->supportedFileTypes(), std::vector<std::string>{FileTypeMPEG4});
    exportAndWait(*session);
    EXPECT_EQ(session->status(), ExportStatus::Failed);
    EXPECT_EQ(session->error()->domain, MediaErrorDomain);
    EXPECT_EQ(session->error()->code, long(Refusal::Damaged));
    EXPECT_EQ(session->error()->localizedDescription,
              "The file is not a readable QuickTime movie (the 'moov' box is truncated).");
    EXPECT_TRUE(listing(dir_ / "out").empty());
}

TEST_F(ExportSessionTest, NameTakenAtPublishFailsAndLeavesTheirFile) {
    const auto source = makeMovie("in.mov");
    // Both kinds of temporary file must fail the same way.
    for (auto kind : {OutputFile::Temporary::Automatic, OutputFile::Temporary::NamedOnly}) {
        const auto output = dir_ / "out/in.mp4";
        auto session = std::dynamic_pointer_cast<PassthroughExportSession>(sessionFor(source, output));
        ASSERT_NE(session, nullptr);
        session->setTemporaryKind(kind);
        // Written after the session is made and before it runs, so the name is taken only when the
        // output is published.
        writeBytes(output, text("theirs"));
        exportAndWait(*session);
        EXPECT_EQ(session->status(), ExportStatus::Failed);
        EXPECT_EQ(session->error()->code, long(Refusal::Exists));
        EXPECT_EQ(listing(dir_ / "out"), std::vector<std::string>{"in.mp4"}) << "no temporary left";
        // Six bytes: the planted file is still the one written here.
        EXPECT_EQ(fs::file_size(output), 6u);
        fs::remove(output);
    }
}

TEST_F(ExportSessionTest, NamedTemporaryAlsoPublishes) {
    const auto source = makeMovie("in.mov");
    const auto output = dir_ / "out/in.mp4";
    auto session = std::dynamic_pointer_cast<PassthroughExportSession>(sessionFor(source, output));
    // The named temporary is renamed into place like the automatic one.
    session->setTemporaryKind(OutputFile::Temporary::NamedOnly);
    exportAndWait(*session);
    ASSERT_EQ(session->status(), ExportStatus::Completed);
    EXPECT_EQ(listing(dir_ / "out"), std::vector<std::string>{"in.mp4"});
    EXPECT_EQ(streamHash(output), streamHash(source));
}

TEST_F(ExportSessionTest, CancelLeavesNothing) {
    const auto source = makeMovie("in.mov");
    for (auto kind : {OutputFile::Temporary::Automatic, OutputFile::Temporary::NamedOnly}) {
        auto session = std::dynamic_pointer_cast<PassthroughExportSession>(sessionFor(source, dir_ / "out/in.mp4"));
        session->setTemporaryKind(kind);
        // Cancelled before it starts, the export still calls its completion once and reports
        // Cancelled.
        session->cancel();
        exportAndWait(*session);
        EXPECT_EQ(session->status(), ExportStatus::Cancelled);
        EXPECT_EQ(session->error()->code, long(Refusal::Cancelled));
        EXPECT_TRUE(listing(dir_ / "out").empty());
    }
}

// The output folder is made as the output is named; a folder above it never
// is, and without one the export fails with the system's reason.
TEST_F(ExportSessionTest, AMissingOutputFolderIsMadeButNoFolderAboveIt) {
    const auto source = makeMovie("in.mov");
    // Two missing levels: the export fails with the system's error text and makes neither folder.
    auto deeper = sessionFor(source, dir_ / "missing/deeper/in.mp4");
    exportAndWait(*deeper);
    EXPECT_EQ(deeper->status(), ExportStatus::Failed);
    ASSERT_TRUE(deeper->error());
    EXPECT_EQ(deeper->error()->code, long(Refusal::IO));
    EXPECT_EQ(deeper->error()->localizedDescription, "No such file or directory");
    EXPECT_FALSE(fs::exists(dir_ / "missing"));

    // One missing level is made and the output published into it.
    auto session = sessionFor(source, dir_ / "missing/in.mp4");
    exportAndWait(*session);
    EXPECT_EQ(session->status(), ExportStatus::Completed);
    EXPECT_EQ(listing(dir_ / "missing"), std::vector<std::string>{"in.mp4"});
}

TEST_F(ExportSessionTest, SourceGoneBeforeTheExportSaysWhichFile) {
    const auto source = makeMovie("in.mov");
    auto session = sessionFor(source, dir_ / "out/in.mp4");
    // Removed after the session exists, so the failure comes when the export opens the source.
    fs::remove(source);
    exportAndWait(*session);
    EXPECT_EQ(session->status(), ExportStatus::Failed);
    EXPECT_EQ(session->error()->localizedDescription,
              "The source file could not be opened (No such file or directory).");
    EXPECT_TRUE(listing(dir_ / "out").empty());
}

TEST_F(ExportSessionTest, RelativeOutputIsRefusedAndNothingIsWritten) {
    const auto source = makeMovie("in.mov");
    const auto before = fs::current_path();
    // Run from inside out, so a relative output would have landed there; the empty listing shows
    // nothing did.
    fs::current_path(dir_ / "out");
    auto session = sessionFor(source, "in.mp4");
    exportAndWait(*session);
    // Restored right after the export so later tests and TearDown do not run from inside the
    // folder.
    fs::current_path(before);
    EXPECT_EQ(session->status(), ExportStatus::Failed);
    EXPECT_EQ(session->error()->localizedDescription, "The output location is not an absolute path.");
    EXPECT_TRUE(listing(dir_ / "out").empty());
}

TEST_F(ExportSessionTest, SessionOutlivesItsLastOwnerWhileRunning) {
    const auto source = makeMovie("in.mov");
    std::atomic<int> calls{0};
    std::weak_ptr<ExportSession> watch;
    {
        auto session = sessionFor(source, dir_ / "out/in.mp4");
        // Only the weak reference outlives the block; the completion's captured copy is then the
        // last owner.
        watch = session;
        // The completion holds the session, as the core's does.
        session->exportAsynchronously([session, &calls] { ++calls; });
    }
    // Ends as soon as the export has; two minutes is only a backstop for a hang.
    for (int i = 0; i < 12000 && !watch.expired(); ++i) ::usleep(10000);
    EXPECT_TRUE(watch.expired()) << "the completion's hold on the session was not released";
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(listing(dir_ / "out"), std::vector<std::string>{"in.mp4"});
}

// An asset the engine did not open: it has no movie behind it to convert.
class ForeignAsset final : public MediaAsset {
public:
    std::vector<MetadataItem> metadata() const override { return {}; }
    std::vector<std::string> availableMetadataFormats() const override { return {}; }
    std::vector<MetadataItem> metadataForFormat(const std::string&) const override { return {}; }
};

TEST_F(ExportSessionTest, OtherPresetsAndForeignAssetsGetNoSession) {
    const auto source = makeMovie("in.mov");
    auto asset = defaultMediaServices().URLAssetWithURL(FileURL(source.string()));
    ASSERT_NE(asset, nullptr);
    ASSERT_NE(defaultMediaServices().makeExportSession(asset, ExportPresetPassthrough), nullptr);
    // Any other preset name gets no session, even for an engine asset.
    EXPECT_EQ(defaultMediaServices().makeExportSession(asset, "AVAssetExportPresetHighestQuality"), nullptr);
    EXPECT_EQ(defaultMediaServices().makeExportSession(std::make_shared<ForeignAsset>(), ExportPresetPassthrough),
              nullptr);
    // A movie made by ffmpeg offers only QuickTime user data as a metadata format.
    EXPECT_EQ(asset->availableMetadataFormats(), std::vector<std::string>{MetadataFormatQuickTimeUserData});
}

// A carried track `meta` whose `keys` claims 2^32 - 1 keys: ffmpeg cannot open
// the file, and a copy of it would not open either.
TEST_F(ExportSessionTest, DamagedMetadataFailsTheExportWithTheReasonAndWritesNothing) {
    MoviePlan plan;
    TrackPlan video = trackPlan("vide", avcEntry(), {10, 20}, 1, 0);
    // The keys box claims 0xFFFFFFFF keys but holds one 12-byte entry: a size word, the mdta
    // namespace and the name.
    video.extraTrackBoxes = box("meta", {fullBox("hdlr", 0, cat({u32(0), text("mdta"), zeros(13)})),
                                         fullBox("keys", 0, cat({u32(0xFFFFFFFFu), u32(12), text("mdta"), text("make")}))});
    plan.tracks = {video};
    const auto source = dir_ / "keys.mov";
    writeBytes(source, buildQuickTimeMovie(plan));
    auto asset = defaultMediaServices().URLAssetWithURL(FileURL(source.string()));
    // The asset reads no metadata, yet the session still offers MP4 and the export fails with the
    // reason.
    EXPECT_TRUE(asset->metadata().empty());
    auto session = sessionFor(source, dir_ / "out/keys.mp4");
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->supportedFileTypes(), std::vector<std::string>{FileTypeMPEG4});
    session->setMetadata(asset->metadata());
    exportAndWait(*session);
    EXPECT_EQ(session->status(), ExportStatus::Failed);
    EXPECT_EQ(session->error()->localizedDescription,
              "The file is not a readable QuickTime movie (the 'keys' box declares more keys than it holds).");
    EXPECT_TRUE(listing(dir_ / "out").empty());
}

// Building the metadata boxes is linear in the keys (40,000 took 11.5 s
// when every key was looked up in a list); the items come back unchanged.
TEST_F(ExportSessionTest, FortyThousandKeysConvertWithIdenticalMetadata) {
    MoviePlan plan;
    plan.tracks = {trackPlan("vide", avcEntry(), {10, 20}, 1, 0)};
    plan.extraMoovBoxes = manyKeysQuickTimeMetadata(40'000);
    const Bytes bytes = buildQuickTimeMovie(plan);
    const auto source = dir_ / "keys.mov";
    writeBytes(source, bytes);
    const auto output = dir_ / "out/keys.mp4";
    auto asset = defaultMediaServices().URLAssetWithURL(FileURL(source.string()));
    const auto items = asset->metadata();
    // All 40,000 keys are read back as items before the export.
    ASSERT_EQ(items.size(), 40'000u);
    auto session = sessionFor(source, output);
    session->setMetadata(items);
    exportAndWait(*session);
    ASSERT_EQ(session->status(), ExportStatus::Completed) << session->error()->localizedDescription;
    // Reopening the output gives the same items, in the same order, as the source gave.
    EXPECT_EQ(defaultMediaServices().URLAssetWithURL(FileURL(output.string()))->metadata(), items);

    // Cancelled while the metadata is built: nothing written, nothing left.
    fs::remove(output);
    auto cancelled = sessionFor(source, output);
    cancelled->setMetadata(items);
    // Cancelled right after starting, while the metadata is built, the export writes nothing.
    cancelled->exportAsynchronously([] {});
    cancelled->cancel();
    cancelled->waitUntilFinished();
    EXPECT_EQ(cancelled->status(), ExportStatus::Cancelled);
    EXPECT_TRUE(listing(dir_ / "out").empty());
}

TEST_F(ExportSessionTest, DeviceMoviesConvertOrAreRefused) {
    const char* mediaDir = std::getenv("TAVRELIN_MEDIA_DIR");
    // These movies come from outside the repository, so the test is skipped when the folder is not
    // given.
    if (!mediaDir || !*mediaDir) GTEST_SKIP() << "skipped: TAVRELIN_MEDIA_DIR, the folder of real device movies, is not set";
    if (!fs::exists(fs::path(mediaDir) / "ios_iphone6_with-gps.mov"))
        GTEST_SKIP() << "skipped: the folder of real device movies, " << mediaDir
                     << " (TAVRELIN_MEDIA_DIR), is absent or lacks ios_iphone6_with-gps.mov";
    const std::vector<std::pair<std::string, ExportStatus>> cases = {
        {"ios_iphone6_with-gps.mov", ExportStatus::Completed},
        {"ios_iphone14pro_dolbyvision_hevc.mov", ExportStatus::Completed},
        {"apple_coremedia_h264i_tmcd_2997.mov", ExportStatus::Completed},
        {"ios_replaykit_screenrecording.mov", ExportStatus::Completed},
        {"ios_iphone4s_sideways.mov", ExportStatus::Completed},
        {"odd_truncated_1k_moov_header.mov", ExportStatus::Failed},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        const auto source = dir_ / name;
        // Copied into the test's folder so the shared originals are never touched.
        fs::copy_file(fs::path(mediaDir) / name, source);
        const auto output = dir_ / "out" / (name + ".mp4");
        auto session = sessionFor(source, output);
        exportAndWait(*session);
        EXPECT_EQ(session->status(), expected);
        if (expected == ExportStatus::Completed) {
            EXPECT_EQ(streamHash(output), streamHash(source));
        }
    }
    // These are opened in place; an empty list of file types means no MP4 is offered for them.
    for (const std::string name : {"qt7_prores422_proxy.mov", "cam_panasonic_mjpeg_rawpcm.mov"}) {
        auto asset = defaultMediaServices().URLAssetWithURL(FileURL((fs::path(mediaDir) / name).string()));
        EXPECT_TRUE(defaultMediaServices().makeExportSession(asset, ExportPresetPassthrough)->supportedFileTypes().empty())
            << name;
    }
}

}  // namespace
}  // namespace tavrelin::media::test
