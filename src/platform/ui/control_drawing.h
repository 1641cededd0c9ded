#pragma once
// How the toolkit's controls look: check boxes, pop-up bezels, slider tracks
// and knobs, recorder fields, tab buttons, dividers, scroll indicators and
// the system symbol images. Internal to the toolkit.

#include <string>

#include "platform/appkit/graphics.h"
#include "platform/geometry.h"
#include "platform/ui/layout.h"

typedef struct _cairo cairo_t;

namespace platform::ui::detail {

// The control at `command.element` of `layout`, a divider or a scroll
// indicator (cairo's y grows downwards).
// Adds a rounded rectangle to the current path as a closed sub-path (the
// path is not cleared, so several make one shape); corners are clamped to
// half the shorter side.
void addRoundedRect(cairo_t* cr, const CGRect& r, double radius);
void drawControl(cairo_t* cr, const LaidOutControl& control);
void drawDivider(cairo_t* cr, const CGRect& frame);
void drawScrollIndicator(cairo_t* cr, const CGRect& knob);

// Whether there is a drawing for the system symbol of that name.
bool hasSystemSymbol(const std::string& name);
// Draws the symbol in `frame` in `color`; a name without a drawing shows as
// a framed question mark, so that a misspelt name is seen, not hidden.
void drawSystemSymbol(cairo_t* cr, const std::string& name, const CGRect& frame, const CGColor& color);

}  // namespace platform::ui::detail
