#pragma once

#include <string>

#include "core/view_effects.h"

namespace tavrelin {

// The console has no window: it keeps the last summary to print at the end.
class CliViewEffects final : public ViewEffects {
public:
    void setSummaryText(const std::string& text) override { summary_ = text; }
    void setConvertAllEnabled(bool) override {}
    void setOpenOutputEnabled(bool) override {}
    void reloadTable() override {}
    const std::string& summary() const { return summary_; }

private:
    std::string summary_;
};

}  // namespace tavrelin
