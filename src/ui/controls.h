#pragma once

#include <functional>

#include <QColor>
#include <QFont>
#include <QKeySequence>
#include <QString>

class QLabel;
class QPushButton;

namespace tavrelin {

// The system font at `size`. Sizes are in device-independent pixels, the unit
// the window's whole layout is measured in, so text keeps its proportion to
// the fixed offsets on every screen.
QFont systemFont(double size, QFont::Weight weight);

// A push button in the large size with 12-pixel semibold text; `orange` tints
// its title with the accent colour. A click runs `action`, unless disabled;
// so do Return and Enter while it has the focus, as Space does. It comes
// back enabled.
QPushButton* button(const QString& title, std::function<void()> action, bool orange);

// "Title (Ctrl+O)": a tooltip that names the key doing what the control does.
QString tooltipWithShortcut(const QString& title, const QKeySequence& key);

// A read-only text label (a LineLimitedLabel, so it can be given a line limit).
QLabel* label(const QString& text, double size, QFont::Weight weight, const QColor& color);

}  // namespace tavrelin
