/*
 * Builds the converter's main window: a header, a row of action buttons, the job table, and a
 * footer with batch progress, the save-to choice, the summary, notices and a note, stacked by
 * WindowColumnLayout. The controller (AppDelegate) owns the job list, and the window reads it
 * whenever it needs it. A table reload can move rows, so the user's selection is kept as job
 * pointers and restored after each reset. A BatchReporter drives the progress strip.
 * WindowViewEffects receives the widgets it updates and is handed to the controller by
 * buildWindow(). A close during a batch first asks a question that does not block.
 */
#include "ui/main_window.h"

#include <algorithm>
#include <functional>

#include <QComboBox>
#include <QtMath>

#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QLibraryInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

#include "core/app_delegate.h"
#include "core/video_job.h"
#include "core/texts.h"
#include "ui/batch_reporter.h"
#include "ui/button_row.h"
#include "ui/controls.h"
#include "ui/folder_reveal.h"
#include "ui/job_cell_delegate.h"
#include "ui/job_table_model.h"
#include "ui/line_limited_label.h"
#include "ui/palette.h"
#include "ui/pcm_as_flac_box.h"
#include "ui/qt_paths.h"
#include "ui/translation.h"
#include "ui/save_to_choice.h"
#include "ui/window_column_layout.h"
#include "ui/window_shortcuts.h"
#include "ui/window_texts.h"
#include "ui/window_view_effects.h"

namespace tavrelin {
namespace {

constexpr int IconSize = 62;
constexpr int ContentInset = 28;    // header, buttons and footer from the side edges
constexpr int TableInset = 22;      // the table from the side edges
// Vertical gaps in pixels, from the top of the window down, in the order the constructor adds
// them.
constexpr int HeaderTop = 25;
constexpr int HeaderToButtons = 22;
constexpr int ButtonsToTable = 18;
constexpr int TableToFooter = 16;
constexpr int FooterBottom = 20;
constexpr int TitleSpacing = 5;
constexpr int HeaderSpacing = 18;
constexpr int ButtonSpacing = 10;
constexpr int FooterSpacing = 5;
// How many lines each of the footer's line-limited labels may wrap to before eliding.
constexpr int FooterLines = 2;

// Decodes a UTF-8 C string into a QString.
QString text(const char* utf8) { return QString::fromUtf8(utf8); }

// The job table as keyboard users expect a list: Tab and Shift+Tab leave it
// (arrows move inside), Home and End go to the first and last job, and the
// row the cursor moves to is selected, whatever modifier moved it, so what
// Delete removes is what the user sees selected.
class JobTableView final : public QTableView {
public:
    // Tab moves focus out of the table instead of from cell to cell.
    JobTableView() { setTabKeyNavigation(false); }

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
        const int rows = model() ? model()->rowCount() : 0;
        // Home and End jump to the first or last row in the current column. Column 0 is used when
        // there is no current index, whose column is -1. An empty model falls back to QTableView.
        if (rows > 0 && (action == MoveHome || action == MoveEnd))
            return model()->index(action == MoveHome ? 0 : rows - 1, qMax(0, currentIndex().column()));
        return QTableView::moveCursor(action, modifiers);
    }
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event) const override {
        // The event may be null for changes made in code; only key presses are treated here.
        if (event && event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<const QKeyEvent*>(event);
            const bool moves = key->key() == Qt::Key_Home || key->key() == Qt::Key_End ||
                               key->key() == Qt::Key_Up || key->key() == Qt::Key_Down ||
                               key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown;
            // Without Shift, a movement key replaces the selection with the new row, even when
            // Ctrl is held. With Shift, QTableView still extends the range.
            if (moves && !(key->modifiers() & Qt::ShiftModifier))
                return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
        }
        return QTableView::selectionCommand(index, event);
    }
    // Ctrl+Tab and Ctrl+Shift+Tab leave the table too, as in any other control.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
                (key->modifiers() & Qt::ControlModifier)) {
                // Either Backtab, or Tab with Shift held, counts as moving backwards.
                const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
                focusNextPrevChild(!back);
                // Returning true keeps QTableView from handling the key itself.
                return true;
            }
        }
        return QTableView::event(event);
    }
};

