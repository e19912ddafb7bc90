#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/file_url.h"
#include "platform/media/metadata_item.h"
#include "platform/media/refusal.h"

namespace tavrelin {

inline constexpr const char* ExportPresetPassthrough = "AVAssetExportPresetPassthrough";
inline constexpr const char* FileTypeMPEG4 = "public.mpeg-4";

// What a completed export did beyond passing every stream through unchanged;
// the job's detail says so.
struct ExportOutcome {
    bool pcmStoredAsFlac = false;        // integer PCM audio was stored losslessly as FLAC
    bool hasVideo = true;                // the movie has a video track (the detail then says it is unchanged)
    bool recoveredFromInterruption = false;  // an incomplete last fragment was left out
    std::optional<double> lostSeconds;   // that fragment's declared length, when it could be read;
                                         // for a rebuilt recording, what fit nothing, in seconds
    // A recording interrupted before its index was written, rebuilt with the
    // help of a reference movie (`setReferenceMovie`).
    bool rebuilt = false;
    std::string reference;               // the reference movie's file name
    double rebuiltSeconds = 0;           // how long the rebuilt recording runs
    bool rebuiltSound = false;           // it has sound as well as video
    std::vector<std::string> leftOut;    // the reference's tracks that could not be rebuilt ("the timecode track")
};

// What an export would end with, found without writing anything.
struct ExportForecast {
    std::optional<Error> error;  // the error it would fail with; empty when it would complete
    ExportOutcome outcome;       // what it would do, when it would complete
};

enum class ExportStatus : int { Unknown = 0, Waiting = 1, Exporting = 2, Completed = 3, Failed = 4, Cancelled = 5 };

// Errors an export reports carry MediaErrorDomain and, as their code, the
// `Refusal` (refusal.h) that says why: `refusalOf(error.domain, error.code)`.
// Their description is `refusalSentence` of it.

// A pass-through export of one asset. All setters are called before
// `exportAsynchronously`; `status`, `error` and `progress` may be read from
// any thread.
class ExportSession {
public:
    virtual ~ExportSession() = default;

    // Container types the streams can go into unchanged.
    virtual std::vector<std::string> supportedFileTypes() const = 0;
    virtual void setOutputURL(const FileURL& url) = 0;
    virtual void setOutputFileType(const std::string& fileType) = 0;
    virtual void setShouldOptimizeForNetworkUse(bool optimize) = 0;
    virtual void setMetadata(std::vector<MetadataItem> items) = 0;
    // Integer PCM audio is refused unless asked for here; it is then stored
    // losslessly as FLAC. Set before `supportedFileTypes`.
    virtual void setPcmAsFlac(bool) {}
    // Why MPEG-4 is missing from `supportedFileTypes`: an error of the media
    // domain whose code is the refusal (incompatible_video,
    // incompatible_audio, or pcm_needs_option when `setPcmAsFlac(true)`
    // would let the movie convert) and whose description names what is in
    // the way; empty when MPEG-4 is offered.
    virtual std::optional<Error> unsupportedReason() const { return std::nullopt; }
    // True when MPEG-4 is missing from `supportedFileTypes` only because of
    // integer PCM audio that `setPcmAsFlac(true)` would store: everything a
    // dry run with that option checks before it encodes the audio passes.
    virtual bool needsPcmAsFlac() const { return false; }
    // A movie recorded by the same device with the same settings, used when
    // the source is a recording interrupted before its index was written.
    // Any other source converts as always.
    virtual void setReferenceMovie(const std::string&) {}

    // Everything `exportAsynchronously` does except writing the output, with
    // the settings made so far: the source read, every check, the header
    // built, laid out and read back. Blocks the caller; creates nothing. The
    // export takes these very steps before it writes, so it can end
    // otherwise only for what happens while writing (no space left, the
    // output name taken meanwhile, the source changed, a cancel).
    virtual ExportForecast dryRun() const = 0;

    // Returns at once. The export runs on a thread of its own and calls
    // `completion` exactly once, on that thread, when it has ended in any way.
    // Nothing is ever visible at the output URL unless the export completed.
    virtual void exportAsynchronously(std::function<void()> completion) = 0;

    virtual ExportStatus status() const = 0;
    virtual std::optional<Error> error() const = 0;
    // Meaningful once the export has completed.
    virtual ExportOutcome outcome() const { return {}; }
    // 0…1 while exporting.
    virtual double progress() const = 0;
    // True once every byte of the output is written, while it is flushed to
    // disk and put in place, and after a completed export: no data is copied
    // any more, so a speed measured now says nothing about the copy.
    virtual bool isFinishing() const { return status() == ExportStatus::Completed; }
    // Called once, on the export's thread, when every byte of the output is
    // written and the output waits, without a name, only to be made durable
    // with others' and named: the export has nothing left to copy, and the
    // next one may start. The export still ends (and its completion runs)
    // only when the output has its name, or when that failed. From then on
    // `cancel` changes nothing. An export may also end without calling it.
    // Set before `exportAsynchronously`.
    virtual void setWrittenHandler(std::function<void()>) {}
    // Asks an export whose output waits to be made durable not to wait for
    // more outputs to share the flush with (the batch has no more).
    virtual void hurry() {}
    // Stops a running export; it then ends Cancelled and leaves nothing behind.
    virtual void cancel() = 0;
    // Blocks until the export has ended and its completion has returned.
    virtual void waitUntilFinished() = 0;
};

}  // namespace tavrelin
