#pragma once
// Live previews of the Looks pane: a change of the outline colour, the
// custom hue, the non-primary opacity or the dimming opacity engages the
// engine on the focused window's areas without giving the overlay the
// keyboard, and a one-shot timer takes it down a fixed time after the last
// change. The pane stores the new value before calling these, and the
// outlines and the dimming panel read the stored values when they draw, so
// rebuilding the engagement is all a preview has to do.

#include "engine/settings_values.h"
#include "platform/foundation/run_loop.h"

#include <optional>

// The three program-wide timer slots. Empty at start; only the previews write
// them, and a timer that has fired stays in its slot until the next preview
// of that slot replaces it. Emptied again by platform::resetProgramState().
extern std::optional<platform::TimerRef> colorPreviewTimer;     // colour and hue, 1.28 s
extern std::optional<platform::TimerRef> opacityPreviewTimer;   // non-primary opacity, 1.28 s
extern std::optional<platform::TimerRef> hazeOverPreviewTimer;  // dimming opacity, 0.28 s

// The delays of the three slots, in seconds.
inline constexpr double colorPreviewDelay = 1.28;
inline constexpr double opacityPreviewDelay = 1.28;
inline constexpr double hazeOverPreviewDelay = 0.28;

// The change actions of the Looks pane's controls. Each does nothing while the
// application core has not started. The colour action also does nothing for
// `custom` (that choice only enables the hue slider). The numbers are not
// used: the preview draws from what is stored.
void previewColorChange(AreasColor color);
void previewHueChange(double hue);
void previewOpacityChange(double opacity);
void previewHazeOverOpacityChange(double opacity);

// What every preview timer runs: hides the core's overlay, which disengages;
// nothing when the overlay is already hidden.
void endAreasPreview();
