/*
 * Creates the controller and implements clearing the list, the list's summary and the view
 * effects. Each view effect does nothing while no view is bound. clear resets the list and window
 * to their start state. showListSummary counts the jobs by state and chooses one of four summary
 * texts.
 */
#include "core/app_delegate.h"

#include <cstdio>

#include "core/texts.h"

namespace tavrelin {

AppDelegate::AppDelegate(Services services) : services_(services) {}

std::shared_ptr<AppDelegate> AppDelegate::make(Services services) {
    return std::make_shared<AppDelegate>(services);
}

void AppDelegate::clear() {
    // During a batch nothing is cleared, so the running job and its list stay as they are.
    if (converting()) return;
    if (auto list = jobs()) list->clear();
    setLastOutputFolder(nullptr);
    showSummary(texts::SummaryStart);
    enableConvertAll(false);
    enableOpenOutput(false);
    reloadTable();
}

void AppDelegate::showListSummary(bool afterIntake) const {
    long ready = 0;
    long converted = 0;
    long recovered = 0;
    long notConverted = 0;
    if (auto list = jobs())
        for (const auto& job : *list) {
            // Ready jobs go to the first count and Complete jobs to the second; every other state,
            // skipped ones included, counts as not converted.
            if (job->state() == JobState::Ready) {
                ++ready;
            } else if (job->state() == JobState::Complete) {
                ++converted;
                if (job->recovery()) ++recovered;
            } else {
                ++notConverted;
            }
        }
    // With 2 ready jobs the ready text gets 2 and the plural "s". With none ready, 3 complete (1
    // of them recovered) and 1 other, the recovered text gets 3, 1 and 1.
    char text[160];
    if (ready > 0)
        std::snprintf(text, sizeof text, texts::SummaryReadyFormat, ready, ready == 1 ? "" : "s");
    else if (converted + notConverted == 0)
        std::snprintf(text, sizeof text, "%s", afterIntake ? texts::SummaryNoFiles : texts::SummaryStart);
    else if (recovered > 0)
        std::snprintf(text, sizeof text, texts::SummaryFinishedRecoveredFormat, converted, recovered, notConverted);
    else
        std::snprintf(text, sizeof text, texts::SummaryFinishedFormat, converted, notConverted);
    showSummary(text);
    // "Convert all" is enabled only when some job is READY.
    enableConvertAll(ready > 0);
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
