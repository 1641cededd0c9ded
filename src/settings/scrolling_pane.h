#pragma once
// The Scrolling pane: the speed slider, and a long sample text under "Try
// Me" to try the speed on.

#include <string_view>

#include "engine/settings_values.h"
#include "platform/foundation/settings.h"
#include "platform/ui/view.h"

struct ScrollingPane {
    explicit ScrollingPane(platform::EnumSetting<ScrollingSpeed> scrollingSpeed)
        : scrollingSpeed(std::move(scrollingSpeed)) {}

    platform::EnumSetting<ScrollingSpeed> scrollingSpeed;

    platform::ui::View body() const;

    // The slider's value for the stored speed: 1 to 5, slowest to fastest.
    double speedAsDouble() const;
    // Stores the speed of a slider value. Only exactly 1, 2, 4 and 5 name
    // a speed of their own; every other value stores the default.
    void setSpeedFromSliderValue(double value) const;
};

// The prose in the "Try Me" scroll view: nine copies of one block of three
// paragraphs, far taller than its view.
extern const std::string_view kScrollingSampleText;
