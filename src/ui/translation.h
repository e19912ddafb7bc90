#pragma once

#include <string>

#include <QLocale>
#include <QString>

namespace tavrelin {

// The window's texts go through Qt's translation system, in the one context
// "Tavrelin". English is the source text: with no catalogue for the language
// every text is the exact English one.
inline constexpr const char* TextContext = "Tavrelin";

// One of the window's own texts (window_texts.h), translated.
QString uiText(const char* english);

// A text the core made (core/texts.h), translated. The core stays plain C++
// and hands over its English texts: fixed ones are looked up as they are,
// and one made from a format is recognised by that format, taken apart into
// its numbers and parts, and put together again in the translated format.
// A text the core did not make from its own texts (an error's description
// from the system) is shown as it came.
QString coreText(const std::string& english);

// Installs the catalogue for `locale`'s language, if there is one, with
// Qt's own for its dialogs' buttons; replaces one installed before.
// Returns whether the program's catalogue was found.
bool installTranslations(const QLocale& locale);
void removeTranslations();

}  // namespace tavrelin
