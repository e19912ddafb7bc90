#include "ui/controls.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include "ui/line_limited_label.h"
#include "ui/palette.h"

namespace tavrelin {
namespace {

// The large push button's height; its title gets this much room on each side.
constexpr int LargeButtonHeight = 32;
constexpr int LargeButtonPadding = 14;

}  // namespace

QFont systemFont(double size, QFont::Weight weight) {
    QFont font = QApplication::font();
    font.setPixelSize(qRound(size));
    font.setWeight(weight);
    return font;
}

QPushButton* button(const QString& title, std::function<void()> action, bool orange) {
    auto* result = new QPushButton(title);
    result->setFont(systemFont(12, QFont::DemiBold));
    const int textWidth = result->fontMetrics().horizontalAdvance(title);
    result->setMinimumSize(textWidth + 2 * LargeButtonPadding, LargeButtonHeight);
    result->setAutoDefault(false);
    if (orange) {
        QPalette tinted = result->palette();
        tinted.setColor(QPalette::Active, QPalette::ButtonText, tavrelin::orange());
        tinted.setColor(QPalette::Inactive, QPalette::ButtonText, tavrelin::orange());
        result->setPalette(tinted);
    }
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
