#pragma once
// Bindings to values of the running application's user defaults. Reading
// reads the store at that moment (the default when the key is absent or
// holds a value of another type); writing stores at once. Reading, and so
// building a view, never writes.

#include <string>

#include "platform/ui/binding.h"

namespace platform::ui {

Binding<bool> storedBool(const std::string& key, bool defaultValue);
Binding<double> storedDouble(const std::string& key, double defaultValue);
Binding<std::string> storedString(const std::string& key, const std::string& defaultValue);

}  // namespace platform::ui
