#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tavrelin {

// How one job ended, as the console reports it.
struct JobOutcome {
    std::string state;
    std::string source;
    std::optional<std::string> output;  // only when a file was written
    std::string detail;
    bool pcmStoredAsFlac = false;       // its PCM audio was (or would be) stored as FLAC
    std::uint64_t bytes = 0;            // size of the written file
    double seconds = 0;
};

struct BatchCounts {
    std::string summary;
    long converted = 0;
    long notConverted = 0;
};

// STATE<TAB>SOURCE<TAB>DETAIL, newline included.
std::string tabLine(const JobOutcome& outcome);
// One JSON object and a newline; a path that is not valid UTF-8 also goes out
// exactly, as base64, under the same key with "_base64" added.
std::string jsonLine(const JobOutcome& outcome);
std::string jsonSummaryLine(const BatchCounts& counts);

}  // namespace tavrelin
