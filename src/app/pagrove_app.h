#pragma once
// The application's entry: it installs the delegate, runs the launch-at-login
// migration once, declares the one settings scene and launches.

#include <memory>

#include "app/app_delegate.h"
#include "app/settings_window.h"

struct PagroveApp {
    // Installs an AppDelegate as the application's delegate, then runs the
    // launch-at-login facility's one-time migration.
    PagroveApp();

    std::shared_ptr<AppDelegate> appDelegate;

    // The single settings scene, and the application menu the platform
    // makes for it (its first item's submenu holds the settings item).
    std::shared_ptr<SettingsScene> body();

    // The program's entry: makes the application, declares its scene and
    // finishes launching, which hands over to the delegate. Whoever drives
    // the desktop runs the rest.
    static void main();
};