// Assistive technology sees the window as a frame, as it sees any other
// program's main window (a plain widget would be a "filler").
QAccessibleInterface* frameForMainWindow(const QString& className, QObject* object) {
    // Matched by meta-object class name, so only the main window gets this interface. Returning
    // null leaves every other class to Qt's other factories.
    if (className == QLatin1String("tavrelin::MainWindow") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

bool hasLocalFiles(const QMimeData* mime) {
    // True as soon as one URL is a local file; a drag carrying only non-local URLs is refused.
    if (!mime || !mime->hasUrls()) return false;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) return true;
    return false;
}

}  // namespace

// Taken from the program's Qt resources and used for the window, the header and the about box.
QIcon applicationIcon() { return QIcon(QStringLiteral(":/tavrelin/io.github.tavrelin.Tavrelin.png")); }

MainWindow::MainWindow(std::shared_ptr<AppDelegate> delegate, WindowServices services)
    : delegate_(delegate), services_(services), actions_(delegate, services.chooser, services.revealer) {
    // Through the comma operator, the static's one-time initialisation installs the factory, once
    // per process however many windows are built.
    static const bool frameInstalled = (QAccessible::installFactory(frameForMainWindow), true);
    Q_UNUSED(frameInstalled);
    setWindowTitle(text(window_texts::WindowTitle));
    setWindowIcon(applicationIcon());
    setPalette(windowPalette());
    setAutoFillBackground(true);
    setAcceptDrops(true);

    // Order matters. These builders set convertButton_, openButton_, model_, table_ and the other
    // members that later steps use. makeFooterColumn adds saveTo_ and creates notice_, so it must
    // come after saveTo_ and before the callbacks below that use notice_.
    headerRow_ = makeHeaderRow();
    buttonRow_ = makeButtonRow();
    table_ = makeTable();
    saveTo_ = new SaveToChoice(delegate_, services.chooser);
    footerColumn_ = makeFooterColumn();
    // The header keeps its own width; the button row, table and footer span
    // the window's, the table a little wider than the rest.
    auto* column = new WindowColumnLayout(this);
    column->addGap(HeaderTop);
    column->addRow(headerRow_, ContentInset, Qt::AlignLeft);
    column->addGap(HeaderToButtons);
    column->addRow(buttonRow_, ContentInset);
    column->addGap(ButtonsToTable);
    column->addStretchingRow(table_, TableInset, 2 * RowHeight);
    column->addGap(TableToFooter);
    column->addRow(footerColumn_, ContentInset);
    column->addGap(FooterBottom);

    // The callback given to the reporter hides the notice and opens the same folder as the Open
    // button.
    auto* reporter = new BatchReporter(delegate_, this, services.notifier, services.launcher,
                                       [this] {
                                           notice_->hide();
                                           actions_.openOutput(outputFolderToOpen());
                                       }, this);
    connect(reporter, &BatchReporter::progressed, this, &MainWindow::showBatchProgress);
    // Each start of a batch turns following back on and resets the strip with no count and a time
    // of -1, which shows the "estimating" text.
    connect(reporter, &BatchReporter::running, this, [this](bool running) {
        batchStrip_->setVisible(running);
        if (running) {
            followRunning_ = true;
            showBatchProgress(0, 0, 0, -1);
        }
    });
    // The label is captured as a QPointer, so the callback does nothing once the label is gone.
    services.revealer.onNothingShown([notice = QPointer<QLabel>(notice_)](const QUrl& location) {
        if (!notice) return;
        // A location that is not a local file is named by the manual's name.
        const QString name = location.isLocalFile() ? location.toLocalFile() : uiText(window_texts::ManualName);
        notice->setText(uiText(window_texts::NothingCouldShowFormat).arg(name));
        notice->show();
    });
    viewEffects_ = std::make_shared<WindowViewEffects>(WindowViewEffects::Widgets{
        summary_, convertButton_, openButton_, clearButton_, pcmAsFlacBox_, model_, reporter, saveTo_});
    addShortcuts();
    setTabOrderAndNames();
    setMinimumSize(MinimumContentSize);
    resize(ContentSize);
    column->activate();  // placed before the window is first shown
}

