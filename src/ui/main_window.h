#pragma once

#include <memory>

#include <QWidget>

#include "ui/window_actions.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;

namespace tavrelin {

class AppDelegate;
class FileChooser;
class FolderRevealer;
class JobTableModel;
class LineLimitedLabel;
class Notifier;
class ProgressPublisher;
class ViewEffects;

// What the window needs of the desktop. Without a notifier or a launcher, a
// batch is followed in the window alone.
struct WindowServices {
    FileChooser& chooser;
    FolderRevealer& revealer;
    Notifier* notifier = nullptr;
    ProgressPublisher* launcher = nullptr;
};

// The program's one window: a header with the icon and three lines of
// heading, a row of five buttons and the PCM-as-FLAC check box, the job table taking all the height that
// is left, and a footer with the summary and a fixed note. Every widget is
// made once here; afterwards they change only through the view effects.
class MainWindow final : public QWidget {
    Q_OBJECT
public:
    MainWindow(std::shared_ptr<AppDelegate> delegate, WindowServices services);
    ~MainWindow() override;

    // The view effects bound to this window's summary, buttons and table.
    std::shared_ptr<ViewEffects> viewEffects() const { return viewEffects_; }
    WindowActions& actions() { return actions_; }

    QLabel* summary() const;
    QPushButton* convertButton() const { return convertButton_; }
    QPushButton* openButton() const { return openButton_; }
    QCheckBox* pcmAsFlacBox() const { return pcmAsFlacBox_; }
    QTableView* table() const { return table_; }
    JobTableModel* model() const { return model_; }

    static constexpr QSize ContentSize{840, 620};
    static constexpr QSize MinimumContentSize{720, 520};
    static constexpr int RowHeight = 56;
    static constexpr int NameColumnWidth = 600;
    static constexpr int StatusColumnWidth = 150;

signals:
    // The user closes the window; the program is about to end.
    void closing();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QWidget* makeHeaderRow();
    QWidget* makeButtonRow();
    QTableView* makeTable();
    QWidget* makeFooterColumn();
    // Places the four top-level views at their fixed offsets; the table gets
    // whatever height the other three leave.
    void layoutContent();

    std::shared_ptr<AppDelegate> delegate_;
    WindowActions actions_;
    QWidget* headerRow_ = nullptr;
    QWidget* buttonRow_ = nullptr;
    QTableView* table_ = nullptr;
    QWidget* footerColumn_ = nullptr;
    LineLimitedLabel* summary_ = nullptr;
    QPushButton* convertButton_ = nullptr;
    QPushButton* openButton_ = nullptr;
    QCheckBox* pcmAsFlacBox_ = nullptr;
    JobTableModel* model_ = nullptr;
    std::shared_ptr<ViewEffects> viewEffects_;
};

// Makes the window, binds the controller's view effects to it, and shows it
// centred, in front and active.
std::unique_ptr<MainWindow> buildWindow(std::shared_ptr<AppDelegate> delegate, WindowServices services);

// The application's icon, compiled into the program.
QIcon applicationIcon();

}  // namespace tavrelin
