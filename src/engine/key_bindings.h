#pragma once
// The keyboard vocabulary while engaged: every key press and release reaches
// handleKeyCombination, which maps it to an engine operation, the settings
// window or disengaging, or passes an unbound modified key through.

#include <optional>

#include "engine/pagrove_engine.h"
#include "engine/the_canvas.h"
#include "keys/key_combination.h"
#include "platform/foundation/settings.h"

// The combination handled just before the current one (press or release).
extern std::optional<KeyCombination> lastKeyCombination;

// Program-wide settings wrappers, made on first use.
const platform::BoolSetting& ignoreAreasWithoutScrollBars();
const platform::BoolSetting& allowPassthroughWhenUsingModifierKeys();

// Answers true when a binding matched (whether or not it acted) or the key
// was passed through.
bool handleKeyCombination(const KeyCombination& keyCombination, PagroveEngineProtocol& engine,
                          TheCanvasProtocol& canvas);

// The short flash of the dimming panel when there is nothing to scroll.
void flashHazeOverWindow(PagroveEngineProtocol& engine);
