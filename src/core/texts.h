#pragma once

#include "platform/media/refusal.h"

// Every text the batch core shows, in one place (the first sentences of
// refusals are the engine's: platform/media/refusal.h).
namespace tavrelin::texts {

inline constexpr const char* StateReady = "READY";
inline constexpr const char* StateConverting = "CONVERTING";
inline constexpr const char* StateComplete = "COMPLETE";
inline constexpr const char* StateNotConverted = "NOT CONVERTED";
// A job whose output name was taken before the batch, when asked to skip
// those (the console's --skip-existing).
inline constexpr const char* StateSkipped = "SKIPPED";

inline constexpr const char* SummaryStart = "Choose MOV files or a folder to begin.";
inline constexpr const char* SummaryReadyFormat = "%ld MOV file%s ready for lossless remuxing.";
inline constexpr const char* SummaryNoFiles = "No MOV files were found. Subfolders are ignored.";
// The same after a walk that looked in subfolders (the console's -r).
inline constexpr const char* SummaryNoFilesInTree = "No MOV files were found.";
inline constexpr const char* SummaryConverting = "Checking compatibility and remuxing without re-encoding\u2026";
inline constexpr const char* SummaryFinishedFormat = "Finished: %ld converted, %ld not converted.";
inline constexpr const char* SummaryFinishedRecoveredFormat =
    "Finished: %ld converted (%ld recovered from an interrupted recording), %ld not converted.";
inline constexpr const char* SummaryStoppedFormat = "Stopped: %ld converted, %ld not converted, %ld left.";
// The same when jobs were skipped.
inline constexpr const char* SummaryFinishedSkippedFormat = "Finished: %ld converted, %ld skipped, %ld not converted.";
inline constexpr const char* SummaryFinishedRecoveredSkippedFormat =
    "Finished: %ld converted (%ld recovered from an interrupted recording), %ld skipped, %ld not converted.";
inline constexpr const char* SummaryStoppedSkippedFormat =
    "Stopped: %ld converted, %ld skipped, %ld not converted, %ld left.";

inline constexpr const char* DetailComplete =
    "Streams, recorded date, location metadata and file dates preserved.";
inline constexpr const char* DetailCompletePcmAsFlac =
    "Video unchanged, PCM audio stored losslessly as FLAC; recorded date, location metadata and file dates preserved.";
// The same for a movie of sound only.
inline constexpr const char* DetailCompletePcmAsFlacAudioOnly =
    "PCM audio stored losslessly as FLAC; recorded date, location metadata and file dates preserved.";
// A recording cut off in its last fragment, converted without it; "%s" is
// LostAboutTenthsFormat (below 10 s) or LostAboutSecondsFormat filled in, or
// LostAFewSeconds when nothing tells.
inline constexpr const char* DetailRecoveredFormat =
    "Recovered from an interrupted recording: the incomplete last fragment (%s) was left out; recorded date, "
    "location metadata and file dates preserved.";
inline constexpr const char* LostAboutTenthsFormat = "about %ld.%ld s";
inline constexpr const char* LostAboutSecondsFormat = "about %ld s";
inline constexpr const char* LostAFewSeconds = "a few seconds";
// A recording stopped before its index was written (the engine's refusal),
// and one rebuilt with the help of a reference movie: "%s" the reference's
// name, "%ld" its length in seconds (at least 1), then what it holds, then
// what was lost and what was left out, each after "; ", and a full stop.
inline constexpr const char* DetailInterruptedRecording = refusalLead(Refusal::NoIndex);
inline constexpr const char* DetailRebuiltFormat =
    "Rebuilt from an interrupted recording with the help of %s: about %ld s of %s";
inline constexpr const char* RebuiltVideoAndSound = "video and sound";
inline constexpr const char* RebuiltVideo = "video";
// "%s" as in DetailRecoveredFormat.
inline constexpr const char* RebuiltLostFormat = "%s that could not be read was lost";
inline constexpr const char* RebuiltNothingLost = "nothing was lost";
inline constexpr const char* RebuiltLeftOutFormat = "%s left out";
// A job given a reference movie, "READY" to be rebuilt with it; "%s" its name.
inline constexpr const char* DetailReferenceFormat = "To be rebuilt with the help of %s.";
inline constexpr const char* DetailOutputExists = refusalLead(Refusal::Exists);
inline constexpr const char* DetailNeedsReencoding = refusalLead(Refusal::IncompatibleVideo);
inline constexpr const char* DetailExportUnsupported = "Lossless MP4 export is not supported for this file.";
// A converting job whose output is written and waits to be flushed to disk
// and named (with others' outputs); it is "COMPLETE" once named.
inline constexpr const char* DetailFinishing = "finishing\u2026";
// A job whose export was stopped: it is "READY" again.
inline constexpr const char* DetailStopped = "Stopped.";

inline constexpr const char* OutputFolderName = "MP4 Converted";
inline constexpr const char* OutputExtension = "mp4";
inline constexpr const char* SourceExtension = "mov";

inline constexpr const char* ErrorDomain = "Tavrelin";
inline constexpr long ErrorOutputExists = 1;

}  // namespace tavrelin::texts
