// presentation_compare SOURCE OUTPUT [--sound-as-time] [--moved N]: whether
// OUTPUT shows every sample when SOURCE does (see
// support/presentation_model.h), but for N samples a track. Prints
// the differences; exits 0 when there are none, 1 when there are, 2 when a
// file cannot be read. Used by bench/timing_sweep.py.
#include <cstdio>
#include <cstring>
#include <string>

#include "media/files/support/presentation_model.h"

int main(int argc, char** argv) {
    using namespace tavrelin::mediatests;
    if (argc < 3) {
        std::fprintf(stderr, "usage: presentation_compare SOURCE OUTPUT [--sound-as-time] [--moved N]\n");
        return 2;
    }
    PresentationCompare how;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sound-as-time") == 0) how.soundAsTimeOnly = true;
        if (std::strcmp(argv[i], "--moved") == 0 && i + 1 < argc) how.movedSamplesAllowed = std::stoul(argv[++i]);
    }
    std::string why;
    const auto source = presentationOf(argv[1], why);
    if (!source) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 2;
    }
    const auto output = presentationOf(argv[2], why);
    if (!output) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 2;
    }
    const auto differences = presentationDifferences(*source, *output, how);
    for (const auto& line : differences) std::printf("%s\n", line.c_str());
    return differences.empty() ? 0 : 1;
}
