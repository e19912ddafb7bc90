/*
 * Serves the job table from the controller's job list and reads each job from that list again on
 * every request. reload() resets the model, takes a new row count and finds the row whose export
 * is running. While such a row exists, a timer fires every ProgressIntervalMs and emits
 * dataChanged for that row's status cell with ProgressRole only, so the progress bar repaints
 * without a reset. data() turns a job into texts, fonts, colours, alignment and the custom roles,
 * and reads progress from the controller's current export session.
 */
#include "ui/job_table_model.h"

#include <QBrush>
#include <QFont>

#include "core/app_delegate.h"
#include "core/texts.h"
#include "ui/controls.h"
#include "ui/palette.h"
#include "ui/qt_paths.h"
#include "ui/translation.h"
#include "ui/window_texts.h"

namespace tavrelin {
namespace {

// An absent source becomes an empty FileURL, so the helpers below never dereference a null source.
FileURL sourceOf(const VideoJob& job) { return job.source() ? *job.source() : FileURL(); }

// A file name is bytes of the file system, shown as Qt shows paths.
QString fileName(const VideoJob& job) { return qtPath(sourceOf(job).lastPathComponent()); }

// A non-empty detail wins; an absent or empty detail falls back to the source's parent folder.
QString secondLine(const VideoJob& job) {
    // The detail is the program's own text; the folder is a path.
    if (const auto detail = job.detail(); detail && !detail->empty()) return coreText(*detail);
    return qtPath(sourceOf(job).URLByDeletingLastPathComponent().path());
}

}  // namespace

// Only the row count is read here: convertingRow_ stays -1 and the timer stays stopped until the
// first reload().
JobTableModel::JobTableModel(std::shared_ptr<AppDelegate> delegate, QObject* parent)
    : QAbstractTableModel(parent), delegate_(std::move(delegate)) {
    progressTimer_.setInterval(ProgressIntervalMs);
    // The timer is a member, so it stops and disconnects when the model is destroyed.
    connect(&progressTimer_, &QTimer::timeout, this, &JobTableModel::pollProgress);
    if (auto list = delegate_->jobs()) rowCount_ = static_cast<int>(list->size());
}

void JobTableModel::reload() {
    beginResetModel();
    auto list = delegate_->jobs();
    rowCount_ = list ? static_cast<int>(list->size()) : 0;
    // Found between the reset's begin and end, so convertingRow() is already current when
    // modelReset listeners, such as the window's follow-the-running-row slot, react.
    findConvertingRow();
    endResetModel();
    // Polling runs only while some row converts, so a batch that ends or stops also stops the
    // timer at the next reload.
    if (convertingRow_ >= 0)
        progressTimer_.start();
    else
        progressTimer_.stop();
}

// Searches in a circle from the last converting row. For example, with 5 rows and the last one at
// 3, it tests rows 3, 4, 0, 1 and 2. A stale row past a list that shrank restarts the search at 0.
// With zero rows the loop never runs, so no modulo by zero happens and the result is -1.
void JobTableModel::findConvertingRow() {
    const int start = convertingRow_ >= 0 && convertingRow_ < rowCount_ ? convertingRow_ : 0;
    convertingRow_ = -1;
    for (int step = 0; step < rowCount_; ++step) {
        const int row = (start + step) % rowCount_;
        // Rows that are only finishing have no progress to poll.
        if (auto job = jobAt(row); job && job->state() == JobState::Converting && !job->finishing()) {
            convertingRow_ = row;
            return;
        }
    }
}

// Only ProgressRole is named, so the view repaints just that one status cell.
void JobTableModel::pollProgress() {
    if (convertingRow_ < 0) return;
    const QModelIndex cell = index(convertingRow_, StatusColumn);
    emit dataChanged(cell, cell, {ProgressRole});
}

// Reads the controller's list on every call and returns null when there is no list or the row is
// outside it. Rows counted at the last reload that are gone from the live list therefore show
// empty.
std::shared_ptr<VideoJob> JobTableModel::jobAt(int row) const {
    auto list = delegate_->jobs();
    if (!list || row < 0 || static_cast<std::size_t>(row) >= list->size()) return nullptr;
    return (*list)[static_cast<std::size_t>(row)];
}

// The model is flat: a valid parent has no children.
int JobTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rowCount_; }

int JobTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

// The header is not drawn, but assistive technology reads the columns' names.
QVariant JobTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Answers only horizontal sections, and only for display or accessible text; every other
    // request is empty.
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) return {};
    if (section == NameColumn) return uiText(window_texts::NameHeader);
    if (section == StatusColumn) return uiText(window_texts::StatusHeader);
    return {};
}

QVariant JobTableModel::data(const QModelIndex& index, int role) const {
    // Rejects invalid indexes and any index with a parent.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const auto job = jobAt(index.row());
    if (!job) return {};
    const JobState state = job->state();
    // The state word as the user reads it.
    const QString stateShown = state != JobState::None ? coreText(stateWord(state)) : QString();
    const bool nameCell = index.column() == NameColumn;

    switch (role) {
    case Qt::DisplayRole:
        return nameCell ? fileName(*job) : stateShown;
    case SecondLineRole:
        return nameCell ? QVariant(secondLine(*job)) : QVariant();
    case Qt::ToolTipRole:
        // Both lines of the name cell, whole.
        return nameCell ? fileName(*job) + QLatin1Char('\n') + secondLine(*job) : stateShown;
    case Qt::FontRole:
        return nameCell ? systemFont(12, QFont::Medium) : systemFont(10, QFont::Bold);
    case Qt::ForegroundRole:
        // Failed jobs show their name in red. The status word is green only when complete and
        // orange in every other state, None included.
        if (nameCell) return QBrush(state == JobState::NotConverted ? systemRedColor() : labelColor());
        return QBrush(state == JobState::Complete ? systemGreenColor() : orange());
    case Qt::TextAlignmentRole:
        // Item views read the alignment as an int.
        return static_cast<int>(nameCell ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
    case StateRole:
        return QVariant::fromValue(state);
    case Qt::AccessibleDescriptionRole: {
        // What a sighted user reads of the row: its state, name and detail,
        // and how far a conversion has come.
        QString description =
            stateShown + QStringLiteral(", ") + fileName(*job) + QStringLiteral(", ") + secondLine(*job);
        // A percentage is added only while converting and only when a session exists. The value is
        // clamped and rounded, e.g. 0.374 adds ", 37%".
        if (state == JobState::Converting)
            if (const auto session = delegate_->currentExport())
                description += QStringLiteral(", %1%").arg(qRound(qBound(0.0, session->progress(), 1.0) * 100));
        return description;
    }
    case ProgressRole: {
        // Name cells and rows that are not converting give an invalid value, as the Role comment
        // specifies.
        if (nameCell || state != JobState::Converting) return {};
        // A finishing job shows a full bar without asking the session.
        if (job->finishing()) return 1.0;
        const auto session = delegate_->currentExport();
        // Without a session the value is invalid rather than 0.
        if (!session) return {};
        return qBound(0.0, session->progress(), 1.0);
    }
    default:
        return {};
    }
}

}  // namespace tavrelin