void MainWindow::addShortcuts() {
    // Each shortcut is parented to its scope widget and lives as long as it. The context decides
    // whether it fires anywhere in the window or only with focus in or on the table.
    const auto onKey = [this](const QKeySequence& key, QWidget* scope, Qt::ShortcutContext context, auto action) {
        auto* shortcut = new QShortcut(key, scope);
        shortcut->setContext(context);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    const auto inWindow = [&](const QKeySequence& key, auto action) { onKey(key, this, Qt::WindowShortcut, action); };
    // Each does what its button does, and only while the button may be pressed.
    inWindow(window_shortcuts::chooseFiles(), [this] { chooseFilesButton_->click(); });
    inWindow(window_shortcuts::chooseFolder(), [this] { chooseFolderButton_->click(); });
    for (const QKeySequence& key : {window_shortcuts::convertAll(), window_shortcuts::convertAllOnKeypad()})
        inWindow(key, [this] {
            if (!delegate_->converting()) convertButton_->click();
        });
    inWindow(window_shortcuts::stop(), [this] {
        if (delegate_->converting()) convertButton_->click();
    });
    inWindow(window_shortcuts::quit(), [this] { close(); });
    for (const QKeySequence& key : window_shortcuts::removeJobs())
        onKey(key, table_, Qt::WidgetWithChildrenShortcut, [this] { removeSelectedJobs(true); });
    inWindow(window_shortcuts::help(), [this] { showHelp(); });
    for (const QKeySequence& key : window_shortcuts::menu()) inWindow(key, [this] { showMenuByKeyboard(); });
    // Double-click, or Return or Enter on the current row.
    connect(table_, &QAbstractItemView::doubleClicked, this, &MainWindow::playOutputAt);
    for (const QKeySequence& key : window_shortcuts::openRow())
        onKey(key, table_, Qt::WidgetShortcut, [this] { playOutputAt(table_->currentIndex()); });
    connect(table_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // Scrolls made by followRunningRow are ignored through scrollingToRunning_, and scrolling
        // while no batch runs leaves following as it is.
        if (scrollingToRunning_ || !delegate_->converting()) return;
        // The user scrolled: the table follows again once the running row is back in view.
        const int running = model_->convertingRow();
        // Following stays on only if some part of the running row is still inside the viewport
        // after the scroll.
        followRunning_ = running >= 0 && table_->viewport()->rect().intersects(
                                              table_->visualRect(model_->index(running, 0)));
    });
    // After each reload, the table scrolls to the running row if following is on.
    connect(model_, &QAbstractItemModel::modelReset, this, &MainWindow::followRunningRow);

    chooseFilesButton_->setToolTip(tooltipWithShortcut(chooseFilesButton_->text(), window_shortcuts::chooseFiles()));
    chooseFolderButton_->setToolTip(tooltipWithShortcut(chooseFolderButton_->text(), window_shortcuts::chooseFolder()));
    convertButton_->setToolTip(tooltipWithShortcut(convertButton_->text(), window_shortcuts::convertAll()));

    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table_, &QWidget::customContextMenuRequested, this, &MainWindow::showJobMenu);

    // Every job that ends reloads the table; the jobs the user selected stay
    // selected across it, wherever they have moved.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Selection changes made while restoring after a reset must not overwrite selectedJobs_.
        if (restoringSelection_) return;
        // Rebuilt from scratch on each change. It holds shared pointers, so a job is still
        // recognised after rows are reordered; rows past the live list are skipped.
        selectedJobs_.clear();
        const auto list = delegate_->jobs();
        if (!list) return;
        for (const QModelIndex& row : table_->selectionModel()->selectedRows())
            if (static_cast<std::size_t>(row.row()) < list->size())
                selectedJobs_.insert((*list)[static_cast<std::size_t>(row.row())]);
    });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        // With nothing remembered, the selection that the reset cleared is left cleared.
        if (selectedJobs_.empty()) return;
        const auto list = delegate_->jobs();
        QItemSelection kept;
        // Rows are matched by job identity, e.g. a selected job that moved from row 4 to row 2 is
        // selected again at row 2, across both columns.
        for (std::size_t row = 0; list && row < list->size(); ++row)
            if (selectedJobs_.contains((*list)[row])) {
                const int at = static_cast<int>(row);
                kept.select(model_->index(at, 0), model_->index(at, JobTableModel::ColumnCount - 1));
            }
        restoringSelection_ = true;
        table_->selectionModel()->select(kept, QItemSelectionModel::ClearAndSelect);
        restoringSelection_ = false;
        // When none of the remembered jobs are left in the list, the set is emptied, so none of
        // them is selected later if it returns.
        if (kept.isEmpty()) selectedJobs_.clear();
    });
}

