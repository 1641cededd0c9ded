#pragma once
// The Looks pane: the menu-bar icon, the colour of the area outlines, the
// opacity of the non-primary outlines, the dimming behind the engaged
// window, and two small sample scroll areas for the previews to outline.

#include <string>

#include "platform/ui/view.h"

struct LooksPane {
    platform::ui::View body() const;
};

// A plain text view of a localisation key, with no modifier.
platform::ui::View labelText(const std::string& key);

// Shows or hides the live status item and lets it be dragged away or not,
// from both stored settings. While the core has no status item yet it does
// nothing: the status-bar controller applies them when it sets one up.
void applyMenuBarIconSettings();
