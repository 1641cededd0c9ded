/*
 * Supplies the protocol's default screen queries and cache reset, and gives DisplayEngine its six
 * program-wide cache slots. The screen queries wrap the platform's screens afresh on each call.
 * The lookups elsewhere store their first answers through the cache accessors. Here those
 * accessors return references to file-scope optionals, so every DisplayEngine value reads and
 * writes the same slots until a reset empties them.
 */
#include "display/display_engine.h"

#include "platform/appkit/screen.h"

using namespace platform;

// --- screens ---------------------------------------------------------------

std::vector<Screen> DisplayEngineProtocol::screens() const {
    std::vector<Screen> out;
    // Each platform screen becomes a Screen value in the platform's order, so the first entry is
    // the primary screen.
    for (const NSScreen& screen : NSScreen::screens()) out.emplace_back(screen);
    return out;
}

std::optional<Screen> DisplayEngineProtocol::primaryScreen() const {
    // This goes through the virtual screens(), so a conformer's own list also decides the primary
    // screen; an empty list gives no primary screen and so no height for flipping y.
    const std::vector<Screen> all = screens();
    if (all.empty()) return std::nullopt;
    return all.front();
}

std::optional<Screen> DisplayEngineProtocol::mainScreen() const {
    const std::optional<NSScreen> main = NSScreen::mainScreen();
    if (!main) return std::nullopt;
    return Screen(*main);
}

bool DisplayEngineProtocol::screensHaveSeparateSpaces() const { return NSScreen::screensHaveSeparateSpaces(); }

void DisplayEngineProtocol::resetCaches() const {
    // The default reset writes through the accessors, so it empties whatever storage a conformer
    // supplies.
    focusedMouseCache() = std::nullopt;
    focusedInputCache() = std::nullopt;
    focusedWindowCache() = std::nullopt;
    frontmostMainWindowCache() = std::nullopt;
    screenContainingPointCache() = std::nullopt;
    screenOfWindowCache() = std::nullopt;
}

// --- DisplayEngine -----------------------------------------------------------

namespace {

// DisplayEngine's caches: one slot each for the whole program, empty at start.
std::optional<FocusedMouse> focusedMouseSlot;
std::optional<FocusedInput> focusedInputSlot;
std::optional<FocusedWindow> focusedWindowSlot;
std::optional<FocusedWindow> frontmostMainWindowSlot;
std::optional<Screen> screenContainingPointSlot;
std::optional<Screen> screenOfWindowSlot;

}  // namespace

// Callers fill a cache by assigning to the returned reference.
std::optional<FocusedMouse>& DisplayEngine::focusedMouseCache() const { return focusedMouseSlot; }
std::optional<FocusedInput>& DisplayEngine::focusedInputCache() const { return focusedInputSlot; }
std::optional<FocusedWindow>& DisplayEngine::focusedWindowCache() const { return focusedWindowSlot; }
std::optional<FocusedWindow>& DisplayEngine::frontmostMainWindowCache() const { return frontmostMainWindowSlot; }
std::optional<Screen>& DisplayEngine::screenContainingPointCache() const { return screenContainingPointSlot; }
std::optional<Screen>& DisplayEngine::screenOfWindowCache() const { return screenOfWindowSlot; }

std::optional<CGWindowID> DisplayEngine::windowNumber(const AXUIElement& of) const {
    // The platform writes the number through the reference; on failure the starting 0 is dropped
    // and absent is returned.
    CGWindowID window = 0;
    if (_AXUIElementGetWindow(of, window) != kAXErrorSuccess) return std::nullopt;
    return window;
}

void DisplayEngine::resetCaches() const {
    // This resets the slots directly, which has the same effect as the accessors because each
    // accessor returns exactly its slot.
    focusedMouseSlot.reset();
    focusedInputSlot.reset();
    focusedWindowSlot.reset();
    frontmostMainWindowSlot.reset();
    screenContainingPointSlot.reset();
    screenOfWindowSlot.reset();
}
