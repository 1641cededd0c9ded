/*
 * Answers screen and pointer queries from the current simulated desktop, making NSScreen values
 * from its stored frames.
 */
#include "platform/appkit/screen.h"

#include "platform/sim/desktop.h"

namespace platform {

std::vector<NSScreen> NSScreen::screens() {
    std::vector<NSScreen> out;
    for (const auto& s : sim::Desktop::current().screens) out.emplace_back(s.frame);
    return out;
}

std::optional<NSScreen> NSScreen::mainScreen() {
    const auto& desktop = sim::Desktop::current();
    // A detached main screen, one not in the screens list, takes precedence; otherwise a missing
    // or out-of-range index gives none.
    if (desktop.detachedMainScreen) return NSScreen(desktop.detachedMainScreen->frame);
    if (!desktop.mainScreen || *desktop.mainScreen >= desktop.screens.size()) return std::nullopt;
    return NSScreen(desktop.screens[*desktop.mainScreen].frame);
}

bool NSScreen::screensHaveSeparateSpaces() { return sim::Desktop::current().separateSpaces; }

CGPoint NSEventMouseLocation() {
    const auto& desktop = sim::Desktop::current();
    // Flips the top-left pointer about the primary screen's height: with height 900, a pointer y
    // of 100 becomes 800.
    return CGPoint{desktop.pointer.x, desktop.primaryHeight() - desktop.pointer.y};
}

}  // namespace platform
