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

// The edge drawn around buttons and check boxes: at least 3 : 1 against the
// window and table greys, where the style's own edges vanish.
QColor controlEdgeColor();

// Window grey behind everything, table grey behind the rows, and the text
// colours above for labels, cells and buttons.
QPalette windowPalette();

// The program's palette for everything it shows, dialogs, menus and tooltips
// as well as the window, and a style that draws the edges of buttons and
// check boxes, and the keyboard focus, where they can be seen on it.
void applyWindowLook();

}  // namespace tavrelin
