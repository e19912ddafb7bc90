#include "ui/job_cell_delegate.h"

#include <QApplication>
#include <QPainter>

#include "ui/job_table_model.h"
#include "ui/palette.h"

namespace tavrelin {

QStringList JobCellDelegate::nameLines(const QString& name, const QString& secondLine, const QFont& font, int width) {
    const QFontMetrics metrics(font);
    QStringList lines{name, secondLine};
    for (QString& line : lines) {
        // A line feed inside a name or detail would break its line in two; it reads as a space.
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        line = metrics.elidedText(line, Qt::ElideMiddle, qMax(0, width));
    }
    return lines;
}

void JobCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (index.column() == JobTableModel::NameColumn) {
        paintName(painter, option, index);
        return;
    }
    // The style draws a selected cell's text in the highlighted-text colour;
    // the state word keeps its own, and the selection shows as the background.
    QStyleOptionViewItem cell = option;
    cell.state &= ~QStyle::State_HasFocus;  // whole rows are selected: no frame around one cell
    if (const QVariant brush = index.data(Qt::ForegroundRole); brush.canConvert<QBrush>())
        cell.palette.setBrush(QPalette::HighlightedText, brush.value<QBrush>());
    QStyledItemDelegate::paint(painter, cell, index);
    if (const QVariant progress = index.data(JobTableModel::ProgressRole); progress.isValid()) {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);  // the state word's own font places the bar
        paintProgress(painter, cell, progress.toDouble());
    }
}

void JobCellDelegate::paintName(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    cell.state &= ~QStyle::State_HasFocus;
    // The style paints the background and selection only; the two lines are
    // painted below from the model's roles.
    cell.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

    const QRect area = cell.rect.adjusted(HorizontalPadding, 0, -HorizontalPadding, 0);
    const QFontMetrics metrics(cell.font);
    const QStringList lines = nameLines(index.data(Qt::DisplayRole).toString(),
                                        index.data(JobTableModel::SecondLineRole).toString(), cell.font, area.width());
    const int lineHeight = metrics.lineSpacing();
    const int blockHeight = lineHeight * static_cast<int>(lines.size());
    int top = area.top() + (area.height() - blockHeight) / 2;

    painter->save();
    painter->setFont(cell.font);
    painter->setPen(cell.palette.color(QPalette::Text));
    if (const QVariant brush = index.data(Qt::ForegroundRole); brush.canConvert<QBrush>())
        painter->setPen(brush.value<QBrush>().color());
    painter->setClipRect(cell.rect);
    for (const QString& line : lines) {
        painter->drawText(QRect(area.left(), top, area.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        top += lineHeight;
    }
    painter->restore();
}

void JobCellDelegate::paintProgress(QPainter* painter, const QStyleOptionViewItem& option, double progress) const {
    const QFontMetrics metrics(option.font);
    const QRect area = option.rect.adjusted(HorizontalPadding, 0, -HorizontalPadding, 0);
    const int width = qMin(ProgressBarWidth, area.width());
    // Just under the vertically centred state word.
    const int top = area.center().y() + metrics.height() / 2 + 4;
    const QRectF track(area.right() + 1 - width, top, width, ProgressBarHeight);
    QRectF done = track;
    done.setWidth(track.width() * qBound(0.0, progress, 1.0));

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    QColor trackColor = orange();
    trackColor.setAlphaF(0.25f);
    painter->setBrush(trackColor);
    painter->drawRoundedRect(track, 1.5, 1.5);
    painter->setBrush(orange());
    if (done.width() > 0) painter->drawRoundedRect(done, 1.5, 1.5);
    painter->restore();
}

}  // namespace tavrelin
