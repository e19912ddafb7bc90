#include "core/video_job.h"

namespace tavrelin {

bool VideoJob::hasState(const char* word) const {
    const auto current = state();
    return current && *current == word;
}

}  // namespace tavrelin