// Tab goes through the controls as they stand, left to right, then into the table.
void MainWindow::setTabOrderAndNames() {
    const QList<QWidget*> order{chooseFilesButton_, chooseFolderButton_, convertButton_, openButton_,
                                clearButton_,       pcmAsFlacBox_,       table_,      saveTo_->combo()};
    // Links neighbours in pairs: files to folder, folder to convert, and so on, ending with the
    // table to the save-to combo box.
    for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
    table_->setAccessibleName(uiText(window_texts::JobTableName));
}

// Rows in the selection model's order, not sorted. With onlyVisible, a row counts when any part of
// it meets the viewport.
std::vector<std::size_t> MainWindow::selectedRows(bool onlyVisible) const {
    std::vector<std::size_t> rows;
    const QRect seen = table_->viewport()->rect();
    for (const QModelIndex& row : table_->selectionModel()->selectedRows())
        if (!onlyVisible || seen.intersects(table_->visualRect(row)))
            rows.push_back(static_cast<std::size_t>(row.row()));
    return rows;
}

void MainWindow::removeSelectedJobs(bool onlyVisible) {
    auto rows = selectedRows(onlyVisible);
    // An empty selection sends nothing to the controller.
    if (!rows.empty()) delegate_->removeJobs(std::move(rows));
}

// Retries every selected row, visible or not, and passes the list even when it is empty.
void MainWindow::retrySelectedJobs() { delegate_->retryJobs(selectedRows(false)); }

// Picks the topmost selected job that is complete and has a source. For example, with rows 2
// (failed) and 5 (complete) selected, row 5's folder opens. With no such job, it falls back to the
// controller's last output folder.
std::shared_ptr<const FileURL> MainWindow::outputFolderToOpen() const {
    const auto list = delegate_->jobs();
    QModelIndexList rows = table_->selectionModel()->selectedRows();
    // Sorted, so the result does not depend on the order in which rows were selected.
    std::sort(rows.begin(), rows.end());
    for (const QModelIndex& row : rows) {
        const auto at = static_cast<std::size_t>(row.row());
        if (!list || at >= list->size()) continue;
        const auto& job = (*list)[at];
        if (job->state() == JobState::Complete && job->source())
            return std::make_shared<const FileURL>(delegate_->outputFolderFor(*job->source()));
    }
    return delegate_->lastOutputFolder();
}

void MainWindow::playOutputAt(const QModelIndex& index) {
    const auto list = delegate_->jobs();
    // Invalid indexes and rows the list no longer has are ignored, and only complete jobs are
    // played.
    if (!index.isValid() || !list || static_cast<std::size_t>(index.row()) >= list->size()) return;
    const auto& job = (*list)[static_cast<std::size_t>(index.row())];
    if (job->state() != JobState::Complete) return;
    notice_->hide();
    actions_.playOutputOf(*job);
}

void MainWindow::followRunningRow() {
    const int running = model_->convertingRow();
    if (running < 0 || !followRunning_) return;
    // Flags the scroll, so the scroll bar handler does not take it for the user's and turn
    // following off.
    scrollingToRunning_ = true;
    table_->scrollTo(model_->index(running, 0));
    scrollingToRunning_ = false;
}

void MainWindow::showBatchProgress(double fraction, int number, int total, double secondsLeft) {
    // The count is empty while total is 0, as in the reset at the start of a batch.
    batchCount_->setText(total > 0 ? uiText(window_texts::BatchCountFormat).arg(number).arg(total) : QString());
    // The bar's range of 0 to 1000 holds thousandths, e.g. 0.4567 sets 457.
    batchBar_->setValue(qRound(qBound(0.0, fraction, 1.0) * batchBar_->maximum()));
    // A negative time means no estimate yet, and anything under 60 seconds has its own text.
    // Otherwise minutes are rounded up, e.g. 61 seconds shows 2.
    if (secondsLeft < 0)
        timeLeft_->setText(uiText(window_texts::TimeLeftEstimating));
    else if (secondsLeft < 60)
        timeLeft_->setText(uiText(window_texts::TimeLeftUnderAMinute));
    else
        timeLeft_->setText(uiText(window_texts::TimeLeftMinutesFormat).arg(qCeil(secondsLeft / 60)));
}

