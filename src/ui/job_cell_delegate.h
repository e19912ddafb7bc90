#pragma once

#include <QStringList>
#include <QStyledItemDelegate>

namespace tavrelin {

// Paints the job table's cells. The name cell shows two lines, the file name
// (Qt::DisplayRole) and the detail or folder (JobTableModel::SecondLineRole),
// each on one line and shortened in its middle when too long; the
// status cell is the standard text cell, with a thin progress bar under the
// state word while the row's export runs. Everything a cell shows comes from
// the model at paint time, so nothing of a previous row can linger.
class JobCellDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The two lines of a name cell as painted into `width` pixels.
    static QStringList nameLines(const QString& name, const QString& secondLine, const QFont& font, int width);

    // Room left and right of a cell's text.
    static constexpr int HorizontalPadding = 6;
    static constexpr int ProgressBarHeight = 3;
    static constexpr int ProgressBarWidth = 96;

private:
    void paintName(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintProgress(QPainter* painter, const QStyleOptionViewItem& option, double progress) const;
};

}  // namespace tavrelin
