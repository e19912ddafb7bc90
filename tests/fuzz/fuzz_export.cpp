// libFuzzer target: arbitrary bytes through the whole pass-through export, as
// the batch uses it: the bytes become a .mov file (in a tmpfs folder), the
// engine opens it as an asset, makes a session and writes an MP4 into an
// output folder. Besides the sanitizers it checks the engine's promises:
// a failed export leaves nothing in the output folder, a completed one leaves
// exactly the output, and the source is never written.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/media/media_services.h"

using namespace tavrelin;

namespace {

std::string makeWorkFolder() {
    // tmpfs keeps a million small writes off the disk.
    std::string pattern = (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/tavrelin-fuzz-XXXXXX");
    if (!::mkdtemp(pattern.data())) std::abort();
    ::mkdir((pattern + "/out").c_str(), 0755);
    return pattern;
}

char workFolderPath[512];
void removeWorkFolder();

const std::string& workFolder() {
    static const std::string folder = [] {
        std::string made = makeWorkFolder();
        std::snprintf(workFolderPath, sizeof workFolderPath, "%s", made.c_str());
        std::atexit(removeWorkFolder);
        return made;
    }();
    return folder;
}

std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
        ::closedir(dir);
    }
    return names;
}

bool writeAll(const std::string& path, const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) break;
        done += std::size_t(n);
    }
    ::close(fd);
    return done == size;
}

bool sameBytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::vector<std::uint8_t> bytes(size + 1);
    std::size_t done = 0;
    for (;;) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += std::size_t(n);
        if (done == bytes.size()) break;
    }
    ::close(fd);
    return done == size && (size == 0 || std::memcmp(bytes.data(), data, size) == 0);
}

void removeWorkFolder() {
    // Runs at exit, when the std::string above may be gone already.
    const std::string folder = workFolderPath;
    for (const auto& name : entries(folder + "/out")) ::unlink((folder + "/out/" + name).c_str());
    ::rmdir((folder + "/out").c_str());
    ::unlink((folder + "/clip.mov").c_str());
    ::rmdir(folder.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string source = workFolder() + "/clip.mov";
    const std::string outFolder = workFolder() + "/out";
    const std::string output = outFolder + "/clip.mp4";
    if (!writeAll(source, data, size)) std::abort();

    MediaServices& media = defaultMediaServices();
    auto asset = media.URLAssetWithURL(FileURL(source));
    (void)asset->availableMetadataFormats();
    auto session = media.makeExportSession(asset, ExportPresetPassthrough);
    if (session) {
        // Inputs of odd length take the PCM-as-FLAC path where they have PCM.
        session->setPcmAsFlac(size % 2 == 1);
        const auto types = session->supportedFileTypes();
        if (std::find(types.begin(), types.end(), FileTypeMPEG4) != types.end()) {
            session->setOutputURL(FileURL(output));
            session->setOutputFileType(FileTypeMPEG4);
            session->setShouldOptimizeForNetworkUse(true);
            session->setMetadata(asset->metadata());
            session->exportAsynchronously([] {});
            session->waitUntilFinished();
            const auto left = entries(outFolder);
            if (session->status() == ExportStatus::Completed) {
                if (left != std::vector<std::string>{"clip.mp4"}) __builtin_trap();
            } else {
                if (!left.empty()) __builtin_trap();  // a partial or temporary file was left behind
                const auto error = session->error();
                if (!error || error->localizedDescription.empty()) __builtin_trap();
            }
        }
    }
    if (!sameBytes(source, data, size)) __builtin_trap();  // the source was written
    for (const auto& name : entries(outFolder)) ::unlink((outFolder + "/" + name).c_str());
    return 0;
}
