#pragma once
// What the session says of the user's clicks: where a click on a window
// landed when not at its centre, where a click through a window that
// ignores the mouse went, and why a window or a settings control could not
// be clicked (off screen, or under other windows). The rule itself is the
// simulated desktop's (sim/events.h).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/steps.h"
#include "platform/sim/events.h"

namespace platform::ui {
class NSHostingView;
}

// The notes or the error for a click on window `number` (`label` names it)
// that reached the desktop, or was refused as off screen or covered.
StepOutcome describeClick(const std::string& label, const platform::sim::ClickOutcome& click);

// Working a settings control is a click on it: the control the step names
// (`verb` and its arguments, as the settings steps take them) is clicked at
// its middle, or, when the step names none that shows, the window at a
// visible point. The error says why it could not be clicked.
std::optional<std::string> clickSettingsControl(platform::ui::NSHostingView& view, const std::string& verb,
                                                const std::vector<std::string>& arguments);
