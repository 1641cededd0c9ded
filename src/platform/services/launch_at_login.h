#pragma once
// Launch at login: whether the application is registered to start when the
// user logs in. The registration is the system's, kept by the simulated
// desktop (Desktop::loginItem).
//
// Before platform version 13 applications registered through a helper
// application of their own; from 13 on the system registers the application
// itself. The one-time migration moves an old helper registration over to
// the new kind, on 13 or later only, and remembers in the user defaults
// under "loginItem.migrated" that it ran, so it does its work once.

#include <cstddef>

namespace platform {

class LaunchAtLogin {
public:
    // The label of the toggle that the settings show for the registration.
    static constexpr const char* kToggleLabel = "Launch at login";
    // The user-defaults key that remembers the migration.
    static constexpr const char* kMigratedKey = "loginItem.migrated";

    static LaunchAtLogin& shared();

    bool isEnabled() const;
    // Registers or unregisters the application.
    void setEnabled(bool enabled);

    // Run once per launch at start. Does its work only on platform version
    // 13 or later and only the first time; answers whether it did.
    bool migrateIfNeeded();
    // How many times the migration did its work since the last reset.
    std::size_t migrationsPerformed() const { return migrations_; }

    void reset() { migrations_ = 0; }

    LaunchAtLogin(const LaunchAtLogin&) = delete;
    LaunchAtLogin& operator=(const LaunchAtLogin&) = delete;

private:
    LaunchAtLogin() = default;
    std::size_t migrations_ = 0;
};

}  // namespace platform
