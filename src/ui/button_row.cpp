#include "ui/button_row.h"

#include <algorithm>

#include <QEvent>
#include <QPushButton>

namespace tavrelin {
namespace {

QSize preferredSize(const QWidget* widget) { return widget->sizeHint().expandedTo(widget->minimumSize()); }

}  // namespace

ButtonRow::ButtonRow(const std::vector<QPushButton*>& buttons, QWidget* trailing, int spacing)
    : buttons_(buttons), trailing_(trailing), spacing_(spacing) {
    for (QPushButton* button : buttons_) button->setParent(this);
    trailing_->setParent(this);
    // Its height is heightForWidth's, which may be several lines: a fixed
    // vertical policy would cap it at the one line of sizeHint.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

ButtonRow::Placement ButtonRow::placementFor(int width) const {
    Placement placement;
    // The controls go in lines: a button that would pass the right edge
    // starts a new line, and the trailing control ends the last line,
    // right-aligned, or has a line of its own. Each line's controls are
    // centred on it.
    std::vector<int> lineOf;
    std::vector<int> lineHeights{0};
    int x = 0;
    const auto place = [&](const QSize& size, bool trailing) {
        if (x > 0 && x + size.width() > width) {
            lineHeights.push_back(0);
            x = 0;
        }
        lineOf.push_back(static_cast<int>(lineHeights.size()) - 1);
        lineHeights.back() = std::max(lineHeights.back(), size.height());
        const QRect rect(trailing ? std::max(0, width - size.width()) : x, 0, size.width(), size.height());
        x += size.width() + spacing_;
        return rect;
    };
    for (QPushButton* button : buttons_) placement.buttons.push_back(place(preferredSize(button), false));
    placement.trailing = place(preferredSize(trailing_), true);

    std::vector<int> lineTops{0};
    for (std::size_t line = 1; line < lineHeights.size(); ++line)
        lineTops.push_back(lineTops.back() + lineHeights[line - 1] + spacing_);
    const auto centre = [&](QRect& rect, int line) {
        rect.moveTop(lineTops[line] + (lineHeights[line] - rect.height()) / 2);
    };
    for (std::size_t i = 0; i < placement.buttons.size(); ++i) centre(placement.buttons[i], lineOf[i]);
    centre(placement.trailing, lineOf.back());
    placement.height = lineTops.back() + lineHeights.back();
    return placement;
}

QSize ButtonRow::sizeHint() const {
    int width = 0;
    for (QPushButton* button : buttons_) width += preferredSize(button).width() + spacing_;
    width += preferredSize(trailing_).width();
    return {width, placementFor(width).height};
}

int ButtonRow::heightForWidth(int width) const { return placementFor(width).height; }

void ButtonRow::place() {
    const Placement placement = placementFor(width());
    for (std::size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setGeometry(placement.buttons[i]);
    trailing_->setGeometry(placement.trailing);
}

bool ButtonRow::event(QEvent* event) {
    // A child's preferred size changed (a button's new title): the row places
    // its children again and tells the window its own size may have changed.
    if (event->type() == QEvent::LayoutRequest) {
        place();
        updateGeometry();
    }
    return QWidget::event(event);
}

void ButtonRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

}  // namespace tavrelin
