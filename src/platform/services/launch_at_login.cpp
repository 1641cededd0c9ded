/*
 * Keeps the login registration in the simulated desktop's loginItem, so isEnabled and setEnabled
 * read and write it directly. migrateIfNeeded first checks the platform version and then a flag in
 * the user defaults. It moves a legacy helper registration over, then sets the flag so later calls
 * answer false.
 */
#include "platform/services/launch_at_login.h"

#include "platform/foundation/process_info.h"
#include "platform/foundation/user_defaults.h"
#include "platform/sim/desktop.h"

namespace platform {

LaunchAtLogin& LaunchAtLogin::shared() {
    static LaunchAtLogin* const facility = new LaunchAtLogin;  // never destroyed, see WindowServer::shared()
    return *facility;
}

bool LaunchAtLogin::isEnabled() const { return sim::Desktop::current().loginItem.registered; }

void LaunchAtLogin::setEnabled(bool enabled) { sim::Desktop::current().loginItem.registered = enabled; }

bool LaunchAtLogin::migrateIfNeeded() {
    if (!NSProcessInfo::processInfo().isOperatingSystemAtLeast({13, 0, 0})) return false;
    auto& defaults = UserDefaults::standard();
    if (defaults.boolValue(kMigratedKey).value_or(false)) return false;

    auto& item = sim::Desktop::current().loginItem;
    // When there is no legacy helper, the item stays as it is, but the flag is still set and the
    // count still rises.
    if (item.legacyHelper) {
        item.legacyHelper = false;
        item.registered = true;
    }
    defaults.set(kMigratedKey, true);
    ++migrations_;
    return true;
}

}  // namespace platform
