/*
 * Stacks the window's rows with no margin or spacing of its own, so only the added gaps separate
 * them. Each gap's natural height is remembered and summed. On every setGeometry the squeeze is
 * worked out again. When it has changed, each gap shrinks in proportion before the box lays out.
 */
#include "ui/window_column_layout.h"

#include <QHBoxLayout>
#include <QSpacerItem>
#include <QWidget>

namespace tavrelin {

WindowColumnLayout::WindowColumnLayout(QWidget* parent) : QVBoxLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

void WindowColumnLayout::addGap(int height) {
    auto* gap = new QSpacerItem(0, height, QSizePolicy::Minimum, QSizePolicy::Fixed);
    gaps_.push_back({gap, height});
    naturalGaps_ += height;
    addItem(gap);
}

QHBoxLayout* WindowColumnLayout::inset(QWidget* row, int sideInset, Qt::Alignment alignment) {
    auto* inset = new QHBoxLayout;
    inset->setContentsMargins(sideInset, 0, sideInset, 0);
    inset->setSpacing(0);
    inset->addWidget(row, 0, alignment);
    return inset;
}

void WindowColumnLayout::addRow(QWidget* row, int sideInset, Qt::Alignment alignment) {
    addLayout(inset(row, sideInset, alignment));
}

void WindowColumnLayout::addStretchingRow(QWidget* row, int sideInset, int keptHeight) {
    // Its own size hint plays no part: the row has what the others leave.
    QSizePolicy policy = row->sizePolicy();
    policy.setVerticalPolicy(QSizePolicy::Ignored);
    row->setSizePolicy(policy);
    QHBoxLayout* item = inset(row, sideInset, {});
    stretchingRow_ = item;
    keptHeight_ = keptHeight;
    addLayout(item, 1);
}

int WindowColumnLayout::squeezeFor(const QRect& rect) const {
    int rows = 0;
    for (int at = 0; at < count(); ++at) {
        QLayoutItem* item = itemAt(at);
        // The stretching row gets whatever is left, and the gaps are already counted in
        // naturalGaps_, so neither is added here.
        if (item == stretchingRow_ || item->spacerItem()) continue;
        rows += item->hasHeightForWidth() ? item->heightForWidth(rect.width()) : item->sizeHint().height();
    }
    const int room = rect.height() - naturalGaps_ - rows;
    // For example, keptHeight 200, gaps 100, other rows 300 in a 550-high column: room is 150, so
    // the squeeze is 50. That is capped at half the gaps, 50, and never drops below 0.
    return qBound(0, keptHeight_ - room, naturalGaps_ / 2);
}

void WindowColumnLayout::setGeometry(const QRect& rect) {
    if (const int squeeze = naturalGaps_ > 0 ? squeezeFor(rect) : 0; squeeze != squeeze_) {
        squeeze_ = squeeze;
        // With a squeeze of 50 out of 100, a 40-pixel gap becomes 40 - 2000/100 = 20; rounding
        // down can leave the gaps a pixel or two above the target total.
        for (const Gap& gap : gaps_)
            gap.item->changeSize(0, gap.natural - gap.natural * squeeze / naturalGaps_, QSizePolicy::Minimum,
                                 QSizePolicy::Fixed);
        invalidate();  // the box lays out from the gaps' new heights
    }
    QVBoxLayout::setGeometry(rect);
}

}  // namespace tavrelin
