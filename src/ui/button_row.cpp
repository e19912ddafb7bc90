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
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

ButtonRow::Placement ButtonRow::placementFor(int width) const {
    Placement placement;
    int lineHeight = 0;
    for (QPushButton* button : buttons_) lineHeight = std::max(lineHeight, preferredSize(button).height());
    int x = 0;
    for (QPushButton* button : buttons_) {
        const QSize size = preferredSize(button);
        placement.buttons.emplace_back(x, (lineHeight - size.height()) / 2, size.width(), size.height());
        x += size.width() + spacing_;
    }
    const QSize trailing = preferredSize(trailing_);
    const bool fitsBeside = x + trailing.width() <= width;
    const int lineTop = fitsBeside ? 0 : lineHeight + spacing_;
    const int trailingLine = fitsBeside ? std::max(lineHeight, trailing.height()) : trailing.height();
    placement.trailing = QRect(std::max(0, width - trailing.width()), lineTop + (trailingLine - trailing.height()) / 2,
                               trailing.width(), trailing.height());
    placement.height = fitsBeside ? std::max(lineHeight, trailing.height()) : lineTop + trailing.height();
    // Buttons lower than a taller control beside them stay centred on it.
    if (fitsBeside && trailing.height() > lineHeight)
        for (QRect& rect : placement.buttons) rect.translate(0, (trailing.height() - lineHeight) / 2);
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
