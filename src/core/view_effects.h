#pragma once

#include <string>

namespace tavrelin {

// The four changes the core makes to the window, and the two ends of a batch
// for views that follow it as a whole. The core only calls them; it never
// reads anything back.
class ViewEffects {
public:
    virtual ~ViewEffects() = default;
    virtual void setSummaryText(const std::string& text) = 0;
    virtual void setConvertAllEnabled(bool enabled) = 0;
    virtual void setOpenOutputEnabled(bool enabled) = 0;
    // The table reads the job list again.
    virtual void reloadTable() = 0;
    // "Convert all" has begun a batch; its jobs are still all "READY".
    virtual void batchStarted() {}
    // The batch has ended; its outcome is on the summary line already.
    virtual void batchFinished() {}
};

}  // namespace tavrelin
