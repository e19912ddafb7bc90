#include "core/app_delegate.h"

#include "core/texts.h"

namespace tavrelin {

AppDelegate::AppDelegate(Services services) : services_(services) {}

std::shared_ptr<AppDelegate> AppDelegate::make(Services services) {
    return std::make_shared<AppDelegate>(services);
}

void AppDelegate::clear() {
    if (converting()) return;
    if (auto list = jobs()) list->clear();
    setLastOutputFolder(nullptr);
    showSummary(texts::SummaryStart);
    enableConvertAll(false);
    enableOpenOutput(false);
    reloadTable();
}

void AppDelegate::showSummary(const std::string& text) const {
    if (auto v = view()) v->setSummaryText(text);
}
void AppDelegate::enableConvertAll(bool enabled) const {
    if (auto v = view()) v->setConvertAllEnabled(enabled);
}
void AppDelegate::enableOpenOutput(bool enabled) const {
    if (auto v = view()) v->setOpenOutputEnabled(enabled);
}
void AppDelegate::reloadTable() const {
    if (auto v = view()) v->reloadTable();
}

}  // namespace tavrelin
