#pragma once
// Writes a settings file's dictionary out, so that every value reads back
// exactly, in this program and in any other property-list reader.
//
// XML is written when it carries every value: texts escaped (a carriage
// return as a character reference, which XML readers do not turn into a
// line feed), reals at their shortest exact form, dates in whole seconds.
// The binary form is written when the dictionary holds what XML cannot
// carry: a text with a character XML 1.0 does not allow (a control
// character), a date with a fraction of a second, an identifier object, or a
// text whose bytes are not UTF-8. Such a text came from a binary file's
// ASCII-text object with bytes beyond ASCII; no form holds it as text, so it
// is written back as that same object with the same bytes.

#include <plist/plist.h>

#include <string>
#include <string_view>

namespace platform::plist_write {

// The bytes of a settings file holding `dictionary`.
std::string settingsFileBytes(plist_t dictionary);

// Whether these bytes are UTF-8 (shortest forms, no surrogates).
bool isUtf8(std::string_view text);

}  // namespace platform::plist_write
