/*
 * Turns a job outcome or the batch counts into one output line, either tab-separated text or a
 * JSON object built with the helpers from cli_json.
 */
#include "app/cli_job_lines.h"

#include <cstdio>

#include "app/cli_json.h"

namespace tavrelin {
namespace {

// The plain key is always written, with bad bytes shown as U+FFFD. The base64 copy is added only
// when needed, so that the exact bytes of the path can still be recovered.
void addPath(std::string& line, const char* key, const std::string& path) {
    line += std::string(",\"") + key + "\":" + jsonString(path);
    if (!isValidUtf8(path)) line += std::string(",\"") + key + "_base64\":" + jsonString(base64(path));
}

}  // namespace

// Fields are not escaped, so a tab or newline inside a path or detail appears in the line as it
// is.
std::string tabLine(const JobOutcome& outcome) {
    return outcome.state + "\t" + outcome.source + "\t" + outcome.detail + "\n";
}

std::string jsonLine(const JobOutcome& outcome) {
    std::string line = "{\"state\":" + jsonString(outcome.state);
    addPath(line, "source", outcome.source);
    if (outcome.output) addPath(line, "output", *outcome.output);
    line += ",\"detail\":" + jsonString(outcome.detail);
    if (outcome.pcmStoredAsFlac) line += ",\"audio\":\"flac\"";
    char numbers[96];
    // `bytes` and `seconds` always close the object; seconds has three decimals, so 1.5 is written
    // as 1.500.
    std::snprintf(numbers, sizeof numbers, ",\"bytes\":%llu,\"seconds\":%.3f}\n",
                  static_cast<unsigned long long>(outcome.bytes), outcome.seconds);
    return line + numbers;
}

std::string jsonSummaryLine(const BatchCounts& counts) {
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, ",\"converted\":%ld,\"not_converted\":%ld}\n", counts.converted,
                  counts.notConverted);
    return "{\"summary\":" + jsonString(counts.summary) + numbers;
}

}  // namespace tavrelin
