#include "ui/main_window.h"

#include <functional>

#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

#include "core/app_delegate.h"
#include "core/video_job.h"
#include "core/texts.h"
#include "ui/batch_reporter.h"
#include "ui/button_row.h"
#include "ui/controls.h"
#include "ui/job_cell_delegate.h"
#include "ui/job_table_model.h"
#include "ui/line_limited_label.h"
#include "ui/palette.h"
#include "ui/pcm_as_flac_box.h"
#include "ui/window_column_layout.h"
#include "ui/window_shortcuts.h"
#include "ui/window_texts.h"
#include "ui/window_view_effects.h"

namespace tavrelin {
namespace {

constexpr int IconSize = 62;
constexpr int ContentInset = 28;    // header, buttons and footer from the side edges
constexpr int TableInset = 22;      // the table from the side edges
constexpr int HeaderTop = 25;
constexpr int HeaderToButtons = 22;
constexpr int ButtonsToTable = 18;
constexpr int TableToFooter = 16;
constexpr int FooterBottom = 20;
constexpr int TitleSpacing = 5;
constexpr int HeaderSpacing = 18;
constexpr int ButtonSpacing = 10;
constexpr int FooterSpacing = 5;
constexpr int FooterLines = 2;

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

bool hasLocalFiles(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) return false;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) return true;
    return false;
}

}  // namespace

QIcon applicationIcon() { return QIcon(QStringLiteral(":/tavrelin/io.github.tavrelin.Tavrelin.png")); }

MainWindow::MainWindow(std::shared_ptr<AppDelegate> delegate, WindowServices services)
    : delegate_(delegate), actions_(delegate, services.chooser, services.revealer) {
    setWindowTitle(text(window_texts::WindowTitle));
    setWindowIcon(applicationIcon());
    setPalette(windowPalette());
    setAutoFillBackground(true);
    setAcceptDrops(true);

    headerRow_ = makeHeaderRow();
    buttonRow_ = makeButtonRow();
    table_ = makeTable();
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

    auto* reporter = new BatchReporter(delegate_, this, services.notifier, services.launcher,
                                       [this] { actions_.openOutput(); }, this);
    viewEffects_ = std::make_shared<WindowViewEffects>(WindowViewEffects::Widgets{
        summary_, convertButton_, openButton_, clearButton_, pcmAsFlacBox_, model_, reporter});
    addShortcuts();
    setTabOrderAndNames();
    setMinimumSize(MinimumContentSize);
    resize(ContentSize);
    column->activate();  // placed before the window is first shown
}

void MainWindow::addShortcuts() {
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
        onKey(key, table_, Qt::WidgetWithChildrenShortcut, [this] { removeSelectedJobs(); });

    chooseFilesButton_->setToolTip(tooltipWithShortcut(chooseFilesButton_->text(), window_shortcuts::chooseFiles()));
    chooseFolderButton_->setToolTip(tooltipWithShortcut(chooseFolderButton_->text(), window_shortcuts::chooseFolder()));
    convertButton_->setToolTip(tooltipWithShortcut(convertButton_->text(), window_shortcuts::convertAll()));

    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table_, &QWidget::customContextMenuRequested, this, &MainWindow::showJobMenu);

    // Every job that ends reloads the table; the jobs the user selected stay
    // selected across it, wherever they have moved.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (restoringSelection_) return;
        selectedJobs_.clear();
        const auto list = delegate_->jobs();
        if (!list) return;
        for (const QModelIndex& row : table_->selectionModel()->selectedRows())
            if (static_cast<std::size_t>(row.row()) < list->size())
                selectedJobs_.insert((*list)[static_cast<std::size_t>(row.row())]);
    });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        if (selectedJobs_.empty()) return;
        const auto list = delegate_->jobs();
        QItemSelection kept;
        for (std::size_t row = 0; list && row < list->size(); ++row)
            if (selectedJobs_.contains((*list)[row])) {
                const int at = static_cast<int>(row);
                kept.select(model_->index(at, 0), model_->index(at, JobTableModel::ColumnCount - 1));
            }
        restoringSelection_ = true;
        table_->selectionModel()->select(kept, QItemSelectionModel::ClearAndSelect);
        restoringSelection_ = false;
        if (kept.isEmpty()) selectedJobs_.clear();
    });
}

