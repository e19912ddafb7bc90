/*
 * Makes a QLabel that, once given a line limit, breaks its plain text into lines itself with
 * QTextLayout and paints those lines; with a limit of 0 every override defers to QLabel.
 * visibleLines() is the one place where lines are broken: heightForWidth() counts its lines and
 * paintEvent() draws them. The height reported and the text painted therefore agree for the same
 * width.
 */
#include "ui/line_limited_label.h"

#include <QPainter>
#include <QTextLayout>

namespace tavrelin {

LineLimitedLabel::LineLimitedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    // Plain text, so the layout below measures exactly the characters that are shown.
    setTextFormat(Qt::PlainText);
}

void LineLimitedLabel::setMaximumNumberOfLines(int lines) {
    // Negative limits become 0. A limit turns on height-for-width, so layouts ask heightForWidth()
    // for the height.
    maximumLines_ = qMax(0, lines);
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(maximumLines_ > 0);
    setSizePolicy(policy);
    updateGeometry();
    update();
}

QStringList LineLimitedLabel::visibleLines(int width) const {
    const QString content = text();
    // Without a limit the whole text is one line.
    if (maximumLines_ == 0) return {content};
    QTextLayout layout(content, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A width of 0 or less is treated as 1 pixel, so each line still takes at least one
        // character and the loop ends.
        line.setLineWidth(qMax(1, width));
        if (lines.size() == maximumLines_ - 1) {
            // The last allowed line takes everything left, shortened at its end.
            const QString rest = content.mid(line.textStart()).simplified();
            lines.push_back(fontMetrics().elidedText(rest, Qt::ElideRight, qMax(1, width)));
            break;
        }
        // Spaces left at the wrap points are trimmed from each line.
        lines.push_back(content.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

bool LineLimitedLabel::hasHeightForWidth() const { return maximumLines_ > 0 || QLabel::hasHeightForWidth(); }

int LineLimitedLabel::heightForWidth(int width) const {
    if (maximumLines_ == 0) return QLabel::heightForWidth(width);
    // Empty text still gets one line's height; e.g. two lines at a line spacing of 17 pixels give
    // 34.
    const int lines = qMax<int>(1, static_cast<int>(visibleLines(width).size()));
    return lines * fontMetrics().lineSpacing();
}

QSize LineLimitedLabel::sizeHint() const {
    if (maximumLines_ == 0) return QLabel::sizeHint();
    // The preferred width is the whole text on one line; height-for-width then adds the lines that
    // wrapping needs.
    return {fontMetrics().horizontalAdvance(text()), fontMetrics().lineSpacing()};
}

QSize LineLimitedLabel::minimumSizeHint() const {
    if (maximumLines_ == 0) return QLabel::minimumSizeHint();
    // The label may shrink to no width at all, since its text is elided rather than clipped.
    return {0, fontMetrics().lineSpacing()};
}

void LineLimitedLabel::paintEvent(QPaintEvent* event) {
    if (maximumLines_ == 0) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    // The text colour comes from the WindowText role of the enabled or disabled group, because
    // QLabel's own painting is bypassed here.
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    const int lineHeight = fontMetrics().lineSpacing();
    int top = 0;
    for (const QString& line : visibleLines(width())) {
        painter.drawText(QRect(0, top, width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        top += lineHeight;
    }
}

}  // namespace tavrelin
