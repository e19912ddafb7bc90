#pragma once

#include <QPointer>

#include "core/view_effects.h"

class QLabel;
class QPushButton;

namespace tavrelin {

class JobTableModel;

// Binds the core's four view effects to the window's widgets. Once a widget
// is gone its effect does nothing.
class WindowViewEffects final : public ViewEffects {
public:
    WindowViewEffects(QLabel* summary, QPushButton* convertButton, QPushButton* openButton, JobTableModel* table);

    void setSummaryText(const std::string& text) override;
    void setConvertAllEnabled(bool enabled) override;
    void setOpenOutputEnabled(bool enabled) override;
    void reloadTable() override;

private:
    QPointer<QLabel> summary_;
    QPointer<QPushButton> convertButton_;
    QPointer<QPushButton> openButton_;
    QPointer<JobTableModel> table_;
};

}  // namespace tavrelin