void MainWindow::showMenuByKeyboard() {
    // When the table has focus and a current row, the job menu opens at that row after it is
    // scrolled into view. Otherwise the window menu opens at the centre of the focused widget, or
    // of the window if nothing has focus.
    if (table_->hasFocus() && table_->currentIndex().isValid()) {
        const QModelIndex current = table_->currentIndex();
        table_->scrollTo(current);
        // A row that is already selected keeps the rest of the selection, so the menu acts on all
        // of it.
        if (!table_->selectionModel()->isRowSelected(current.row(), {})) table_->selectRow(current.row());
        showJobMenu(table_->visualRect(current).center());
        return;
    }
    QWidget* focus = focusWidget();
    showWindowMenu(focus ? focus->mapToGlobal(focus->rect().center()) : mapToGlobal(rect().center()));
}

void MainWindow::showWindowMenu(const QPoint& globalPosition) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("windowMenu"));
    // The menu deletes itself when closed, so a new one is built on every request.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* help = menu->addAction(uiText(window_texts::Help), this, [this] { showHelp(); });
    // Shows the help shortcut next to the entry.
    help->setShortcut(window_shortcuts::help());
    menu->addAction(uiText(window_texts::About), this, [this] { showAbout(); });
    menu->popup(globalPosition);
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event) { showWindowMenu(event->globalPos()); }

void MainWindow::showHelp() {
    notice_->hide();
    services_.revealer.open(QUrl(QString::fromUtf8(window_texts::ManualLocation)));
}

void MainWindow::showAbout() {
    // Only one about box at a time: a second request raises the one already open.
    if (aboutBox_) {
        aboutBox_->raise();
        aboutBox_->activateWindow();
        return;
    }
    // The version, the source address and the running Qt version fill the format's placeholders in
    // that order.
    const QString body = uiText(window_texts::AboutTextFormat)
                             .arg(QStringLiteral(TAVRELIN_VERSION), uiText(window_texts::SourceAddress),
                                  QString::fromLatin1(qVersion()));
    auto* box = new QMessageBox(QMessageBox::NoIcon, uiText(window_texts::About), body, QMessageBox::Close, this);
    box->setObjectName(QStringLiteral("aboutBox"));
    box->setIconPixmap(applicationIcon().pixmap(64, 64));
    box->setTextFormat(Qt::RichText);
    // Rich text with browser interaction, so the text can be selected and its links activated.
    box->setTextInteractionFlags(Qt::TextBrowserInteraction);
    box->setAttribute(Qt::WA_DeleteOnClose);
    aboutBox_ = box;
    // Cleared on destruction, so the next request builds a new box.
    connect(box, &QObject::destroyed, this, [this] { aboutBox_ = nullptr; });
    box->open();
}

