/*
 * Maps each job state to the word the user reads, taken from the shared texts; None, and any value
 * outside the enum, give an empty string.
 */
#include "core/video_job.h"

#include "core/texts.h"

namespace tavrelin {

const char* stateWord(JobState state) {
    switch (state) {
    case JobState::None: return "";
    case JobState::Ready: return texts::StateReady;
    case JobState::Converting: return texts::StateConverting;
    case JobState::Complete: return texts::StateComplete;
    case JobState::NotConverted: return texts::StateNotConverted;
    case JobState::Skipped: return texts::StateSkipped;
    }
    return "";
}

}  // namespace tavrelin
