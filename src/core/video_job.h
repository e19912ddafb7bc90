#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/atomic_field.h"
#include "platform/file_services.h"
#include "platform/file_url.h"
#include "platform/media/refusal.h"

namespace tavrelin {

// Where a job stands. None only before intake has made the job.
enum class JobState : std::uint8_t { None, Ready, Converting, Complete, NotConverted, Skipped };

// The word the user reads for `state`, from texts.h ("READY", "NOT CONVERTED"…);
// empty for None.
const char* stateWord(JobState state);

// One source movie and how far its conversion has come. A job is shared:
// the job list holds it, and so does an export in flight.
class VideoJob {
public:
    std::shared_ptr<const FileURL> source() const { return source_.load(); }
    void setSource(std::shared_ptr<const FileURL> source) { source_.store(std::move(source)); }

    JobState state() const { return state_.load(); }
    void setState(JobState state) { state_.store(state); }

    // Null while the job waits or runs; the outcome once it has ended.
    std::shared_ptr<const std::string> detail() const { return detail_.load(); }
    void setDetail(std::shared_ptr<const std::string> detail) { detail_.store(std::move(detail)); }
    void setDetail(const std::string& detail) { setDetail(std::make_shared<const std::string>(detail)); }

    // Set while the job is "CONVERTING" with its output written, waiting to
    // be flushed and named; the next job runs meanwhile. Only the main
    // thread reads or writes it.
    bool finishing() const { return finishing_; }
    void setFinishing(bool finishing) { finishing_ = finishing; }

    // Set when the job's export stored its integer PCM audio as FLAC. Only
    // the main thread reads or writes it.
    bool pcmStoredAsFlac() const { return pcmStoredAsFlac_; }
    void setPcmStoredAsFlac(bool stored) { pcmStoredAsFlac_ = stored; }

    // Set when the job was refused only for integer PCM audio that storing it
    // as FLAC would keep; it stays set while that alone makes it "READY".
    // Only the main thread reads or writes it.
    bool refusedOnlyForPcm() const { return refusedOnlyForPcm_; }
    void setRefusedOnlyForPcm(bool refused) { refusedOnlyForPcm_ = refused; }
    // That refusal's detail, for when the option is turned off again.
    const std::string& pcmRefusalDetail() const { return pcmRefusalDetail_; }
    void setPcmRefusalDetail(std::string detail) { pcmRefusalDetail_ = std::move(detail); }

    // Set when the job's export recovered an interrupted recording, with the
    // length of the fragment it left out when that was known. Only the main
    // thread reads or writes it.
    struct Recovery {
        std::optional<double> lostSeconds;
    };
    const std::optional<Recovery>& recovery() const { return recovery_; }
    void setRecovery(std::optional<Recovery> recovery) { recovery_ = recovery; }

    // Why the job did not convert, once it has ended "NOT CONVERTED"; empty
    // otherwise. Only the main thread reads or writes it.
    const std::optional<Refusal>& refusal() const { return refusal_; }
    void setRefusal(std::optional<Refusal> refusal) { refusal_ = refusal; }
    // The movie recorded by the same device with the same settings that a
    // recording interrupted before its index was written is rebuilt with;
    // none until one is chosen. Only the main thread reads or writes it.
    const std::optional<FileURL>& reference() const { return reference_; }
    void setReference(std::optional<FileURL> reference) { reference_ = std::move(reference); }
    // Set when the job's export rebuilt such a recording: the reference's
    // name and the seconds that fit nothing. Main thread only.
    struct Rebuild {
        std::string reference;
        std::optional<double> lostSeconds;
    };
    const std::optional<Rebuild>& rebuild() const { return rebuild_; }
    void setRebuild(std::optional<Rebuild> rebuild) { rebuild_ = std::move(rebuild); }

    // The identity the source had when intake took it in; none when nothing
    // was there. Intake's index of the listed files, so that a call need not
    // ask the file system about every listed job; only intake, on the main
    // thread, reads or writes it.
    const std::optional<FileIdentity>& sourceIdentity() const { return sourceIdentity_; }
    void setSourceIdentity(std::optional<FileIdentity> identity) { sourceIdentity_ = identity; }

private:
    std::optional<FileIdentity> sourceIdentity_;
    bool pcmStoredAsFlac_ = false;
    bool refusedOnlyForPcm_ = false;
    std::string pcmRefusalDetail_;
    bool finishing_ = false;
    std::optional<Recovery> recovery_;
    std::optional<Refusal> refusal_;
    std::optional<FileURL> reference_;
    std::optional<Rebuild> rebuild_;
    AtomicField<const FileURL> source_;
    std::atomic<JobState> state_ = JobState::None;
    AtomicField<const std::string> detail_;
};

using JobList = std::vector<std::shared_ptr<VideoJob>>;

}  // namespace tavrelin
