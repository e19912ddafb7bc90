#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tavrelin {

// Why a movie did not become an MP4, as a value. The engine decides it (its
// internal failures carry one), an `Error` of `MediaErrorDomain` carries it as
// its code, the core keeps it with the job, and the front ends only render
// it: the sentence for people, the code for scripts (`--json`'s "reason").
// The codes are stable: scripts match them, so one is never renamed.
// The numbers are the `Error::code` values; 1 to 5 are those errors had
// before the finer reasons, so their meaning is kept.
enum class Refusal : long {
    Unreadable = 1,         // not a QuickTime movie at all
    IncompatibleVideo = 2,  // a video stream MP4 cannot hold without re-encoding
    Exists = 3,             // the output name is taken
    IO = 4,                 // reading the source or writing the output failed
    Cancelled = 5,          // the export was cancelled
    Damaged = 6,            // a movie whose boxes or tables are broken
    IncompatibleAudio = 7,  // a sound stream MP4 cannot hold without re-encoding
    PcmNeedsOption = 8,     // integer PCM sound that "PCM audio as FLAC" would store
    NoIndex = 9,            // media data without the movie's index (its 'moov' box)
    Unsupported = 10,       // a movie built in a way that cannot be converted (media
                            // in another file, a compressed header, …)
    ReferenceMismatch = 11, // the reference movie given to rebuild a recording without
                            // an index cannot be read or does not fit it
};

// One row of the sentence table: the code scripts see and the sentence a
// job's detail begins with. A `lead` holding "%s" takes the engine's clause
// there ("The file is not a readable QuickTime movie (%s)."); any other is
// followed by the engine's sentence, when there is one; an empty one leaves
// the engine's sentence alone.
struct RefusalRow {
    Refusal refusal;
    const char* code;
    const char* lead;
};

inline constexpr std::array<RefusalRow, 11> RefusalTable{{
    {Refusal::Exists, "exists", "An MP4 with this filename already exists."},
    {Refusal::Unreadable, "unreadable", "The file is not a readable QuickTime movie (%s)."},
    {Refusal::Damaged, "damaged", "The file is not a readable QuickTime movie (%s)."},
    {Refusal::NoIndex, "no_index", "The recording was interrupted before its index was written."},
    {Refusal::IncompatibleVideo, "incompatible_video", "This MOV cannot become MP4 without re-encoding."},
    {Refusal::IncompatibleAudio, "incompatible_audio", "This MOV cannot become MP4 without re-encoding."},
    {Refusal::PcmNeedsOption, "pcm_needs_option", "This MOV cannot become MP4 without re-encoding."},
    {Refusal::Unsupported, "unsupported", ""},
    {Refusal::IO, "io", ""},
    {Refusal::Cancelled, "cancelled", "The export was cancelled."},
    {Refusal::ReferenceMismatch, "reference_mismatch", ""},
}};

constexpr const RefusalRow& refusalRow(Refusal refusal) {
    for (const auto& row : RefusalTable)
        if (row.refusal == refusal) return row;
    return RefusalTable[8];  // io: a value no row names
}

// The stable code ("exists", "incompatible_audio", …).
constexpr const char* refusalCode(Refusal refusal) { return refusalRow(refusal).code; }
// The sentence a job's detail begins with ("" for io and unsupported, whose
// sentence is the engine's own).
constexpr const char* refusalLead(Refusal refusal) { return refusalRow(refusal).lead; }

// The whole text of a refusal: its lead with `detail` (a clause or a second
// sentence naming what is in the way) as the row says.
inline std::string refusalSentence(Refusal refusal, std::string_view detail = {}) {
    const std::string_view lead = refusalLead(refusal);
    if (const auto at = lead.find("%s"); at != std::string_view::npos)
        return std::string(lead.substr(0, at)) + std::string(detail) + std::string(lead.substr(at + 2));
    if (lead.empty()) return detail.empty() ? "The movie could not be converted." : std::string(detail);
    if (detail.empty()) return std::string(lead);
    return std::string(lead) + " " + std::string(detail);
}

// The domain of the errors an export reports (export_session.h).
inline constexpr const char* MediaErrorDomain = "TavrelinMedia";

// The refusal an error carries: its code for an error of the media domain,
// `io` for any other (an errno, say).
inline Refusal refusalOf(std::string_view domain, long code) {
    if (domain != MediaErrorDomain) return Refusal::IO;
    for (const auto& row : RefusalTable)
        if (long(row.refusal) == code) return row.refusal;
    return Refusal::IO;
}

}  // namespace tavrelin
