/*
 * Builds the console's output lines and writes them. A UTF-8 check, JSON string escaping and
 * base64 together produce the JSON form of each path. JobPrinter picks text or JSON from its flag,
 * clears the progress line, then writes and flushes each line while keeping the first errno seen.
 * statusAfterOutput does the last flush and turns a clean status into 1 when any output was lost.
 */
#include "app/cli_job_output.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "app/cli_texts.h"

namespace tavrelin {
namespace {

// JSON text. A path that is not valid UTF-8 is written with U+FFFD in its
// string and also exactly, as base64, under the same key with "_base64" added.

// Length of the well-formed UTF-8 sequence at `at`, or 0 when the bytes there
// are not one (overlong forms, surrogates and values past U+10FFFF included).
std::size_t sequenceLength(std::string_view text, std::size_t at) {
    // No bounds check here: bytes past the lead are read only after the length check below has
    // confirmed they exist.
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[at + k]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length;
    // `low` and `high` bound only the second byte. They are narrowed for E0 (no overlong 3-byte
    // forms), ED (no surrogates), F0 (no overlong 4-byte forms) and F4 (nothing past U+10FFFF).
    // For example, E0 80 80 fails because 80 is below A0.
    std::uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        // C0, C1, F5 to FF and bare continuation bytes cannot start a sequence.
        return 0;
    }
    // A sequence cut off by the end of the text is invalid.
    if (at + length > text.size()) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
    return length;
}

bool isValidUtf8(std::string_view text) {
    // An empty string is valid.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = sequenceLength(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

// `text` as a JSON string literal, quotes included. Bytes that are not valid
// UTF-8 become U+FFFD, so the literal is always valid JSON (and valid UTF-8).
std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = sequenceLength(text, at);
        // Only one bad byte is replaced before the next byte is tried as a new lead. So C3
        // followed by 'A' becomes U+FFFD then 'A', and the 'A' is kept.
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++at;
            continue;
        }
        const char c = text[at];
        // Valid multi-byte sequences are copied raw, since JSON allows non-ASCII text in strings.
        if (length > 1) {
            out.append(text.substr(at, length));
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += escape;
        } else {
            out += c;
        }
        at += length;
    }
    out += '"';
    return out;
}

// Standard base64 (RFC 4648, with padding).
std::string base64(std::string_view bytes) {
    static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters for every three bytes, rounded up: 5 bytes reserve 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        // `left` counts the bytes still to encode. A last group with one byte ends in two '=', and
        // one with two bytes ends in one '='. For example, "M" becomes 0x4D0000, which encodes as
        // "TQ==".
        const std::size_t left = bytes.size() - at;
        std::uint32_t group = std::uint32_t(static_cast<std::uint8_t>(bytes[at])) << 16;
        if (left > 1) group |= std::uint32_t(static_cast<std::uint8_t>(bytes[at + 1])) << 8;
        if (left > 2) group |= static_cast<std::uint8_t>(bytes[at + 2]);
        out += Alphabet[(group >> 18) & 63];
        out += Alphabet[(group >> 12) & 63];
        out += left > 1 ? Alphabet[(group >> 6) & 63] : '=';
        out += left > 2 ? Alphabet[group & 63] : '=';
    }
    return out;
}

// The lines of one job and of the summary.

void addPath(std::string& line, const char* key, const std::string& path) {
    line += std::string(",\"") + key + "\":" + jsonString(path);
    // Base64 output is plain ASCII, so jsonString passes it through unchanged.
    if (!isValidUtf8(path)) line += std::string(",\"") + key + "_base64\":" + jsonString(base64(path));
}


// STATE<TAB>SOURCE<TAB>DETAIL, newline included.
std::string tabLine(const JobOutcome& outcome) {
    return outcome.state + "\t" + outcome.source + "\t" + outcome.detail + "\n";
}

std::string jsonLine(const JobOutcome& outcome) {
    std::string line = "{\"state\":" + jsonString(outcome.state);
    addPath(line, "source", outcome.source);
    if (outcome.output) addPath(line, "output", *outcome.output);
    line += ",\"detail\":" + jsonString(outcome.detail);
    // The refusal is written as the code string that refusalCode returns for it.
    if (outcome.reason) line += std::string(",\"reason\":\"") + refusalCode(*outcome.reason) + "\"";
    if (outcome.pcmStoredAsFlac) line += ",\"audio\":\"flac\"";
    if (outcome.recovered) {
        // A recovered job whose lost length is unknown gets "lost_seconds":null. A known length is
        // written with one decimal, so 3.14 becomes 3.1.
        char lost[48] = "null";
        if (outcome.lostSeconds) std::snprintf(lost, sizeof lost, "%.1f", *outcome.lostSeconds);
        line += std::string(",\"recovered\":true,\"lost_seconds\":") + lost;
    }
    if (outcome.rebuiltWith) {
        char lost[48];
        // A rebuilt job always gets a number, 0.0 when no lost length was given.
        std::snprintf(lost, sizeof lost, "%.1f", outcome.lostSeconds.value_or(0));
        line += ",\"rebuilt\":true,\"reference\":" + jsonString(*outcome.rebuiltWith) + ",\"lost_seconds\":" + lost;
    }
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, ",\"bytes\":%llu,\"seconds\":%.3f}\n",
                  static_cast<unsigned long long>(outcome.bytes), outcome.seconds);
    return line + numbers;
}

std::string jsonSummaryLine(const BatchCounts& counts) {
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, ",\"converted\":%ld,\"skipped\":%ld,\"not_converted\":%ld}\n",
                  counts.converted, counts.skipped, counts.notConverted);
    return "{\"summary\":" + jsonString(counts.summary) + numbers;
}

}  // namespace

void JobPrinter::job(const JobOutcome& outcome) const { print(json_ ? jsonLine(outcome) : tabLine(outcome)); }

void JobPrinter::summary(const BatchCounts& counts) const {
    // The text summary is the sentence alone; the counts appear only in JSON.
    print(json_ ? jsonSummaryLine(counts) : counts.summary + "\n");
}

void JobPrinter::print(const std::string& line) const {
    // The progress line is cleared first, so the job line starts on a clean row.
    if (progress_) progress_->clear();
    // errno is reset so that a failure which sets no errno is still recorded, as EIO.
    errno = 0;
    const bool written = std::fwrite(line.data(), 1, line.size(), stdout) == line.size() && std::fflush(stdout) == 0;
    // Only the first failure is kept; later ones leave writeError_ as it is.
    if (!written && writeError_ == 0) writeError_ = errno ? errno : EIO;
}

int statusAfterOutput(int status, int writeError) {
    errno = 0;
    // This flush catches anything still buffered. ferror also catches earlier failed writes to
    // stdout made outside JobPrinter, which writeError never saw.
    if (std::fflush(stdout) != 0 && writeError == 0) writeError = errno;
    if (!std::ferror(stdout) && writeError == 0) return status;
    std::fprintf(stderr, cli_texts::OutputFailedFormat, std::strerror(writeError ? writeError : EIO));
    // A status that is already non-zero is kept, so a failed run keeps its own code.
    return status == 0 ? 1 : status;
}

}  // namespace tavrelin
