#pragma once

#include "core/view_effects.h"

namespace tavrelin::bench {

// A window that costs nothing, so a timing shows the core alone.
class NullViewEffects final : public ViewEffects {
public:
    void setSummaryText(const std::string&) override {}
    void setConvertAllEnabled(bool) override {}
    void setOpenOutputEnabled(bool) override {}
    void reloadTable() override {}
};

}  // namespace tavrelin::bench
