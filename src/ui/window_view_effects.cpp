#include "ui/window_view_effects.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "ui/batch_reporter.h"
#include "ui/job_table_model.h"

namespace tavrelin {

WindowViewEffects::WindowViewEffects(QLabel* summary, QPushButton* convertButton, QPushButton* openButton,
                                     QCheckBox* pcmAsFlacBox, JobTableModel* table, BatchReporter* reporter)
    : summary_(summary),
      convertButton_(convertButton),
      openButton_(openButton),
      pcmAsFlacBox_(pcmAsFlacBox),
      table_(table),
      reporter_(reporter) {}

void WindowViewEffects::setSummaryText(const std::string& text) {
    if (summary_) summary_->setText(QString::fromStdString(text));
}

void WindowViewEffects::setConvertAllEnabled(bool enabled) {
    if (convertButton_) convertButton_->setEnabled(enabled);
}

void WindowViewEffects::setOpenOutputEnabled(bool enabled) {
    if (openButton_) openButton_->setEnabled(enabled);
}

void WindowViewEffects::reloadTable() {
    if (table_) table_->reload();
}

void WindowViewEffects::batchStarted() {
    if (pcmAsFlacBox_) pcmAsFlacBox_->setEnabled(false);
    if (reporter_) reporter_->batchStarted();
}

void WindowViewEffects::batchFinished() {
    if (pcmAsFlacBox_) pcmAsFlacBox_->setEnabled(true);
    if (reporter_) reporter_->batchFinished(summary_ ? summary_->text() : QString());
}

}  // namespace tavrelin
