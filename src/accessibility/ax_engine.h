#pragma once
// Every accessibility operation of the system: which application and window
// have the focus, the scroll areas of a window, and opening up the
// accessibility tree of applications that keep it closed. The value carries
// no state; the only state that outlives a call belongs to running open-up
// timers.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "accessibility/accessibility_element.h"
#include "platform/ax/ax.h"
#include "platform/foundation/run_loop.h"
#include "platform/unique_list.h"

using platform::UniqueList;

struct AXEngine3 {
    // --- focused application and window -----------------------------------
    std::optional<std::string> focusedApplicationBundleIdentifier() const;
    std::optional<pid_t> focusedApplicationPID() const;
    std::optional<AccessibilityElement> focusedWindow(pid_t pid) const;
    std::optional<AccessibilityElement> focusedWindowOfFocusedApplication() const;
    std::optional<AccessibilityElement> focusedWindowOfFrontmostApplication() const;
    std::optional<AccessibilityElement> accessibilityElement(const platform::AXUIElement& element) const;
    std::optional<platform::CGRect> frame(const std::optional<platform::AXUIElement>& element) const;

    // --- scroll-area search ------------------------------------------------
    UniqueList<AccessibilityElement> scrollAreasOfFocusedApplication(bool ignoringAreasWithoutScrollBars) const;
    UniqueList<AccessibilityElement> scrollAreasOfFrontmostApplication(bool ignoringAreasWithoutScrollBars) const;
    UniqueList<AccessibilityElement> scrollAreas(pid_t pid, bool ignoringAreasWithoutScrollBars) const;
    UniqueList<AccessibilityElement> collectScrollAreas(const platform::AXUIElement& element,
                                                        bool ignoringAreasWithoutScrollBars,
                                                        const platform::CGRect& windowFrame) const;
    std::vector<platform::AXUIElement> children(const platform::AXUIElement& element,
                                                AccessibilityElementRole role) const;
    std::optional<bool> hasScrollBar(const platform::AXUIElement& element) const;

    // --- opening up accessibility trees -----------------------------------
    using OpenUpTick = std::function<void(platform::Timer&, const platform::AXUIElement&, std::int64_t&)>;
    void openUpAXTreeWithEnhancedUserInterface(pid_t pid) const;
    void openUpAXTreeWithManualAccessibility(pid_t pid) const;
    void openUpAXTreeWithBothAttributes(pid_t pid) const;
    void openUpAXTreeOfNewTeamsHelper() const;
    void startOpenUpTimer(pid_t pid, double interval, OpenUpTick tick) const;

private:
    // The scroll-area branch of the walk: the scroll areas that are direct
    // children of `element`, or the element itself.
    UniqueList<AccessibilityElement> collectInScrollArea(const platform::AXUIElement& element,
                                                         const AccessibilityElement& snapshot,
                                                         bool ignoringAreasWithoutScrollBars) const;
};
