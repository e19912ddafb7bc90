/*
 * Passes the core's view effects on to the window's widgets, each held by a QPointer so that an
 * effect does nothing once its widget is gone. Two flags are shared between the methods.
 * batchRunning_ makes setConvertAllEnabled only record the core's wish while a batch runs.
 * showBatchRunning(false) then applies that recorded value when the batch ends. batchStarted and
 * batchFinished also pass each end of the batch on to the reporter.
 */
#include "ui/window_view_effects.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "ui/batch_reporter.h"
#include "ui/controls.h"
#include "ui/job_table_model.h"
#include "ui/window_shortcuts.h"
#include "ui/translation.h"
#include "ui/window_texts.h"

namespace tavrelin {

WindowViewEffects::WindowViewEffects(Widgets widgets)
    : summary_(widgets.summary),
      convertButton_(widgets.convertButton),
      openButton_(widgets.openButton),
      clearButton_(widgets.clearButton),
      pcmAsFlacBox_(widgets.pcmAsFlacBox),
      table_(widgets.table),
      reporter_(widgets.reporter),
      saveTo_(widgets.saveTo) {
    // Seeds the remembered value from the button itself, so a batch ending before any
    // setConvertAllEnabled call restores what the button showed before.
    if (convertButton_) convertAllEnabled_ = convertButton_->isEnabled();
}

void WindowViewEffects::setSummaryText(const std::string& text) {
    if (summary_) summary_->setText(coreText(text));
}

void WindowViewEffects::setConvertAllEnabled(bool enabled) {
    convertAllEnabled_ = enabled;
    // During a batch the button is "Stop" and stays enabled; the value is only kept until
    // showBatchRunning(false).
    if (convertButton_ && !batchRunning_) convertButton_->setEnabled(enabled);
}

void WindowViewEffects::setOpenOutputEnabled(bool enabled) {
    if (openButton_) openButton_->setEnabled(enabled);
}

void WindowViewEffects::reloadTable() {
    if (table_) table_->reload();
}

void WindowViewEffects::batchStarted() {
    showBatchRunning(true);
    if (reporter_) reporter_->batchStarted();
}

void WindowViewEffects::batchFinished() {
    showBatchRunning(false);
    // The reporter gets the label's text as it stands when the end is reported, or an empty string
    // once the label is gone.
    if (reporter_) reporter_->batchFinished(summary_ ? summary_->text() : QString());
}

void WindowViewEffects::showBatchRunning(bool running) {
    batchRunning_ = running;
    if (convertButton_) {
        const char* title = running ? window_texts::Stop : window_texts::ConvertAll;
        convertButton_->setText(uiText(title));
        convertButton_->setToolTip(tooltipWithShortcut(uiText(title),
                                                       running ? window_shortcuts::stop() : window_shortcuts::convertAll()));
        // Running gives an always-enabled "Stop"; otherwise the last value the core asked for, for
        // example false after a batch with no job left ready.
        convertButton_->setEnabled(running || convertAllEnabled_);
    }
    if (clearButton_) clearButton_->setEnabled(!running);
    if (pcmAsFlacBox_) pcmAsFlacBox_->setEnabled(!running);
    if (saveTo_) saveTo_->setEnabled(!running);
}

}  // namespace tavrelin
