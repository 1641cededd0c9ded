#include "engine/toggle.h"

#include "engine/key_bindings.h"

bool toggleOrHandleKey(bool isToggle, const std::optional<KeyCombination>& keyCombination,
                       PagroveEngineProtocol& engine, TheCanvasProtocol& canvas) {
    if (canvas.isVisible()) {
        if (isToggle) {
            canvas.hideAndDisengage();
            return true;
        }
        if (keyCombination) {
            const bool handled = handleKeyCombination(*keyCombination, engine, canvas);
            // Remembered after the table ran, so it still saw the previous one.
            lastKeyCombination = *keyCombination;
            return handled;
        }
        return false;
    }
    if (!isToggle) return false;

    engine.setMode(PagroveEngineMode::auto_);
    engine.fitCanvasToFocusedWindow();
    const bool ignoring = ignoreAreasWithoutScrollBars().get();
    const AXEngine3 axEngine;
    UniqueList<AccessibilityElement> areas;
    if (auto bundleIdentifier = axEngine.focusedApplicationBundleIdentifier()) {
        const bool isPanelApp =
            AppsWithNonActivatingPanelThatDoesNotHideAutomatically::bundleIdentifiers().count(*bundleIdentifier) != 0;
        areas = isPanelApp ? axEngine.scrollAreasOfFocusedApplication(ignoring)
                           : axEngine.scrollAreasOfFrontmostApplication(ignoring);
    }
    if (!areas.isEmpty()) {
        engine.engage(areas, true);
        engine.selectFirstArea();
    } else {
        flashHazeOverWindow(engine);
    }
    return false;
}
