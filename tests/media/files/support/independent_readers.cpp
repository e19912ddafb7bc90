/*
 * Wraps ffmpeg, ffprobe, exiftool, mediainfo, sha256sum and a folder listing in functions that
 * return text or small parsed lists, so tests can check movies with readers apart from the code
 * under test. Most go through outputOrError, which turns a failed run into text starting "ERROR:
 * ". A failure therefore shows up as a differing value instead of an exception. probeStreams and
 * exifEntries instead return an empty list and explain why in `why`. The parsers follow each
 * tool's line format: ffprobe's flat key=value form, CSV packet rows, and exiftool's "[group] tag
 * : value" lines.
 */
#include "media/files/support/independent_readers.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>

#include "media/files/support/run_command.h"

namespace tavrelin::mediatests {
namespace {

namespace fs = std::filesystem;

// Any stderr text counts as a failure even on exit 0; with "-v error" the tools write to stderr
// only on errors. mediainfoChannels and sha256OfFile detect this result by its "ERROR:" prefix.
std::string outputOrError(const std::vector<std::string>& argv) {
    const auto result = runCommand(argv);
    if (result.exitCode != 0 || !result.err.empty()) return "ERROR: " + argv[0] + ": " + result.err;
    return result.out;
}

// Splits on '\n' only; a final newline adds no empty line, but a '\r' stays at the end of its
// line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// Removes one pair of surrounding quotes, then drops each backslash and keeps the character after
// it; a lone trailing backslash is kept. Example: "a\"b" in quotes gives a"b.
std::string unquoted(std::string value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    std::string result;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        result += value[i];
    }
    return result;
}

}  // namespace

// "-map 0" selects every stream of the one input, so this hashes all streams.
std::string streamHashes(const fs::path& file) { return streamHashes(file, {"0"}); }

// Each stream specifier gets its own -map. Packets are copied without re-encoding, and the
// streamhash muxer prints one SHA-256 per stream to stdout.
std::string streamHashes(const fs::path& file, const std::vector<std::string>& streams) {
    std::vector<std::string> argv{"ffmpeg", "-nostdin", "-v", "error", "-i", file.string()};
    for (const auto& stream : streams) {
        argv.emplace_back("-map");
        argv.push_back(stream);
    }
    for (const char* arg : {"-c", "copy", "-f", "streamhash", "-hash", "sha256", "-"}) argv.emplace_back(arg);
    return outputOrError(argv);
}

// One CSV line per packet, including the duration and a SHA-256 of the packet data.
std::string packetHashes(const fs::path& file) {
    return outputOrError({"ffprobe", "-v", "error", "-show_data_hash", "sha256", "-show_entries",
                          "packet=stream_index,pts,dts,duration,size,flags,data_hash", "-of", "csv=p=0",
                          file.string()});
}

// Same query as packetHashes without duration, giving the six fields that timingsFromFirstFrame
// expects.
std::string packetTimings(const fs::path& file) {
    return outputOrError({"ffprobe", "-v", "error", "-show_data_hash", "sha256", "-show_entries",
                          "packet=stream_index,pts,dts,size,flags,data_hash", "-of", "csv=p=0", file.string()});
}

// Groups rows by the stream-index text and keeps only six-field rows whose pts and dts are
// integers, so "N/A" rows are dropped. Both pts and dts are shifted by the stream's smallest pts.
// Example: pts 1024,2048 and dts 0,1024 become pts 0,1024 and dts -1024,0. Streams come out in
// string order of their index, so "10" comes before "2".
std::string timingsFromFirstFrame(const std::string& packetTimings) {
    std::map<std::string, std::vector<std::vector<std::string>>> streams;
    for (const auto& line : lines(packetTimings)) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, ',');) fields.push_back(field);
        const auto isNumber = [](const std::string& f) {
            return !f.empty() && std::all_of(f.begin() + (f[0] == '-' ? 1 : 0), f.end(),
                                             [](unsigned char c) { return std::isdigit(c); });
        };
        if (fields.size() == 6 && isNumber(fields[1]) && isNumber(fields[2]))
            streams[fields[0]].push_back(std::move(fields));
    }
    std::string kept;
    for (const auto& [stream, rows] : streams) {
        // A stream's row list is created only by a push, so front() always exists.
        long long first = std::stoll(rows.front()[1]);
        for (const auto& row : rows) first = std::min(first, std::stoll(row[1]));
        for (const auto& f : rows)
            kept += f[0] + "," + std::to_string(std::stoll(f[1]) - first) + "," +
                    std::to_string(std::stoll(f[2]) - first) + "," + f[3] + "," + f[4] + "," + f[5] + "\n";
    }
    return kept;
}

// `stream` is an ffprobe stream specifier; the output is one packet duration per line.
std::string packetDurations(const fs::path& file, const std::string& stream) {
    return outputOrError({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries", "packet=duration",
                          "-of", "csv=p=0", file.string()});
}

