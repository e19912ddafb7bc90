/*
 * Fixed colours, a dark palette built from them, and a Fusion-based proxy style that redraws
 * button and check box edges. windowPalette reads the colour functions above it, and
 * applyWindowLook installs that palette for the application and for tooltips, then the style.
 * Every widget made after that call takes this look without setting it itself.
 */
#include "ui/palette.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolTip>

namespace tavrelin {

QColor orange() { return QColor::fromRgbF(247.0f / 255, 139.0f / 255, 20.0f / 255, 1); }
QColor windowGrey() { return QColor::fromRgbF(0.075f, 0.075f, 0.075f, 1); }
QColor tableGrey() { return QColor::fromRgbF(0.055f, 0.055f, 0.055f, 1); }

// White at partial opacity, so the same text colour blends over either grey behind it.
QColor labelColor() { return QColor::fromRgbF(1, 1, 1, 0.85f); }
QColor secondaryLabelColor() { return QColor::fromRgbF(1, 1, 1, 0.55f); }
QColor systemRedColor() { return QColor(255, 69, 58); }
QColor systemGreenColor() { return QColor(48, 209, 88); }
QColor controlEdgeColor() { return QColor(128, 128, 128); }

QPalette windowPalette() {
    QPalette palette;
    const QColor buttonFace = QColor::fromRgbF(0.2f, 0.2f, 0.2f, 1);
    const QColor disabledText = QColor::fromRgbF(1, 1, 1, 0.3f);
    // All three groups get the same colours, so a window that loses focus keeps its look; only the
    // text roles differ, in Disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        palette.setColor(group, QPalette::Window, windowGrey());
        palette.setColor(group, QPalette::Base, tableGrey());
        palette.setColor(group, QPalette::AlternateBase, tableGrey());
        // Disabled text is white at 0.3 opacity, dimmer than the 0.55 of secondary labels.
        palette.setColor(group, QPalette::WindowText, disabled ? disabledText : labelColor());
        palette.setColor(group, QPalette::Text, disabled ? disabledText : labelColor());
        palette.setColor(group, QPalette::ButtonText, disabled ? disabledText : labelColor());
        palette.setColor(group, QPalette::PlaceholderText, secondaryLabelColor());
        palette.setColor(group, QPalette::Button, buttonFace);
        // The bevel shades come from the 0.2 face: lighter(150) gives about 0.3, lighter(125)
        // 0.25, darker(130) about 0.154 and darker(160) 0.125.
        palette.setColor(group, QPalette::Light, buttonFace.lighter(150));
        palette.setColor(group, QPalette::Midlight, buttonFace.lighter(125));
        palette.setColor(group, QPalette::Mid, buttonFace.darker(130));
        palette.setColor(group, QPalette::Dark, buttonFace.darker(160));
        palette.setColor(group, QPalette::Shadow, Qt::black);
        // A translucent white, so a selected row lightens the table grey rather than covering it.
        palette.setColor(group, QPalette::Highlight, QColor::fromRgbF(1, 1, 1, 0.12f));
        palette.setColor(group, QPalette::HighlightedText, labelColor());
        palette.setColor(group, QPalette::ToolTipBase, buttonFace);
        palette.setColor(group, QPalette::ToolTipText, labelColor());
        // Links (the About box's source address) in the accent colour: the
        // default dark blue is all but invisible on the window's grey.
        palette.setColor(group, QPalette::Link, orange());
        palette.setColor(group, QPalette::LinkVisited, orange());
    }
    return palette;
}

}  // namespace tavrelin

namespace tavrelin {
namespace {

// Fusion draws edges a little darker than the window: on a dark window
// they vanish (an unchecked box stood at 1.04 : 1). This draws them again,
// grey where the control is idle and in the accent colour where it has the
// keyboard's focus.
class WindowStyle final : public QProxyStyle {
public:
    // QProxyStyle takes ownership of the Fusion style it wraps.
    WindowStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        // Fusion draws first and the edge goes on top; every other primitive is left as Fusion
        // drew it.
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (element != PE_PanelButtonCommand && element != PE_IndicatorCheckBox) return;
        // The accent ring shows only when focus arrived by keyboard, not after a mouse click.
        const bool focused = (option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange);
        // The painter is shared with the rest of the control's drawing, so pen, brush and hints
        // are restored afterwards.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setBrush(Qt::NoBrush);
        const qreal width = focused ? 2 : 1;
        painter->setPen(QPen(focused ? orange() : controlEdgeColor(), width));
        // Inset by half the pen width so the stroke stays inside the control's rect: a 2-pixel pen
        // shrinks the rect by 1 on each side.
        const QRectF edge = QRectF(option->rect).adjusted(width / 2, width / 2, -width / 2, -width / 2);
        painter->drawRoundedRect(edge, 2, 2);
        painter->restore();
    }
};

}  // namespace

void applyWindowLook() {
    QApplication::setPalette(windowPalette());
    // Tooltips keep a palette of their own, so it is set separately.
    QToolTip::setPalette(windowPalette());
    // A second call leaves an installed WindowStyle in place; QApplication owns the new style.
    if (!dynamic_cast<WindowStyle*>(QApplication::style())) QApplication::setStyle(new WindowStyle);
}

}  // namespace tavrelin
