#include "engine/toggle.h"

#include "display/display_engine.h"
#include "engine/key_bindings.h"

UniqueList<AccessibilityElement> scrollAreasToEngage(const AXEngine3& axEngine, bool ignoringAreasWithoutScrollBars) {
    auto bundleIdentifier = axEngine.focusedApplicationBundleIdentifier();
    if (!bundleIdentifier) return {};
    return AppsWithNonActivatingPanelThatDoesNotHideAutomatically::contains(*bundleIdentifier)
               ? axEngine.scrollAreasOfFocusedApplication(ignoringAreasWithoutScrollBars)
               : axEngine.scrollAreasOfFrontmostApplication(ignoringAreasWithoutScrollBars);
}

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
    // An earlier attempt that found no area did not disengage, so its window
    // and screen would still be cached: look everything up afresh, or the
    // overlay and the dimming would follow a window that is no longer meant.
    DisplayEngine().resetCaches();
    engine.fitCanvasToFocusedWindow();
    const bool ignoring = ignoreAreasWithoutScrollBars().get();
    const auto areas = scrollAreasToEngage(AXEngine3(), ignoring);
    if (!areas.isEmpty()) {
        engine.engage(areas, true);
        engine.selectFirstArea();
    } else {
        flashHazeOverWindow(engine);
    }
    return false;
}
