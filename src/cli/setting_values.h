#pragma once
// The settings Pagrove reads, and the `set` step's side of them: how its
// value's text is read, which keys it takes, and what it stores and says.

#include <optional>
#include <string>

#include "platform/foundation/user_defaults.h"

// What `set KEY VALUE` stores for the value's text: true or false as a
// Boolean; a number (optional sign, digits, optional fraction and exponent)
// as an integer when it is a whole number that fits 64 bits, else as a
// double, and an error when beyond a double's range; "a quoted text" as the
// text inside (a backslash keeps the next character); for a shortcut key
// (shortcut.NAME) an unquoted {...} must be a shortcut's stored form and is
// stored as written; anything else is the text as written. A NUL byte is an
// error. Errors are std::invalid_argument with the problem.
platform::DefaultsValue sessionSettingValue(const std::string& key, const std::string& text);

// Why `set` refuses a key: none for a key Pagrove reads or one already in
// the store; else the nearest key Pagrove reads, or all of them.
std::optional<std::string> settingKeyProblem(const std::string& key);

// Stores the value as another program would (no control's change action
// runs) and answers what was stored, for the trace, with what Pagrove reads
// where it does not take the value.
std::string setSetting(const std::string& key, const std::string& text);
