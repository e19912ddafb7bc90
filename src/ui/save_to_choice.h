#pragma once

#include <memory>

#include <QWidget>

class QComboBox;

namespace tavrelin {

class AppDelegate;
class FileChooser;

// "Save to:" and its choice: "beside each movie (“MP4 Converted”)", a folder
// chosen before (shown by its path), or "a folder of your choice…", which
// asks for one with the chooser (Cancel keeps what was chosen). Every
// choice reaches the controller at once and is remembered for the next run,
// as the PCM-as-FLAC box is; it starts as the user last left it (beside each
// movie the first time, and when the folder remembered is gone). The window
// disables it while a batch runs.
class SaveToChoice final : public QWidget {
public:
    SaveToChoice(std::shared_ptr<AppDelegate> delegate, FileChooser& chooser, QWidget* parent = nullptr);

    QComboBox* combo() const { return combo_; }

private:
    void take(int index);
    // Shows `folder` as the second entry (made or renamed), or none.
    void showFolder(const QString& folder);
    void apply();

    std::shared_ptr<AppDelegate> delegate_;
    FileChooser& chooser_;
    QComboBox* combo_;
    QString folder_;  // the folder chosen, empty when none
    int current_ = 0;
};

}  // namespace tavrelin
