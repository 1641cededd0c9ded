#pragma once
// The display engine: the screens, the focused or main window of an
// application as a frame in the bottom-left convention, the screen that holds
// a window or a point, and the step from accessibility positions (top-left)
// to overlay coordinates (bottom-left).
//
// Every window and screen lookup of one engagement has to see the same
// geometry, or the overlay, the outlines and the dimming panel would disagree
// about where the window is. So the lookups keep their first good answer in
// caches that live once per conforming type for the whole program, until
// resetCaches(), which the engine calls when it disengages and the toggle
// before each attempt to engage. The caches are not keyed by the arguments:
// the first answer serves every later call.

#include <sys/types.h>

#include <optional>
#include <vector>

#include "accessibility/accessibility_element.h"
#include "display/geometry_values.h"
#include "platform/ax/ax.h"
#include "platform/events/window_list.h"
#include "platform/geometry.h"

class DisplayEngineProtocol {
public:
    virtual ~DisplayEngineProtocol() = default;

    // --- caches ------------------------------------------------------------
    // Class-wide storage supplied by the conforming type: one slot per
    // conforming type for the whole program, shared by all its values. The
    // reference serves to read the slot, replace it and change it in place.
    virtual std::optional<FocusedMouse>& focusedMouseCache() const = 0;
    virtual std::optional<FocusedInput>& focusedInputCache() const = 0;
    virtual std::optional<FocusedWindow>& focusedWindowCache() const = 0;
    virtual std::optional<FocusedWindow>& frontmostMainWindowCache() const = 0;
    virtual std::optional<Screen>& screenContainingPointCache() const = 0;
    virtual std::optional<Screen>& screenOfWindowCache() const = 0;

    // --- screens -----------------------------------------------------------
    // Everything below reaches the screens, the caches and the window number
    // through these virtual members only, so a conformer that replaces one
    // of them changes every lookup that uses it.

    // The platform's screens in its order; the first is the primary one.
    virtual std::vector<Screen> screens() const;
    // The first of screens(): its height turns top-left y into bottom-left y.
    virtual std::optional<Screen> primaryScreen() const;
    virtual std::optional<Screen> mainScreen() const;
    // Read afresh on every call.
    virtual bool screensHaveSeparateSpaces() const;

    // --- lookups -----------------------------------------------------------
    // The pointer's location; kept from the first call until the reset.
    virtual FocusedMouse focusedMouse() const;
    // The top-left corner of the focused element's text selection; not kept.
    virtual std::optional<FocusedCaret> focusedCaret() const;
    virtual std::optional<FocusedInput> focusedInput() const;
    // The focused window of the accessibility-focused application.
    virtual std::optional<FocusedWindow> focusedWindow() const;
    // The main window of the workspace's frontmost application.
    virtual std::optional<FocusedWindow> frontmostMainWindow() const;
    // The window-server number of an accessibility window element.
    virtual std::optional<platform::CGWindowID> windowNumber(const platform::AXUIElement& of) const = 0;
    // The screen that holds a point (bottom-left convention).
    virtual std::optional<Screen> screen(platform::CGPoint containing) const;
    // The screen that holds a window; with no window, the primary screen.
    virtual std::optional<Screen> screen(const std::optional<FocusedWindow>& of) const;
    // Empties the six caches.
    virtual void resetCaches() const;

protected:
    DisplayEngineProtocol() = default;
    DisplayEngineProtocol(const DisplayEngineProtocol&) = default;
    DisplayEngineProtocol& operator=(const DisplayEngineProtocol&) = default;

private:
    // focusedWindow() and frontmostMainWindow() differ only in the window
    // element they start from and the cache they keep it in.
    std::optional<FocusedWindow> windowLookup(std::optional<platform::AXUIElement> (*windowElement)(),
                                              std::optional<FocusedWindow>& (DisplayEngineProtocol::*cache)()
                                                  const) const;
};

// The one display engine of the application. It has no fields: every value,
// and every call on the type, shares the same six program-wide caches.
class DisplayEngine final : public DisplayEngineProtocol {
public:
    std::optional<FocusedMouse>& focusedMouseCache() const override;
    std::optional<FocusedInput>& focusedInputCache() const override;
    std::optional<FocusedWindow>& focusedWindowCache() const override;
    std::optional<FocusedWindow>& frontmostMainWindowCache() const override;
    std::optional<Screen>& screenContainingPointCache() const override;
    std::optional<Screen>& screenOfWindowCache() const override;

    // Absent when the platform refuses the element; numbers of 2^31 and
    // above come through unchanged.
    std::optional<platform::CGWindowID> windowNumber(const platform::AXUIElement& of) const override;
    void resetCaches() const override;
};

// Where an area's outline goes on the overlay: the bottom-left corner of the
// element's rectangle in bottom-left screen coordinates, measured from
// (minusX, minusY), usually the overlay panel's frame origin. Absent without
// a primary screen. Reads only the engine's primaryScreen() and keeps nothing.
std::optional<platform::CGPoint> appKitOrigin(const AccessibilityElement& of,
                                              const DisplayEngineProtocol& displayEngine, double minusX,
                                              double minusY);
