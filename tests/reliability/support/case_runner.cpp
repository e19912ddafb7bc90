#include "support/case_runner.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <utility>
#include <thread>

#include <unistd.h>

#include "support/box_map.h"

namespace tavrelin::reliability {
namespace {

constexpr const char* SourceName = "clip.mov";
constexpr const char* OutputFolderName = "MP4 Converted";
constexpr const char* OutputName = "clip.mp4";
constexpr const char* RecoveredDetailStart = "Recovered from an interrupted recording:";

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return fields;
}

ChildLimits caseLimits() {
    ChildLimits limits;
    // CPU time bounds a case: the slowest (100,000 empty boxes) costs about
    // 0.4 s in Release and a few seconds under sanitizers. The wall clock is
    // only a backstop for a hang that uses no CPU, far beyond any busy machine.
    limits.cpuSeconds = builtWithAddressSanitizer() ? 120 : 60;
    limits.timeout = std::chrono::minutes(10);
    return limits;
}

// What a COMPLETE job promises about its output. The stream hashes of ffmpeg
// are the main check; when the source's own sample data is garbage (a damaged
// chunk offset, say) ffmpeg complains about the source too, and the output
// then has to carry exactly the same packets, garbage and all.
template <class Report>
void checkOutput(const std::string& source, const std::string& output, bool fragmented, Report&& problem) {
    const auto outputPackets = packetListing(output, !fragmented);
    if (!outputPackets.readable) {
        problem("COMPLETE, but ffprobe cannot read the output: " + outputPackets.complaints.substr(0, 400));
        return;
    }
    const auto sourcePackets = packetListing(source, !fragmented);
    if (outputPackets.packets != sourcePackets.packets) problem("the output's packets differ from the source's");
    if (!outputPackets.complaints.empty() && sourcePackets.complaints.empty())
        problem("ffprobe complains about the output only: " + outputPackets.complaints.substr(0, 400));
    if (const auto sourceHash = streamHashes(source)) {
        const auto outputHash = streamHashes(output);
        if (!outputHash) problem("ffmpeg cannot hash the output's streams, though it hashes the source's");
        else if (*outputHash != *sourceHash) problem("stream hashes differ:\n" + *sourceHash + "vs\n" + *outputHash);
    }
}

// The state and detail of the one job line of a console run, or nothing when
// there is not exactly one job line and a summary.
std::optional<std::pair<std::string, std::string>> jobLine(const std::string& out, const std::string& source) {
    const auto lines = splitLines(out);
    if (lines.size() != 2) return std::nullopt;
    const auto fields = splitTabs(lines[0]);
    if (fields.size() != 3 || fields[1] != source) return std::nullopt;
    return std::pair{fields[0], fields[2]};
}

// ffprobe's packet lines ("packet,STREAM,...") of each stream, in order.
std::vector<std::vector<std::string>> linesPerStream(const std::string& packets) {
    std::vector<std::vector<std::string>> streams;
    for (const auto& line : splitLines(packets)) {
        const std::size_t first = line.find(',');
        const std::size_t second = first == std::string::npos ? first : line.find(',', first + 1);
        if (second == std::string::npos || second == first + 1 || second - first > 3) continue;
        const std::string digits = line.substr(first + 1, second - first - 1);
        if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); })) continue;
        const std::size_t stream = std::stoul(digits);
        if (streams.size() <= stream) streams.resize(stream + 1);
        streams[stream].push_back(line);
    }
    return streams;
}

// Where a cut file's last top-level box begins: the one that runs past the
// end, or whose header is cut (32-bit sizes, as ffmpeg writes small files).
std::size_t lastBoxStart(const Bytes& bytes) {
    std::size_t at = 0;
    while (at + 8 <= bytes.size()) {
        const std::uint32_t size = readU32(bytes, at);
        if (size < 8 || size > bytes.size() - at) return at;
        at += size;
    }
    return at;
}

// A recovered recording (its cut last fragment left out) holds, per stream,
// exactly the first packets of the source: those of its complete fragments.
// FFmpeg reads a file cut inside a moof not at all; it is then compared with
// the source cut before that moof.
template <class Report>
void checkRecoveredOutput(const std::string& source, const std::string& output, const std::string& folder,
                          Report&& problem) {
    const auto outputPackets = packetListing(output, false);
    if (!outputPackets.readable) {
        problem("ffprobe cannot read the recovered output: " + outputPackets.complaints.substr(0, 400));
        return;
    }
    auto sourcePackets = packetListing(source, false);
    if (!sourcePackets.readable) {
        const Bytes bytes = readFile(source).value_or(Bytes{});
        const std::string before = folder + "/before-the-cut.mov";
        if (writeFile(before, Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(lastBoxStart(bytes)))))
            sourcePackets = packetListing(before, false);
        ::unlink(before.c_str());
    }
    const auto kept = linesPerStream(outputPackets.packets);
    const auto all = linesPerStream(sourcePackets.packets);
    // A stream whose samples all lay in the cut fragment lists no packet.
    if (kept.size() > all.size()) problem("the recovered output has more streams than the source");
    for (std::size_t s = 0; s < kept.size() && s < all.size(); ++s)
        if (kept[s].size() > all[s].size() || !std::equal(kept[s].begin(), kept[s].end(), all[s].begin()))
            problem("stream " + std::to_string(s) + " of the recovered output is not the start of the source's");
}

