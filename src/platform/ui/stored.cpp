/*
 * Builds bindings whose getter and setter each call UserDefaults::standard() at the moment they
 * run, so every binding reads and writes the one shared store.
 */
#include "platform/ui/stored.h"

#include "platform/foundation/user_defaults.h"

namespace platform::ui {

Binding<bool> storedBool(const std::string& key, bool defaultValue) {
    // The key and default are captured by value, so the binding stays usable after the caller's
    // strings are gone.
    return Binding<bool>([key, defaultValue] { return UserDefaults::standard().boolValue(key).value_or(defaultValue); },
                         [key](const bool& v) { UserDefaults::standard().set(key, v); });
}

Binding<double> storedDouble(const std::string& key, double defaultValue) {
    return Binding<double>(
        [key, defaultValue] { return UserDefaults::standard().numberValue(key).value_or(defaultValue); },
        [key](const double& v) { UserDefaults::standard().set(key, v); });
}

Binding<std::string> storedString(const std::string& key, const std::string& defaultValue) {
    return Binding<std::string>(
        [key, defaultValue] { return UserDefaults::standard().stringValue(key).value_or(defaultValue); },
        [key](const std::string& v) { UserDefaults::standard().set(key, DefaultsValue(v)); });
}

}  // namespace platform::ui
