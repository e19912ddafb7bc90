// presentation_compare SOURCE OUTPUT [--sound-as-time]: whether OUTPUT shows
// every sample when SOURCE does (see support/presentation_model.h). Prints
// the differences; exits 0 when there are none, 1 when there are, 2 when a
// file cannot be read. Used by bench/timing_sweep.py.
#include <cstdio>
#include <cstring>
#include <string>

#include "media/files/support/presentation_model.h"

int main(int argc, char** argv) {
    using namespace tavrelin::mediatests;
    if (argc < 3) {
        std::fprintf(stderr, "usage: presentation_compare SOURCE OUTPUT [--sound-as-time]\n");
        return 2;
    }
    PresentationCompare how;
    how.soundAsTimeOnly = argc > 3 && std::strcmp(argv[3], "--sound-as-time") == 0;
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
