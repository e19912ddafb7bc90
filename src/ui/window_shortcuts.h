#pragma once

#include <QKeySequence>
#include <QList>

namespace tavrelin::window_shortcuts {

// The window's keys, one place for the shortcuts and the tooltips that show them.
inline QKeySequence chooseFiles() { return QKeySequence(Qt::CTRL | Qt::Key_O); }
inline QKeySequence chooseFolder() { return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O); }
inline QKeySequence convertAll() { return QKeySequence(Qt::CTRL | Qt::Key_Return); }
// The keypad's Enter does what Return does.
inline QKeySequence convertAllOnKeypad() { return QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Enter); }
inline QKeySequence stop() { return QKeySequence(Qt::Key_Escape); }
inline QKeySequence quit() { return QKeySequence(Qt::CTRL | Qt::Key_Q); }
// On the job table: a converted job's output opens in the default player.
inline QList<QKeySequence> openRow() {
    return {QKeySequence(Qt::Key_Return), QKeySequence(Qt::KeypadModifier | Qt::Key_Enter)};
}
inline QKeySequence help() { return QKeySequence(Qt::Key_F1); }
// The row menu in the table, the window's menu elsewhere.
inline QList<QKeySequence> menu() { return {QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)}; }
inline QList<QKeySequence> removeJobs() { return {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)}; }

}  // namespace tavrelin::window_shortcuts
