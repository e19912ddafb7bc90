#pragma once

#include <QPointer>

#include "core/view_effects.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace tavrelin {

class BatchReporter;
class JobTableModel;

// Binds the core's four view effects to the window's widgets, and the ends of
// a batch to the reporter that follows it for the desktop; the PCM-as-FLAC
// check box cannot change while a batch runs. Once a widget is gone its
// effect does nothing.
class WindowViewEffects final : public ViewEffects {
public:
    WindowViewEffects(QLabel* summary, QPushButton* convertButton, QPushButton* openButton, QCheckBox* pcmAsFlacBox,
                      JobTableModel* table, BatchReporter* reporter);

    void setSummaryText(const std::string& text) override;
    void setConvertAllEnabled(bool enabled) override;
    void setOpenOutputEnabled(bool enabled) override;
    void reloadTable() override;
    void batchStarted() override;
    void batchFinished() override;

private:
    QPointer<QLabel> summary_;
    QPointer<QPushButton> convertButton_;
    QPointer<QPushButton> openButton_;
    QPointer<QCheckBox> pcmAsFlacBox_;
    QPointer<JobTableModel> table_;
    QPointer<BatchReporter> reporter_;
};

}  // namespace tavrelin
