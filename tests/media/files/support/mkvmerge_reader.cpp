/*
 * Runs `mkvmerge -J` on a file and turns its JSON answer into an MkvmergeIdentification. A small
 * recursive-descent parser builds a Json tree over the command's output. mkvmergeIdentify then
 * reads the container's type and flags and copies the error list. For each track it keeps only the
 * properties named in kTrackProperties, as sorted "name=value" lines. A failure to run, or output
 * that is not one complete JSON value holding a "container" object, yields nothing and a reason in
 * `why`.
 */
#include "media/files/support/mkvmerge_reader.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "media/files/support/run_command.h"

namespace tavrelin::mediatests {
namespace {

// Just enough JSON for mkvmerge's identification: objects, arrays, strings,
// and numbers, booleans and null kept as their text.
struct Json {
    // `kind` stays Other for numbers, booleans and null, whose literal is kept in `text`; objects
    // fill only `members` and arrays only `elements`.
    enum class Kind { Object, Array, String, Other } kind = Kind::Other;
    std::string text;  // a string's value, or the literal
    std::map<std::string, Json> members;
    std::vector<Json> elements;

    // Null when the member is absent, so callers can chain lookups behind null checks; with
    // duplicate names the parser keeps the first, since emplace does not replace.
    const Json* member(const std::string& name) const {
        const auto found = members.find(name);
        return found == members.end() ? nullptr : &found->second;
    }
};

// Holds a reference to the text, which must outlive the parser; `at_` is the single read position
// that every helper advances.
class JsonParser {
public:
    explicit JsonParser(const std::string& text) : text_(text) {}

    // Succeeds only when one value spans the whole text apart from surrounding space: "{} x" fails
    // on the leftover "x".
    std::optional<Json> document() {
        auto value = parseValue(0);
        skipSpace();
        if (!value || at_ != text_.size()) return std::nullopt;
        return value;
    }

private:
    void skipSpace() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    }
    // Skips space before testing, so callers never need to skip space before a punctuation mark
    // themselves.
    bool take(char c) {
        skipSpace();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    std::optional<std::string> parseString() {
        if (!take('"')) return std::nullopt;
        std::string value;
        while (at_ < text_.size() && text_[at_] != '"') {
            char c = text_[at_++];
            if (c == '\\' && at_ < text_.size()) {
                c = text_[at_++];
                // \uXXXX stays as written: the fields compared are ASCII.
                if (c == 'u') value += '\\';
                else if (c == 'n') c = '\n';
                else if (c == 't') c = '\t';
            }
            value += c;
        }
        if (!take('"')) return std::nullopt;
        return value;
    }

    std::optional<Json> parseValue(int depth) {
        // Nesting deeper than 64 levels fails the whole document instead of recursing further.
        if (depth > 64) return std::nullopt;
        skipSpace();
        if (at_ >= text_.size()) return std::nullopt;
        Json value;
        const char c = text_[at_];
        if (c == '{') {
            value.kind = Json::Kind::Object;
            ++at_;
            if (take('}')) return value;
            // At least one member follows the brace here, since an empty object has already
            // returned; the loop stops at the first member not followed by a comma.
            do {
                auto name = parseString();
                if (!name || !take(':')) return std::nullopt;
                auto member = parseValue(depth + 1);
                if (!member) return std::nullopt;
                value.members.emplace(*name, std::move(*member));
            } while (take(','));
            if (!take('}')) return std::nullopt;
        } else if (c == '[') {
            value.kind = Json::Kind::Array;
            ++at_;
            if (take(']')) return value;
            do {
                auto element = parseValue(depth + 1);
                if (!element) return std::nullopt;
                value.elements.push_back(std::move(*element));
            } while (take(','));
            if (!take(']')) return std::nullopt;
        } else if (c == '"') {
            auto text = parseString();
            if (!text) return std::nullopt;
            value.kind = Json::Kind::String;
            value.text = std::move(*text);
        } else {
            // Numbers, true, false and null are taken as the run of letters, digits and number
            // signs, unchecked: "1.5e-3" and "true" come out as their text.
            const std::size_t start = at_;
            while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) ||
                                          text_[at_] == '-' || text_[at_] == '+' || text_[at_] == '.'))
                ++at_;
            if (at_ == start) return std::nullopt;
            value.text = text_.substr(start, at_ - start);
        }
        return value;
    }

    const std::string& text_;
    std::size_t at_ = 0;
};

// Absent values read as "", so a missing "recognized" or "supported" counts as false.
std::string textOf(const Json* value) { return value ? value->text : ""; }

// Properties that say what the stream is; left out are those that only say
// where it sits (track number, packetizer choice, the enabled flag).
const std::vector<std::string> kTrackProperties{
    "audio_bits_per_sample", "audio_channels", "audio_sampling_frequency", "codec_id", "display_dimensions",
    "language", "pixel_dimensions", "stereo_mode", "color_primaries", "color_transfer_characteristics",
    "color_matrix_coefficients"};

}  // namespace

std::optional<MkvmergeIdentification> mkvmergeIdentify(const std::filesystem::path& file, std::string& why) {
    // Exit status 1 means warnings, which the identification lists itself.
    const auto result = runCommand({"mkvmerge", "-J", file.string()});
    // Any status besides 0 and 1 ends here, with both of mkvmerge's outputs as the reason.
    if (result.exitCode != 0 && result.exitCode != 1) {
        why = "mkvmerge: " + result.out + result.err;
        return std::nullopt;
    }
    const auto json = JsonParser(result.out).document();
    const Json* container = json ? json->member("container") : nullptr;
    if (!container) {
        why = "mkvmerge gave no identification: " + result.out + result.err;
        return std::nullopt;
    }
    MkvmergeIdentification identification;
    identification.containerType = textOf(container->member("type"));
    identification.recognized = textOf(container->member("recognized")) == "true";
    identification.supported = textOf(container->member("supported")) == "true";
    if (const Json* errors = json->member("errors"))
        for (const auto& error : errors->elements) identification.errors.push_back(error.text);
    if (const Json* tracks = json->member("tracks")) {
        for (const auto& track : tracks->elements) {
            MkvmergeTrack facts{textOf(track.member("type")), textOf(track.member("codec")), {}};
            const Json* properties = track.member("properties");
            bool language = false;
            // Only properties present are listed: a track with audio_channels 2 and codec_id A_AAC
            // but no language gives "audio_channels=2" and "codec_id=A_AAC", then "language=und"
            // below.
            for (const auto& name : kTrackProperties) {
                if (const Json* value = properties ? properties->member(name) : nullptr) {
                    facts.properties.push_back(name + "=" + value->text);
                    language = language || name == "language";
                }
            }
            if (!language) facts.properties.push_back("language=und");
            // Sorting fixes the order regardless of kTrackProperties and of mkvmerge's output, so
            // MkvmergeTrack's == compares which properties are present and their values.
            std::sort(facts.properties.begin(), facts.properties.end());
            identification.tracks.push_back(std::move(facts));
        }
    }
    return identification;
}

}  // namespace tavrelin::mediatests
