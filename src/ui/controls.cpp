/*
 * Builds the window's standard controls: fonts sized in pixels from the application font, large
 * push buttons whose minimum size comes from their title's width, labels coloured through their
 * palette, and tooltips that append a shortcut in the platform's own notation. Buttons are a local
 * QPushButton subclass that also clicks on Return and Enter.
 */
#include "ui/controls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "ui/line_limited_label.h"
#include "ui/palette.h"

namespace tavrelin {
namespace {

// The large push button's height; its title gets this much room on each side.
constexpr int LargeButtonHeight = 32;
constexpr int LargeButtonPadding = 14;

// Return and Enter press the focused button, as Space does: outside a
// dialog QPushButton leaves them to its parent.
class PushButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // The keypad modifier is masked out so keypad Enter counts as plain, while Shift+Return or
        // Ctrl+Enter still go to QPushButton unchanged.
        const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            click();
            event->accept();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

}  // namespace

QString tooltipWithShortcut(const QString& title, const QKeySequence& key) {
    return QStringLiteral("%1 (%2)").arg(title, key.toString(QKeySequence::NativeText));
}

QFont systemFont(double size, QFont::Weight weight) {
    QFont font = QApplication::font();
    // The size is rounded to whole pixels, so 12.5 becomes 13.
    font.setPixelSize(qRound(size));
    font.setWeight(weight);
    return font;
}

QPushButton* button(const QString& title, std::function<void()> action, bool orange) {
    auto* result = new PushButton(title);
    result->setFont(systemFont(12, QFont::DemiBold));
    const int textWidth = result->fontMetrics().horizontalAdvance(title);
    // The width is measured after setFont, so it uses the 12-pixel semibold metrics: a title 60
    // pixels wide gives a minimum of 88 by 32.
    result->setMinimumSize(textWidth + 2 * LargeButtonPadding, LargeButtonHeight);
    result->setAutoDefault(false);
    if (orange) {
        QPalette tinted = result->palette();
        // Both the active and inactive groups are tinted so the title stays orange when the window
        // loses focus; the disabled group keeps the style's colour.
        tinted.setColor(QPalette::Active, QPalette::ButtonText, tavrelin::orange());
        tinted.setColor(QPalette::Inactive, QPalette::ButtonText, tavrelin::orange());
        result->setPalette(tinted);
    }
    // The button is the connection's context, so the connection ends when the button is destroyed.
    QObject::connect(result, &QPushButton::clicked, result, [action = std::move(action)] { action(); });
    return result;
}

QLabel* label(const QString& text, double size, QFont::Weight weight, const QColor& color) {
    auto* result = new LineLimitedLabel(text);
    result->setFont(systemFont(size, weight));
    QPalette colored = result->palette();
    colored.setColor(QPalette::WindowText, color);
    result->setPalette(colored);
    return result;
}

}  // namespace tavrelin
