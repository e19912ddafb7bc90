#include "core/video_job.h"


#include "core/texts.h"

namespace tavrelin {

namespace {

std::shared_ptr<const std::string> sharedWord(const char* word) {
    static const std::shared_ptr<const std::string> words[] = {
        std::make_shared<const std::string>(texts::StateReady),
        std::make_shared<const std::string>(texts::StateConverting),
        std::make_shared<const std::string>(texts::StateComplete),
        std::make_shared<const std::string>(texts::StateNotConverted),
        std::make_shared<const std::string>(texts::StateSkipped),
    };
    for (const auto& shared : words)
        if (*shared == word) return shared;
    return std::make_shared<const std::string>(word);
}

}  // namespace

void VideoJob::setState(const char* state) { setState(sharedWord(state)); }

bool VideoJob::hasState(const char* word) const {
    const auto current = state();
    return current && *current == word;
}

}  // namespace tavrelin
