#pragma once
// The window's widgets, found the way a tester finds them: by the object
// names the window gives them.

#include <stdexcept>
#include <string>

#include <QObject>
#include <QString>

namespace tavrelin::test {

// The part of `root` named `name`. One that is missing ends the test there,
// naming it (gtest reports the exception), where a null pointer would crash
// it later without a word.
template <typename T>
T* part(const QObject& root, const char* name) {
    if (T* found = root.findChild<T*>(QString::fromLatin1(name))) return found;
    throw std::logic_error(std::string("the window has no ") + T::staticMetaObject.className() + " named \"" + name +
                           "\"");
}

}  // namespace tavrelin::test
