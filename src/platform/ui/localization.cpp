/*
 * Serves translations from one process-wide table, falling back to the key when none is stored.
 */
#include "platform/ui/localization.h"

namespace platform::ui {

StringTable& StringTable::standard() {
    static StringTable* const table = new StringTable;  // never destroyed, see WindowServer::shared()
    return *table;
}

const std::string& StringTable::localizedString(const std::string& key) const {
    auto it = strings_.find(key);
    // A missing key returns a reference to the caller's own argument, so the result must not
    // outlive that string.
    return it == strings_.end() ? key : it->second;
}

}  // namespace platform::ui
