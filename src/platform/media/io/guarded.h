#pragma once

#include <exception>
#include <new>

#include "platform/media/io/result.h"

namespace tavrelin::media {

// Nothing leaves a step of the engine as an exception: an allocation that
// fails on a huge index, say, ends the step like any other failure, and the
// unwinding removes an unfinished output. Every thread of the engine runs
// its work through this.
template <class Step>
auto guarded(Step step) -> decltype(step()) {
    try {
        return step();
    } catch (const std::bad_alloc&) {
        return Failure{FailureKind::IO, "There was not enough memory to convert this movie."};
    } catch (const std::exception&) {
        return Failure{FailureKind::IO, "The conversion stopped on an internal error."};
    }
}

}  // namespace tavrelin::media