void MainWindow::showJobMenu(const QPoint& position) {
    // A click outside every row opens no menu.
    const QModelIndex at = table_->indexAt(position);
    if (!at.isValid()) return;
    const auto list = delegate_->jobs();
    if (!list || static_cast<std::size_t>(at.row()) >= list->size()) return;
    // Held by shared pointer, so the menu's per-job entries still reach this job if the list
    // changes while the menu is open.
    const std::shared_ptr<VideoJob> job = (*list)[static_cast<std::size_t>(at.row())];

    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("jobMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Remove and Try Again act on the whole selection, while the remaining entries act on the job
    // of the row that was clicked.
    QAction* remove = menu->addAction(uiText(window_texts::RemoveFromList), this, [this] { removeSelectedJobs(); });
    remove->setShortcut(window_shortcuts::removeJobs().first());
    bool removable = false;
    for (const QModelIndex& row : table_->selectionModel()->selectedRows())
        removable |= row.data(JobTableModel::StateRole).value<JobState>() != JobState::Converting;
    remove->setEnabled(removable);
    QAction* retry = menu->addAction(uiText(window_texts::TryAgain), this, [this] { retrySelectedJobs(); });
    bool retriable = false;
    for (const QModelIndex& row : table_->selectionModel()->selectedRows())
        retriable |= row.data(JobTableModel::StateRole).value<JobState>() == JobState::NotConverted;
    retry->setEnabled(retriable);
    menu->addAction(uiText(window_texts::ShowInFileManager), this, [this, job] {
        notice_->hide();
        actions_.revealSource(*job);
    });
    QAction* open = menu->addAction(uiText(window_texts::OpenOutput), this, [this, job] {
        notice_->hide();
        actions_.openOutputOf(*job);
    });
    open->setEnabled(job->state() == JobState::Complete);
    QAction* rebuild = menu->addAction(text(window_texts::RebuildWithReference), this,
                                       [this, job] { actions_.chooseReference(this, job); });
    // Rebuilding is offered only while no batch runs, and only for a job that is neither complete
    // nor converting.
    rebuild->setEnabled(!delegate_->converting() && job->state() != JobState::Complete &&
                        job->state() != JobState::Converting);
    // The position is in viewport coordinates, as both customContextMenuRequested and visualRect
    // give it.
    menu->popup(table_->viewport()->mapToGlobal(position));
}

MainWindow::~MainWindow() = default;

QWidget* MainWindow::makeHeaderRow() {
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("iconView"));
    icon->setFixedSize(IconSize, IconSize);
    icon->setAlignment(Qt::AlignCenter);
    icon->setAccessibleName(uiText(window_texts::IconName));
    // The icon is rendered at the screen's pixel ratio, so the 62-pixel icon stays sharp on
    // high-density screens.
    const qreal ratio = devicePixelRatioF();
    QPixmap image = applicationIcon().pixmap(QSize(IconSize, IconSize), ratio);
    icon->setPixmap(image.scaled(QSize(IconSize, IconSize) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));

    auto* overline = label(uiText(window_texts::Overline), 10, QFont::Bold, orange());
    overline->setObjectName(QStringLiteral("overline"));
    auto* title = label(text(window_texts::WindowTitle), 30, QFont::DemiBold, orange());
    title->setObjectName(QStringLiteral("title"));
    auto* tagline = label(uiText(window_texts::Tagline), 13, QFont::Normal, secondaryLabelColor());
    tagline->setObjectName(QStringLiteral("tagline"));

    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(TitleSpacing);
    for (QLabel* line : {overline, title, tagline}) columnLayout->addWidget(line, 0, Qt::AlignLeft);

    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("headerRow"));
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(HeaderSpacing);
    rowLayout->addWidget(icon, 0, Qt::AlignVCenter);
    rowLayout->addWidget(column, 0, Qt::AlignVCenter);
    return row;
}

QWidget* MainWindow::makeButtonRow() {
    auto* chooseFiles = button(uiText(window_texts::ChooseFiles), [this] { actions_.chooseFiles(this); }, true);
    auto* chooseFolder = button(uiText(window_texts::ChooseFolder), [this] { actions_.chooseFolder(this); }, false);
    // One button, two roles: "Convert all", and "Stop" while a batch runs.
    convertButton_ = button(uiText(window_texts::ConvertAll), [this] {
        if (delegate_->converting())
            delegate_->stopConverting();
        else
            delegate_->convertAll();
    }, true);
    convertButton_->setEnabled(false);
    // Its size stays when its title changes.
    int convertWidth = convertButton_->sizeHint().width();
    convertButton_->setText(uiText(window_texts::Stop));
    convertWidth = qMax(convertWidth, convertButton_->sizeHint().width());
    convertButton_->setText(uiText(window_texts::ConvertAll));
    // The wider of the two titles becomes the minimum width, and a larger minimum already set is
    // kept.
    convertButton_->setMinimumWidth(qMax(convertButton_->minimumWidth(), convertWidth));
    openButton_ = button(uiText(window_texts::OpenOutput), [this] {
        notice_->hide();
        actions_.openOutput(outputFolderToOpen());
    }, false);
    openButton_->setEnabled(false);
    auto* clear = button(uiText(window_texts::Clear), [this] { delegate_->clear(); }, false);
    chooseFiles->setObjectName(QStringLiteral("chooseFilesButton"));
    chooseFolder->setObjectName(QStringLiteral("chooseFolderButton"));
    convertButton_->setObjectName(QStringLiteral("convertButton"));
    openButton_->setObjectName(QStringLiteral("openButton"));
    clear->setObjectName(QStringLiteral("clearButton"));
    chooseFilesButton_ = chooseFiles;
    chooseFolderButton_ = chooseFolder;
    clearButton_ = clear;

    pcmAsFlacBox_ = makePcmAsFlacBox(delegate_);
    // The window's way out for a recording without an index: its row's menu.
    delegate_->setRebuildWayOut(window_texts::RebuildWayOut);
    auto* row = new ButtonRow({chooseFiles, chooseFolder, convertButton_, openButton_, clear}, pcmAsFlacBox_,
                              ButtonSpacing);
    row->setObjectName(QStringLiteral("buttonRow"));
    return row;
}

