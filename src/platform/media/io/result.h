#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tavrelin::media {

// Why an operation of the engine failed: one of the MediaErrorCode values of
// export_session.h and a sentence (or clause) a person can read.
struct Failure {
    long code = 0;
    std::string reason;
};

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

}  // namespace tavrelin::media
