// Preloaded (LD_PRELOAD) into tavrelin-cli by the console tests to make a
// slow flush on demand: the first fsync of a regular file waits until a byte
// can be read from the FIFO that TAVRELIN_TEST_FSYNC_GATE names. The export
// is then held with every byte written and its output not yet in place, for
// as long as the test wants, with no timing involved.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

extern "C" int fsync(int fd) {
    using Fsync = int (*)(int);
    static const auto real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    static std::atomic<bool> held{false};
    struct stat st{};
    const char* gate = std::getenv("TAVRELIN_TEST_FSYNC_GATE");
    if (gate && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && !held.exchange(true)) {
        const int fifo = ::open(gate, O_RDONLY | O_CLOEXEC);
        if (fifo >= 0) {
            char byte;
            while (::read(fifo, &byte, 1) < 0 && errno == EINTR) {
            }
            ::close(fifo);
        }
    }
    return real ? real(fd) : -1;
}
