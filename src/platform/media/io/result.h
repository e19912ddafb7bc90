#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "platform/media/refusal.h"

namespace tavrelin::media {

// What kind of failure ended an operation of the engine: how the engine
// itself treats it. What the front ends see is the finer `Refusal`
// (refusal.h) that each failure carries.
enum class FailureKind {
    Unreadable,    // the source is not a movie we can read
    Incompatible,  // a stream cannot stand in MP4 as it is
    OutputExists,  // the output name was taken before the file could be published
    IO,            // reading the source or writing the output failed
    Cancelled,     // the export was cancelled
};

// The refusal a failure of that kind stands for when it names none.
constexpr Refusal defaultRefusal(FailureKind kind) {
    switch (kind) {
    case FailureKind::Unreadable: return Refusal::Damaged;
    case FailureKind::Incompatible: return Refusal::Unsupported;
    case FailureKind::OutputExists: return Refusal::Exists;
    case FailureKind::IO: return Refusal::IO;
    case FailureKind::Cancelled: return Refusal::Cancelled;
    }
    return Refusal::IO;
}

// Why an operation of the engine failed: its kind, a sentence (or clause) a
// person can read, and the refusal a script sees (`code()`).
struct Failure {
    FailureKind kind = FailureKind::IO;
    std::string reason;
    // Set where the kind's default is not precise enough.
    std::optional<Refusal> refusal = std::nullopt;

    Refusal code() const { return refusal ? *refusal : defaultRefusal(kind); }
};

// A source that does not read as a movie: `reason` is a clause ("the 'moov'
// box is truncated") that the export session puts into its sentence. A
// movie whose boxes are broken is `damaged` unless told otherwise.
inline Failure unreadable(std::string reason, Refusal refusal = Refusal::Damaged) {
    return {FailureKind::Unreadable, std::move(reason), refusal};
}
// A well-formed movie with something MP4 cannot hold: `reason` is a sentence
// naming what is in the way, which follows the refusal's own
// ("This MOV cannot become MP4 without re-encoding.") where it has one.
inline Failure incompatible(std::string reason, Refusal refusal = Refusal::Unsupported) {
    return {FailureKind::Incompatible, std::move(reason), refusal};
}
inline Failure cancelled() { return {FailureKind::Cancelled, "The export was cancelled."}; }

// The sentence an export that failed this way reports as its error.
// A missing index is said whole by its refusal's sentence: the engine's
// clause (which box is missing) would only repeat it.
inline std::string sentenceFor(const Failure& failure) {
    if (failure.code() == Refusal::NoIndex) return refusalSentence(Refusal::NoIndex);
    return refusalSentence(failure.code(), failure.reason);
}

// A value or the reason there is none. The engine never throws; every fallible
// step returns one of these and the caller passes the failure up unchanged.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(Failure failure) : state_(std::move(failure)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const Failure& failure() const { return std::get<1>(state_); }

private:
    std::variant<T, Failure> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : failed_(true), failure_(std::move(failure)) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const Failure& failure() const { return failure_; }

private:
    bool failed_ = false;
    Failure failure_;
};

// The cancel flag of an operation (may be null) as a loop looks at it: on
// the first step and then every `interval` steps, so that a loop over
// millions of small items does not pay for the look on each one.
//   CancelCheck cancel(flag, 256);
//   for (...) { if (cancel.requested()) return cancelled(); ... }
class CancelCheck {
public:
    explicit CancelCheck(const std::atomic<bool>* flag, std::uint64_t interval = 1)
        : flag_(flag), interval_(interval ? interval : 1) {}

    bool requested() {
        if (untilLook_ > 0) {
            --untilLook_;
            return false;
        }
        untilLook_ = interval_ - 1;
        return flag_ && flag_->load(std::memory_order_relaxed);
    }

private:
    const std::atomic<bool>* flag_;
    std::uint64_t interval_;
    std::uint64_t untilLook_ = 0;
};

}  // namespace tavrelin::media