std::vector<StreamFacts> probeStreams(const fs::path& file, std::string& why) {
    const auto result = runCommand({"ffprobe", "-v", "error", "-show_entries",
                                    "stream=index,codec_type,codec_name,codec_tag_string,channels:stream_tags=handler_name,"
                                    "language,timecode:stream_side_data=rotation",
                                    "-of", "flat", file.string()});
    // As with outputOrError, any stderr text fails the call and gives an empty list.
    if (result.exitCode != 0 || !result.err.empty()) {
        why = "ffprobe: " + result.err;
        return {};
    }
    // Lines look like streams.stream.0.tags.handler_name="SoundHandler"; a
    // value may hold a raw line break (a handler name whose first byte is 10),
    // so a line without '=' continues the previous value.
    std::map<int, std::map<std::string, std::string>> fields;
    // Points at the latest value so that continuation lines can be appended. References into a
    // std::map stay valid when more entries are inserted.
    std::string* last = nullptr;
    for (const auto& line : lines(result.out)) {
        const auto eq = line.find('=');
        const std::string prefix = "streams.stream.";
        // A line without '=' or without the prefix is a continuation of the last value; one before
        // any value is dropped.
        if (eq == std::string::npos || line.rfind(prefix, 0) != 0) {
            if (last) *last += "\n" + line;
            continue;
        }
        // "0.tags.handler_name" gives index 0 and name "tags.handler_name".
        const std::string key = line.substr(prefix.size(), eq - prefix.size());
        const auto dot = key.find('.');
        const int index = std::stoi(key.substr(0, dot));
        std::string name = key.substr(dot + 1);
        // Any side-data key ending in "rotation" is stored under "rotation"; if several match, the
        // last one wins.
        if (name.find("side_data") != std::string::npos && name.size() >= 8 &&
            name.substr(name.size() - 8) == "rotation")
            name = "rotation";
        last = &fields[index][name];
        *last = line.substr(eq + 1);
    }
    std::vector<StreamFacts> streams;
    // The map orders streams by index. operator[] makes absent fields "", so each field of
    // StreamFacts is always set.
    for (auto& [index, f] : fields) {
        (void)index;
        StreamFacts facts;
        facts.codecType = unquoted(f["codec_type"]);
        facts.codecName = unquoted(f["codec_name"]);
        facts.codecTag = unquoted(f["codec_tag_string"]);
        facts.channels = unquoted(f["channels"]);
        facts.handlerName = unquoted(f["tags.handler_name"]);
        facts.language = unquoted(f["tags.language"]);
        // An absent or empty language tag becomes "und".
        if (facts.language.empty()) facts.language = "und";
        facts.timecode = unquoted(f["tags.timecode"]);
        facts.rotation = unquoted(f["rotation"]);
        streams.push_back(facts);
    }
    return streams;
}

std::vector<ExifEntry> exifEntries(const fs::path& file, std::string& why) {
    // QuickTimeUTC makes the date conversion the same for QuickTime and MP4
    // files whatever ExifTool guesses about the writer.
    const auto result = runCommand({"exiftool", "-a", "-G1", "-s", "-n", "-api", "QuickTimeUTC=1", "-api",
                                    "LargeFileSupport=1", file.string()});
    // Only a nonzero exit fails here; exiftool warnings on stderr are ignored.
    if (result.exitCode != 0) {
        why = "exiftool: " + result.err;
        return {};
    }
    std::vector<ExifEntry> entries;
    for (const auto& line : lines(result.out)) {
        // Lines look like "[Group] Tag : value"; lines not starting with '[' are skipped.
        if (line.empty() || line[0] != '[') continue;
        const auto close = line.find(']');
        const auto tagStart = line.find_first_not_of(' ', close + 1);
        const auto tagEnd = line.find(' ', tagStart);
        const auto colon = line.find(": ", tagEnd);
        // If any delimiter is missing, the line is skipped.
        if (close == std::string::npos || tagStart == std::string::npos || tagEnd == std::string::npos ||
            colon == std::string::npos)
            continue;
        entries.push_back({line.substr(1, close - 1), line.substr(tagStart, tagEnd - tagStart), line.substr(colon + 2)});
    }
    return entries;
}

// "tag=value" for entries in exactly this group, kept in input order.
std::vector<std::string> exifGroup(const std::vector<ExifEntry>& entries, const std::string& group) {
    std::vector<std::string> result;
    for (const auto& e : entries)
        if (e.group == group) result.push_back(e.tag + "=" + e.value);
    return result;
}

std::vector<std::string> exifDatesAndMatrices(const std::vector<ExifEntry>& entries) {
    static const std::vector<std::string> kTags{"CreateDate",      "ModifyDate",      "TrackCreateDate",
                                                "TrackModifyDate", "MediaCreateDate", "MediaModifyDate",
                                                "MatrixStructure"};
    std::vector<std::string> result;
    for (const auto& e : entries) {
        // Movie-level "QuickTime" entries and any group starting with "Track" (one per track) are
        // kept; output is "Group:Tag=value".
        const bool movieOrTrack = e.group == "QuickTime" || e.group.rfind("Track", 0) == 0;
        if (movieOrTrack && std::find(kTags.begin(), kTags.end(), e.tag) != kTags.end())
            result.push_back(e.group + ":" + e.tag + "=" + e.value);
    }
    return result;
}

std::string mediainfoStreamable(const fs::path& file) {
    // Trailing newlines are removed; an error text is returned as it is.
    auto text = outputOrError({"mediainfo", "--Inform=General;%IsStreamable%", file.string()});
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

std::vector<std::string> mediainfoChannels(const fs::path& file) {
    // The "\n" in the template prints one line per audio track. An error gives a one-element list
    // holding the error text.
    const auto text = outputOrError({"mediainfo", "--Inform=Audio;%Channel(s)%\\n", file.string()});
    if (text.rfind("ERROR:", 0) == 0) return {text};
    std::vector<std::string> result;
    for (const auto& line : lines(text))
        if (!line.empty()) result.push_back(line);
    return result;
}

std::string sha256OfFile(const fs::path& file) {
    const auto text = outputOrError({"sha256sum", "-b", "--", file.string()});
    if (text.rfind("ERROR:", 0) == 0) return text;
    // The hex digest is the first space-separated field of sha256sum's output.
    return text.substr(0, text.find(' '));
}

std::vector<std::string> folderListing(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overload does not throw, so a folder that cannot be opened gives an empty
    // list. Only file names are kept, sorted so the order is fixed.
    for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace tavrelin::mediatests