// Tab goes through the controls as they stand, left to right, then into the table.
void MainWindow::setTabOrderAndNames() {
    const QList<QWidget*> order{chooseFilesButton_, chooseFolderButton_, convertButton_, openButton_,
                                clearButton_,       pcmAsFlacBox_,       table_};
    for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
    table_->setAccessibleName(text(window_texts::JobTableName));
}

void MainWindow::removeSelectedJobs() {
    std::vector<std::size_t> rows;
    for (const QModelIndex& row : table_->selectionModel()->selectedRows())
        rows.push_back(static_cast<std::size_t>(row.row()));
    if (!rows.empty()) delegate_->removeJobs(std::move(rows));
}

void MainWindow::showJobMenu(const QPoint& position) {
    const QModelIndex at = table_->indexAt(position);
    if (!at.isValid()) return;
    const auto list = delegate_->jobs();
    if (!list || static_cast<std::size_t>(at.row()) >= list->size()) return;
    const std::shared_ptr<VideoJob> job = (*list)[static_cast<std::size_t>(at.row())];

    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("jobMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* remove = menu->addAction(text(window_texts::RemoveFromList), this, [this] { removeSelectedJobs(); });
    remove->setShortcut(window_shortcuts::removeJobs().first());
    bool removable = false;
    for (const QModelIndex& row : table_->selectionModel()->selectedRows())
        removable |= row.data(JobTableModel::StateRole).toString() != QLatin1String(texts::StateConverting);
    remove->setEnabled(removable);
    menu->addAction(text(window_texts::ShowInFileManager), this, [this, job] { actions_.revealSource(*job); });
    QAction* open = menu->addAction(text(window_texts::OpenOutput), this, [this, job] { actions_.openOutputOf(*job); });
    open->setEnabled(job->hasState(texts::StateComplete));
    menu->popup(table_->viewport()->mapToGlobal(position));
}

MainWindow::~MainWindow() = default;

QLabel* MainWindow::summary() const { return summary_; }

QWidget* MainWindow::makeHeaderRow() {
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("iconView"));
    icon->setFixedSize(IconSize, IconSize);
    icon->setAlignment(Qt::AlignCenter);
    const qreal ratio = devicePixelRatioF();
    QPixmap image = applicationIcon().pixmap(QSize(IconSize, IconSize), ratio);
    icon->setPixmap(image.scaled(QSize(IconSize, IconSize) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));

    auto* overline = label(text(window_texts::Overline), 10, QFont::Bold, orange());
    overline->setObjectName(QStringLiteral("overline"));
    auto* title = label(text(window_texts::WindowTitle), 30, QFont::DemiBold, orange());
    title->setObjectName(QStringLiteral("title"));
    auto* tagline = label(text(window_texts::Tagline), 13, QFont::Normal, secondaryLabelColor());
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
    auto* chooseFiles = button(text(window_texts::ChooseFiles), [this] { actions_.chooseFiles(this); }, true);
    auto* chooseFolder = button(text(window_texts::ChooseFolder), [this] { actions_.chooseFolder(this); }, false);
    // One button, two roles: "Convert all", and "Stop" while a batch runs.
    convertButton_ = button(text(window_texts::ConvertAll), [this] {
        if (delegate_->converting())
            delegate_->stopConverting();
        else
            delegate_->convertAll();
    }, true);
    convertButton_->setEnabled(false);
    // Its size stays when its title changes.
    int convertWidth = convertButton_->sizeHint().width();
    convertButton_->setText(text(window_texts::Stop));
    convertWidth = qMax(convertWidth, convertButton_->sizeHint().width());
    convertButton_->setText(text(window_texts::ConvertAll));
    convertButton_->setMinimumWidth(qMax(convertButton_->minimumWidth(), convertWidth));
    openButton_ = button(text(window_texts::OpenOutput), [this] { actions_.openOutput(); }, false);
    openButton_->setEnabled(false);
    auto* clear = button(text(window_texts::Clear), [this] { delegate_->clear(); }, false);
    chooseFilesButton_ = chooseFiles;
    chooseFolderButton_ = chooseFolder;
    clearButton_ = clear;

    pcmAsFlacBox_ = makePcmAsFlacBox(delegate_);
    auto* row = new ButtonRow({chooseFiles, chooseFolder, convertButton_, openButton_, clear}, pcmAsFlacBox_,
                              ButtonSpacing);
    row->setObjectName(QStringLiteral("buttonRow"));
    return row;
}

