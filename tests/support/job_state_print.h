#pragma once

#include <ostream>

#include "core/video_job.h"

namespace tavrelin {

// gtest prints a job's state as the word the user reads for it. Every test
// that compares states includes this, so all of them print it alike.
inline void PrintTo(JobState state, std::ostream* out) { *out << stateWord(state); }

}  // namespace tavrelin
