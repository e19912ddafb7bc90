#pragma once

#include <QPointer>
#include <QWidget>

#include "core/view_effects.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace tavrelin {

class BatchReporter;
class JobTableModel;

// Binds the core's four view effects to the window's widgets, and the ends of
// a batch to the reporter that follows it for the desktop. While a batch runs
// "Convert all" is "Stop" (enabled, whatever the core asks of "Convert all",
// which it gets once the batch has ended), "Clear" is disabled and the
// PCM-as-FLAC check box cannot change. Once a widget is gone its effect does
// nothing.
class WindowViewEffects final : public ViewEffects {
public:
    struct Widgets {
        QLabel* summary;
        QPushButton* convertButton;
        QPushButton* openButton;
        QPushButton* clearButton;
        QCheckBox* pcmAsFlacBox;
        JobTableModel* table;
        BatchReporter* reporter;
        QWidget* saveTo = nullptr;  // the "Save to" choice, which cannot change during a batch
    };
    explicit WindowViewEffects(Widgets widgets);

    void setSummaryText(const std::string& text) override;
    void setConvertAllEnabled(bool enabled) override;
    void setOpenOutputEnabled(bool enabled) override;
    void reloadTable() override;
    void batchStarted() override;
    void batchFinished() override;

private:
    // The button's title, tooltip and state for a batch running or not.
    void showBatchRunning(bool running);

    QPointer<QLabel> summary_;
    QPointer<QPushButton> convertButton_;
    QPointer<QPushButton> openButton_;
    QPointer<QPushButton> clearButton_;
    QPointer<QCheckBox> pcmAsFlacBox_;
    QPointer<JobTableModel> table_;
    QPointer<BatchReporter> reporter_;
    QPointer<QWidget> saveTo_;
    bool batchRunning_ = false;
    bool convertAllEnabled_ = false;
};

}  // namespace tavrelin