QTableView* MainWindow::makeTable() {
    model_ = new JobTableModel(delegate_, this);
    auto* table = new QTableView;
    table->setObjectName(QStringLiteral("jobTable"));
    table->setModel(model_);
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
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setShowGrid(false);
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideMiddle);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setFrameShape(QFrame::NoFrame);
    table->setAcceptDrops(false);
    QPalette grey = table->palette();
    grey.setColor(QPalette::Base, tableGrey());
    grey.setColor(QPalette::Window, tableGrey());
    table->setPalette(grey);
    table->viewport()->setAutoFillBackground(true);
    return table;
}

QWidget* MainWindow::makeFooterColumn() {
    summary_ = static_cast<LineLimitedLabel*>(label(text(texts::SummaryStart), 13, QFont::Medium, labelColor()));
    summary_->setObjectName(QStringLiteral("summary"));
    summary_->setMaximumNumberOfLines(FooterLines);
    auto* note = static_cast<LineLimitedLabel*>(label(text(window_texts::Note), 11, QFont::Normal, secondaryLabelColor()));
    note->setObjectName(QStringLiteral("note"));
    note->setMaximumNumberOfLines(FooterLines);

    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("footerColumn"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(FooterSpacing);
    layout->addWidget(summary_);
    layout->addWidget(note);
    return column;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (delegate_->converting() && !quitConfirmed_) {
        event->ignore();
        askToQuit();
        return;
    }
    emit closing();
    event->accept();
}

void MainWindow::askToQuit() {
    if (quitQuestion_) {
        quitQuestion_->raise();
        quitQuestion_->activateWindow();
        return;
    }
    auto* question = new QMessageBox(QMessageBox::Question, windowTitle(), text(window_texts::QuitQuestion),
                                     QMessageBox::NoButton, this);
    question->setObjectName(QStringLiteral("quitQuestion"));
    question->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* stopAndQuit = question->addButton(text(window_texts::StopAndQuit), QMessageBox::DestructiveRole);
    QPushButton* cancel = question->addButton(text(window_texts::Cancel), QMessageBox::RejectRole);
    question->setDefaultButton(cancel);
    question->setEscapeButton(cancel);
    quitQuestion_ = question;
    connect(question, &QMessageBox::finished, this, [this, question, stopAndQuit] {
        quitQuestion_ = nullptr;
        if (question->clickedButton() != stopAndQuit) return;
        quitConfirmed_ = true;
        // Later, once the question has gone: closing runs the stop and its wait.
        QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
    });
    // Not blocking: the batch goes on while the question is open.
    question->open();
}

void MainWindow::fitInto(const QRect& available) {
    const QSize room = (available.size() - FrameAllowance).expandedTo(QSize(1, 1));
    setMinimumSize(MinimumContentSize.boundedTo(room));
    resize(size().boundedTo(room));
    QRect frame = frameGeometry();
    frame.moveCenter(available.center());
    // The title bar stays on the screen whatever else does not fit.
    frame.moveTop(qMax(frame.top(), available.top()));
    frame.moveLeft(qMax(frame.left(), available.left()));
    move(frame.topLeft());
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (hasLocalFiles(event->mimeData())) event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (hasLocalFiles(event->mimeData())) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    if (!hasLocalFiles(event->mimeData())) return;
    event->acceptProposedAction();
    actions_.takeDropped(event->mimeData()->urls());
}

std::unique_ptr<MainWindow> buildWindow(std::shared_ptr<AppDelegate> delegate, WindowServices services) {
    auto window = std::make_unique<MainWindow>(delegate, services);
    delegate->setView(window->viewEffects());
    if (QScreen* screen = window->screen()) window->fitInto(screen->availableGeometry());
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

}  // namespace tavrelin
