#include "ui/palette.h"

namespace tavrelin {

QColor orange() { return QColor::fromRgbF(247.0f / 255, 139.0f / 255, 20.0f / 255, 1); }
QColor windowGrey() { return QColor::fromRgbF(0.075f, 0.075f, 0.075f, 1); }
QColor tableGrey() { return QColor::fromRgbF(0.055f, 0.055f, 0.055f, 1); }

QColor labelColor() { return QColor::fromRgbF(1, 1, 1, 0.85f); }
QColor secondaryLabelColor() { return QColor::fromRgbF(1, 1, 1, 0.55f); }
QColor systemRedColor() { return QColor(255, 69, 58); }
QColor systemGreenColor() { return QColor(48, 209, 88); }

QPalette windowPalette() {
    QPalette palette;
    const QColor buttonFace = QColor::fromRgbF(0.2f, 0.2f, 0.2f, 1);
    const QColor disabledText = QColor::fromRgbF(1, 1, 1, 0.3f);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        palette.setColor(group, QPalette::Window, windowGrey());
        palette.setColor(group, QPalette::Base, tableGrey());
        palette.setColor(group, QPalette::AlternateBase, tableGrey());
        palette.setColor(group, QPalette::WindowText, disabled ? disabledText : labelColor());
        palette.setColor(group, QPalette::Text, disabled ? disabledText : labelColor());
        palette.setColor(group, QPalette::ButtonText, disabled ? disabledText : labelColor());
        palette.setColor(group, QPalette::PlaceholderText, secondaryLabelColor());
        palette.setColor(group, QPalette::Button, buttonFace);
        palette.setColor(group, QPalette::Light, buttonFace.lighter(150));
        palette.setColor(group, QPalette::Midlight, buttonFace.lighter(125));
        palette.setColor(group, QPalette::Mid, buttonFace.darker(130));
        palette.setColor(group, QPalette::Dark, buttonFace.darker(160));
        palette.setColor(group, QPalette::Shadow, Qt::black);
        palette.setColor(group, QPalette::Highlight, QColor::fromRgbF(1, 1, 1, 0.12f));
        palette.setColor(group, QPalette::HighlightedText, labelColor());
        palette.setColor(group, QPalette::ToolTipBase, buttonFace);
        palette.setColor(group, QPalette::ToolTipText, labelColor());
    }
    return palette;
}

}  // namespace tavrelin
