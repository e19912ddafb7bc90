#pragma once

#include <vector>

#include <QVBoxLayout>

class QHBoxLayout;
class QSpacerItem;

namespace tavrelin {

// The window's column: rows top to bottom, each inset from the side edges,
// with gaps of fixed height between them, and one row (the job table) that
// takes whatever height the others leave. On a screen too small for the
// gaps to leave that row the height it keeps, the gaps give up to half of
// themselves first, each in proportion to its size.
class WindowColumnLayout final : public QVBoxLayout {
public:
    explicit WindowColumnLayout(QWidget* parent);

    void addGap(int height);
    // A row at its own height; `alignment` Qt::AlignLeft keeps it at its
    // preferred width instead of the column's.
    void addRow(QWidget* row, int sideInset, Qt::Alignment alignment = {});
    // The row that takes the height left, and the height it keeps before
    // the gaps give.
    void addStretchingRow(QWidget* row, int sideInset, int keptHeight);

    void setGeometry(const QRect& rect) override;

private:
    struct Gap {
        QSpacerItem* item;
        int natural;
    };
    QHBoxLayout* inset(QWidget* row, int sideInset, Qt::Alignment alignment);
    // How many pixels the gaps give in a column `rect` high and wide.
    int squeezeFor(const QRect& rect) const;

    std::vector<Gap> gaps_;
    int naturalGaps_ = 0;
    QLayoutItem* stretchingRow_ = nullptr;
    int keptHeight_ = 0;
    int squeeze_ = 0;
};

}  // namespace tavrelin
