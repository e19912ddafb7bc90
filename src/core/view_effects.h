#pragma once

#include <string>

namespace tavrelin {

// The four changes the core makes to the window. The core only calls them;
// it never reads anything back.
class ViewEffects {
public:
    virtual ~ViewEffects() = default;
    virtual void setSummaryText(const std::string& text) = 0;
    virtual void setConvertAllEnabled(bool enabled) = 0;
    virtual void setOpenOutputEnabled(bool enabled) = 0;
    // The table reads the job list again.
    virtual void reloadTable() = 0;
};

}  // namespace tavrelin
