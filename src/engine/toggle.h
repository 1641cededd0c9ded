#pragma once
// The one entry through which the global shortcut and the URL scheme engage
// and disengage.

#include <optional>

#include "engine/pagrove_engine.h"
#include "engine/the_canvas.h"
#include "keys/key_combination.h"

// Answers true only when a toggle hid a visible overlay; for a forwarded key,
// what the key-binding table answered; false otherwise.
bool toggleOrHandleKey(bool isToggle, const std::optional<KeyCombination>& keyCombination,
                       PagroveEngineProtocol& engine, TheCanvasProtocol& canvas);
