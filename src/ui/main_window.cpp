#include "ui/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

#include "core/app_delegate.h"
#include "core/texts.h"
#include "ui/batch_reporter.h"
#include "ui/button_row.h"
#include "ui/controls.h"
#include "ui/job_cell_delegate.h"
#include "ui/job_table_model.h"
#include "ui/line_limited_label.h"
#include "ui/palette.h"
#include "ui/pcm_as_flac_box.h"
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
    for (QWidget* view : {headerRow_, buttonRow_, static_cast<QWidget*>(table_), footerColumn_}) view->setParent(this);

    auto* reporter = new BatchReporter(delegate_, this, services.notifier, services.launcher,
                                       [this] { actions_.openOutput(); }, this);
    viewEffects_ =
        std::make_shared<WindowViewEffects>(summary_, convertButton_, openButton_, pcmAsFlacBox_, model_, reporter);
    setMinimumSize(MinimumContentSize);
    resize(ContentSize);
    layoutContent();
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
    convertButton_ = button(text(window_texts::ConvertAll), [this] { delegate_->convertAll(); }, true);
    convertButton_->setEnabled(false);
    openButton_ = button(text(window_texts::OpenOutput), [this] { actions_.openOutput(); }, false);
    openButton_->setEnabled(false);
    auto* clear = button(text(window_texts::Clear), [this] { delegate_->clear(); }, false);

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

void MainWindow::layoutContent() {
    const int contentWidth = width();
    const int contentHeight = height();

    const QSize header = headerRow_->sizeHint();
    headerRow_->setGeometry(ContentInset, HeaderTop, qMin(header.width(), contentWidth - 2 * ContentInset),
                            header.height());

    // The row spans the content's width: the check box sits at its right end.
    const int rowWidth = contentWidth - 2 * ContentInset;
    buttonRow_->setGeometry(ContentInset, headerRow_->geometry().bottom() + 1 + HeaderToButtons, rowWidth,
                            buttonRow_->heightForWidth(rowWidth));

    const int footerWidth = contentWidth - 2 * ContentInset;
    const int footerHeight = footerColumn_->heightForWidth(footerWidth);
    footerColumn_->setGeometry(ContentInset, contentHeight - FooterBottom - footerHeight, footerWidth, footerHeight);

    const int tableTop = buttonRow_->geometry().bottom() + 1 + ButtonsToTable;
    const int tableBottom = footerColumn_->geometry().top() - TableToFooter;
    table_->setGeometry(TableInset, tableTop, contentWidth - 2 * TableInset, qMax(0, tableBottom - tableTop));
}

bool MainWindow::event(QEvent* event) {
    // A child's size changed (a new summary that needs another line).
    if (event->type() == QEvent::LayoutRequest) layoutContent();
    return QWidget::event(event);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutContent();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    emit closing();
    event->accept();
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
    if (QScreen* screen = window->screen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

}  // namespace tavrelin
