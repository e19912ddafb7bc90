// Preloaded (LD_PRELOAD) into tavrelin-cli by the console tests to make a
// slow flush on demand: the first fsync of a regular file waits until a byte
// can be read from the FIFO that TAVRELIN_TEST_FSYNC_GATE names; so does the
// first syncfs (outputs made durable in a group), whichever comes first. The
// export is then held with every byte written and its output not yet in
// place, for as long as the test wants, with no timing involved.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

// Waits, the first time only, until a byte can be read from the gate.
void holdOnce() {
    static std::atomic<bool> held{false};
    const char* gate = std::getenv("TAVRELIN_TEST_FSYNC_GATE");
    if (!gate || held.exchange(true)) return;
    const int fifo = ::open(gate, O_RDONLY | O_CLOEXEC);
    if (fifo < 0) return;
    char byte;
    while (::read(fifo, &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(fifo);
}

}  // namespace

extern "C" int fsync(int fd) {
    using Fsync = int (*)(int);
    static const auto real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    struct stat st{};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) holdOnce();
    return real ? real(fd) : -1;
}

// Outputs made durable together go through one syncfs instead.
extern "C" int syncfs(int fd) {
    using Syncfs = int (*)(int);
    static const auto real = reinterpret_cast<Syncfs>(::dlsym(RTLD_NEXT, "syncfs"));
    holdOnce();
    return real ? real(fd) : -1;
}