QTableView* MainWindow::makeTable() {
    model_ = new JobTableModel(delegate_, this);
    model_->setObjectName(QStringLiteral("jobTableModel"));
    auto* table = new JobTableView;
    table->setObjectName(QStringLiteral("jobTable"));
    table->setModel(model_);
    // The delegate is parented to the table, so it is destroyed with it.
    table->setItemDelegate(new JobCellDelegate(table));
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    // One fixed height for every row: the view then places rows by arithmetic
    // and a list of any length scrolls as fast as a short one.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setMinimumSectionSize(RowHeight);
    table->verticalHeader()->setDefaultSectionSize(RowHeight);
    // The status column keeps its width so the state word is never cut; the
    // name column gives and takes as the window changes width.
    table->horizontalHeader()->setMinimumSectionSize(0);
    table->horizontalHeader()->setDefaultSectionSize(NameColumnWidth);
    table->horizontalHeader()->setSectionResizeMode(JobTableModel::NameColumn, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(JobTableModel::StatusColumn, QHeaderView::Fixed);
    table->horizontalHeader()->resizeSection(JobTableModel::StatusColumn, StatusColumnWidth);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Scrolls by pixels rather than whole rows, which also lets followRunningRow and the
    // visibility tests work on partly shown rows.
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setShowGrid(false);
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideMiddle);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setFrameShape(QFrame::NoFrame);
    // The table refuses drops itself, so drops reach the window's own drag and drop handlers.
    table->setAcceptDrops(false);
    QPalette grey = table->palette();
    grey.setColor(QPalette::Base, tableGrey());
    grey.setColor(QPalette::Window, tableGrey());
    table->setPalette(grey);
    // The viewport fills its background, so the grey also shows below the last row.
    table->viewport()->setAutoFillBackground(true);
    return table;
}

