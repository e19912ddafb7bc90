#pragma once

#include <QColor>
#include <QPalette>

namespace tavrelin {

// The accent colour: red 247/255, green 139/255, blue 20/255.
QColor orange();
QColor windowGrey();
QColor tableGrey();

// The window's backgrounds are fixed dark greys, so its text colours are the
// dark-appearance ones whatever the desktop's theme: a light theme's black
// text would vanish on them.
QColor labelColor();
QColor secondaryLabelColor();
QColor systemRedColor();
QColor systemGreenColor();

// Window grey behind everything, table grey behind the rows, and the text
// colours above for labels, cells and buttons.
QPalette windowPalette();

}  // namespace tavrelin
