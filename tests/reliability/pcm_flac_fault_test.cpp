// The file system filling up while PCM audio is encoded as FLAC: the encoded
// audio waits in a nameless file in the output folder, so a full output file
// system stops the export there. It must end with the system's reason, leave
// nothing in the folder and give the space back.
#include <sys/statvfs.h>

#include <gtest/gtest.h>

#include "platform/file_url.h"
#include "platform/media/media_services.h"
#include "support/movie_tools.h"
#include "support/private_mounts.h"

namespace tavrelin::reliability {
namespace {

std::size_t freeBlocks(const std::string& path) {
    struct statvfs vfs{};
    return ::statvfs(path.c_str(), &vfs) == 0 ? vfs.f_bfree : 0;
}

TEST(PcmFlacFaults, OutputFileSystemFullWhileEncoding) {
    if (ffmpegPath().empty()) GTEST_SKIP() << "ffmpeg is needed";
    if (!canUsePrivateMounts()) GTEST_SKIP() << "needs root and mount namespaces to mount a small tmpfs";
    TempDir work("tavrelin-pcm-full");
    const std::string source = work / "noise.mov";
    // Ten seconds of 96 kHz stereo 24-bit noise: some 5 MB of FLAC, where
    // the file system holds 1 MB.
    const auto made = runChild({ffmpegPath(), "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                "anoisesrc=color=white:sample_rate=96000:duration=10,aformat=channel_layouts=stereo",
                                "-c:a", "pcm_s24le", source},
                               toolLimits());
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const auto before = readFile(source);
    const std::string outputFolder = work / "MP4 Converted";
    const std::string problems = runWithPrivateMounts([&] {
        makeFolder(outputFolder);
        if (auto error = mountTmpfs(outputFolder, "size=1m"); !error.empty()) return error;
        const std::size_t freeBefore = freeBlocks(outputFolder);
        auto& media = defaultMediaServices();
        auto asset = media.URLAssetWithURL(FileURL::fileURLWithPath(source, false));
        auto session = asset ? media.makeExportSession(asset, ExportPresetPassthrough) : nullptr;
        if (!session) return std::string("no export session\n");
        session->setPcmAsFlac(true);
        session->setOutputURL(FileURL::fileURLWithPath(outputFolder + "/noise.mp4", false));
        session->setOutputFileType(FileTypeMPEG4);
        session->exportAsynchronously([] {});
        session->waitUntilFinished();
        std::string found;
        if (session->status() != ExportStatus::Failed) found += "the export did not fail\n";
        const auto error = session->error();
        if (!error || error->localizedDescription != "No space left on device")
            found += "unexpected reason: " + (error ? error->localizedDescription : std::string("none")) + "\n";
        for (const auto& entry : folderEntries(outputFolder)) found += "left in the output folder: " + entry + "\n";
        if (freeBlocks(outputFolder) != freeBefore) found += "space on the full file system is still held\n";
        return found;
    });
    EXPECT_EQ(problems, "");
    EXPECT_EQ(readFile(source), before) << "the source changed";
}

}  // namespace
}  // namespace tavrelin::reliability