CaseOutcome runOne(const HostileCase& hostile, const std::string& folder) {
    CaseOutcome outcome;
    outcome.name = hostile.name;
    auto problem = [&](std::string text) { outcome.problems.push_back(std::move(text)); };

    makeFolder(folder);
    const std::string source = folder + "/" + SourceName;
    const std::string outputFolder = folder + "/" + OutputFolderName;
    const std::string output = outputFolder + "/" + OutputName;
    if (!writeFile(source, hostile.bytes)) {
        problem("could not write the case file");
        return outcome;
    }

    // The dry run first: it must foretell the real run's verdict and, for a
    // movie not converted, its sentence, and leave nothing behind.
    const auto dryRun = runChild({cliPath(), "--dry-run", source}, caseLimits(), sanitizerExitCodeEnv());
    const auto foretold = jobLine(dryRun.out, source);
    if (!foretold) problem("the dry run gave no job line: " + dryRun.describe() + " " + dryRun.out.substr(0, 500));
    if (exists(outputFolder)) problem("the dry run made the output folder");

    const auto started = std::chrono::steady_clock::now();
    const auto run = runChild({cliPath(), source}, caseLimits(), sanitizerExitCodeEnv());
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    outcome.peakResidentBytes = run.peakResidentBytes;

    if (!run.exitedWith(0) && !run.exitedWith(1)) problem("cli did not end cleanly: " + run.describe());
    if (!run.err.empty() && (run.exitedWith(0) || run.exitedWith(1))) problem("cli wrote to stderr: " + run.err.substr(0, 2000));

    if (const auto line = jobLine(run.out, source)) {
        outcome.state = line->first;
        outcome.detail = line->second;
    } else if (outcome.problems.empty()) {
        problem("expected one job line and a summary, got: " + run.out.substr(0, 500));
    }
    if (foretold && !outcome.state.empty()) {
        const bool agrees = outcome.state == "COMPLETE" ? foretold->first == "WOULD CONVERT"
                                                       : *foretold == std::pair{outcome.state, outcome.detail};
        if (!agrees)
            problem("the dry run said " + foretold->first + " \"" + foretold->second + "\", the real run " +
                    outcome.state + " \"" + outcome.detail + "\"");
    }

    const auto after = readFile(source);
    if (!after || *after != hostile.bytes) problem("the source was changed");

    const auto entries = folderEntries(outputFolder);
    if (outcome.state == "NOT CONVERTED") {
        if (!run.exitedWith(1)) problem("NOT CONVERTED but exit " + run.describe());
        if (!isReadableReason(outcome.detail)) problem("unreadable reason: \"" + outcome.detail + "\"");
        if (!entries.empty()) problem("output folder not empty after a failure: " + entries.front());
    } else if (outcome.state == "COMPLETE") {
        if (!run.exitedWith(0)) problem("COMPLETE but exit " + run.describe());
        if (entries != std::vector<std::string>{OutputName}) {
            std::string listed;
            for (const auto& e : entries) listed += " " + e;
            problem("output folder should hold only the output, holds:" + listed);
        } else if (outcome.detail.rfind(RecoveredDetailStart, 0) == 0) {
            checkRecoveredOutput(source, output, folder, problem);
        } else {
            checkOutput(source, output, hostile.fragmented, problem);
        }
    } else if (outcome.problems.empty()) {
        problem("unknown state \"" + outcome.state + "\"");
    }
    return outcome;
}

std::string fileNameFor(const std::string& caseName) {
    std::string name;
    for (char c : caseName) name += std::isalnum(static_cast<unsigned char>(c)) || c == '-' ? c : '_';
    return name + ".mov";
}

}  // namespace

std::string cliPath() { return TAVRELIN_CLI_PATH; }

std::vector<CaseOutcome> runHostileCases(const std::vector<HostileCase>& cases, const std::string& workFolder) {
    std::vector<CaseOutcome> outcomes(cases.size());
    // TAVRELIN_KEEP_FAILED names a folder that receives the input of every case with problems.
    const char* keep = std::getenv("TAVRELIN_KEEP_FAILED");
    std::atomic<std::size_t> next{0};
    const unsigned workers = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < workers; ++w) {
        pool.emplace_back([&] {
            for (std::size_t i = next++; i < cases.size(); i = next++) {
                const std::string folder = workFolder + "/case-" + std::to_string(i);
                outcomes[i] = runOne(cases[i], folder);
                if (!outcomes[i].problems.empty() && keep) writeFile(std::string(keep).append("/").append(fileNameFor(cases[i].name)), cases[i].bytes);
                removeTree(folder);
            }
        });
    }
    for (auto& t : pool) t.join();
    return outcomes;
}

SweepTotals summarize(const std::vector<CaseOutcome>& outcomes) {
    SweepTotals totals;
    for (const auto& o : outcomes) {
        ++totals.cases;
        if (o.state == "COMPLETE") ++totals.complete;
        if (o.state == "NOT CONVERTED") ++totals.notConverted;
        if (!o.problems.empty()) ++totals.withProblems;
        if (o.seconds > totals.slowestSeconds) {
            totals.slowestSeconds = o.seconds;
            totals.slowestCase = o.name;
        }
        totals.peakResidentBytes = std::max(totals.peakResidentBytes, o.peakResidentBytes);
    }
    return totals;
}

std::string describeProblems(const std::vector<CaseOutcome>& outcomes, std::size_t maxLines) {
    std::string text;
    std::size_t shown = 0;
    std::size_t total = 0;
    for (const auto& o : outcomes) {
        if (o.problems.empty()) continue;
        ++total;
        if (shown >= maxLines) continue;
        ++shown;
        text += o.name + " [" + o.state + ": " + o.detail + "]";
        for (const auto& p : o.problems) text += "\n    " + p;
        text += "\n";
    }
    if (total > shown) text += "… and " + std::to_string(total - shown) + " more\n";
    return text;
}

}  // namespace tavrelin::reliability