QWidget* MainWindow::makeFooterColumn() {
    // label() results are cast to LineLimitedLabel here, so label() must create that class for
    // these three calls.
    summary_ = static_cast<LineLimitedLabel*>(label(coreText(texts::SummaryStart), 13, QFont::Medium, labelColor()));
    summary_->setObjectName(QStringLiteral("summary"));
    summary_->setMaximumNumberOfLines(FooterLines);
    auto* note = static_cast<LineLimitedLabel*>(label(uiText(window_texts::Note), 11, QFont::Normal, secondaryLabelColor()));
    note->setObjectName(QStringLiteral("note"));
    note->setMaximumNumberOfLines(FooterLines);

    notice_ = static_cast<LineLimitedLabel*>(label(QString(), 12, QFont::Medium, systemRedColor()));
    notice_->setObjectName(QStringLiteral("notice"));
    notice_->setMaximumNumberOfLines(FooterLines);
    // Starts hidden. The revealer's callback shows it, and every open or help action hides it
    // again.
    notice_->hide();

    batchStrip_ = new QWidget;
    batchStrip_->setObjectName(QStringLiteral("batchStrip"));
    batchCount_ = label(QString(), 12, QFont::DemiBold, labelColor());
    batchCount_->setObjectName(QStringLiteral("batchCount"));
    batchBar_ = new QProgressBar;
    batchBar_->setObjectName(QStringLiteral("batchBar"));
    // The range of 0 to 1000 matches the thousandths set by showBatchProgress.
    batchBar_->setRange(0, 1000);
    batchBar_->setTextVisible(false);
    batchBar_->setMaximumHeight(8);
    batchBar_->setAccessibleName(uiText(window_texts::BatchProgressName));
    QPalette bar = batchBar_->palette();
    bar.setColor(QPalette::Highlight, orange());
    batchBar_->setPalette(bar);
    timeLeft_ = label(QString(), 12, QFont::Normal, secondaryLabelColor());
    timeLeft_->setObjectName(QStringLiteral("timeLeft"));
    auto* strip = new QHBoxLayout(batchStrip_);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(ButtonSpacing);
    strip->addWidget(batchCount_);
    strip->addWidget(batchBar_, 1);
    strip->addWidget(timeLeft_);
    // Hidden until the reporter signals that a batch is running.
    batchStrip_->hide();

    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("footerColumn"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(FooterSpacing);
    // Stacked top to bottom: progress strip, save-to choice, summary, notice, note.
    layout->addWidget(batchStrip_);
    layout->addWidget(saveTo_);
    layout->addWidget(summary_);
    layout->addWidget(notice_);
    layout->addWidget(note);
    return column;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A close during a batch is refused and turned into the question; once the user confirms, the
    // queued second close() gets through.
    if (delegate_->converting() && !quitConfirmed_) {
        event->ignore();
        askToQuit();
        return;
    }
    emit closing();
    event->accept();
}

void MainWindow::askToQuit() {
    // Only one question at a time: a second close raises the one already open.
    if (quitQuestion_) {
        quitQuestion_->raise();
        quitQuestion_->activateWindow();
        return;
    }
    auto* question = new QMessageBox(QMessageBox::Question, windowTitle(), uiText(window_texts::QuitQuestion),
                                     QMessageBox::NoButton, this);
    question->setObjectName(QStringLiteral("quitQuestion"));
    question->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* stopAndQuit = question->addButton(uiText(window_texts::StopAndQuit), QMessageBox::DestructiveRole);
    QPushButton* cancel = question->addButton(uiText(window_texts::Cancel), QMessageBox::RejectRole);
    // Cancel is both the default and the Escape button, so Return and Escape both keep the batch
    // running.
    question->setDefaultButton(cancel);
    question->setEscapeButton(cancel);
    quitQuestion_ = question;
    connect(question, &QMessageBox::finished, this, [this, question, stopAndQuit] {
        quitQuestion_ = nullptr;
        // Any ending other than the Stop and Quit button, including closing the box, leaves the
        // window open and the batch running.
        if (question->clickedButton() != stopAndQuit) return;
        quitConfirmed_ = true;
        // Later, once the question has gone: closing runs the stop and its wait.
        QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
    });
    // Not blocking: the batch goes on while the question is open.
    question->open();
}

void MainWindow::fitInto(const QRect& available) {
    // The room left after the frame allowance, never below 1×1. For example, an area of 1280×720
    // with an allowance of 20×40 leaves 1260×680.
    const QSize room = (available.size() - FrameAllowance).expandedTo(QSize(1, 1));
    // Both the minimum size and the current size shrink to that room, so a small screen never
    // holds a window larger than itself.
    setMinimumSize(MinimumContentSize.boundedTo(room));
    resize(size().boundedTo(room));
    QRect frame = frameGeometry();
    // The window is centred first, and then its top and left edges are pushed back inside the
    // area.
    frame.moveCenter(available.center());
    // The title bar stays on the screen whatever else does not fit.
    frame.moveTop(qMax(frame.top(), available.top()));
    frame.moveLeft(qMax(frame.left(), available.left()));
    move(frame.topLeft());
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags carrying at least one local file are accepted; any other drag is left unaccepted.
    if (hasLocalFiles(event->mimeData())) event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (hasLocalFiles(event->mimeData())) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    if (!hasLocalFiles(event->mimeData())) return;
    event->acceptProposedAction();
    // The full URL list is passed on, non-local URLs included.
    actions_.takeDropped(event->mimeData()->urls());
}

// The controller receives the window's view effects before the window is fitted to its screen and
// shown.
std::unique_ptr<MainWindow> buildWindow(std::shared_ptr<AppDelegate> delegate, WindowServices services) {
    auto window = std::make_unique<MainWindow>(delegate, services);
    delegate->setView(window->viewEffects());
    // The window is fitted only when it has a screen; otherwise it keeps the size set in the
    // constructor.
    if (QScreen* screen = window->screen()) window->fitInto(screen->availableGeometry());
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

}  // namespace tavrelin
