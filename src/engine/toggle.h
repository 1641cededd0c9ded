#pragma once
// The one entry through which the global shortcut and the URL scheme engage
// and disengage.

#include <optional>

#include "engine/pagrove_engine.h"
#include "engine/the_canvas.h"
#include "keys/key_combination.h"

// The scroll areas an engage works on: those of the accessibility-focused
// application when its panel does not activate it, else the frontmost
// application's; none when the focused application has no bundle identifier.
UniqueList<AccessibilityElement> scrollAreasToEngage(const AXEngine3& axEngine, bool ignoringAreasWithoutScrollBars);

// Answers true only when a toggle hid a visible overlay; for a forwarded key,
// what the key-binding table answered; false otherwise.
bool toggleOrHandleKey(bool isToggle, const std::optional<KeyCombination>& keyCombination,
                       PagroveEngineProtocol& engine, TheCanvasProtocol& canvas);
