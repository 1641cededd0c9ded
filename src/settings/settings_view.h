#pragma once
// The settings window's content: a tab view of four panes, and the first
// pane, General. Every view here is a value without state of its own; the
// settings it edits live in the standard user defaults.

#include "platform/foundation/settings.h"
#include "platform/services/software_update.h"
#include "platform/ui/view.h"

// The width of every pane of the settings window.
inline constexpr double kPaneWidth = 388;

struct SettingsView {
    platform::ui::View body() const;
};

struct GeneralPane {
    platform::ui::View body() const;
};

// Launch at login, automatic update checks and the footnote about them.
struct SuperGeneral {
    // The software-update facility reads this key itself.
    platform::BoolSetting automaticallyCheckForUpdates{platform::SoftwareUpdater::kAutomaticChecksKey, true};

    platform::ui::View body() const;
};
