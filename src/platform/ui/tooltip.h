#pragma once
// Help tags as tooltips. When the pointer comes to rest over a control that
// has a help tag, the tag shows after kHelpTagDelay in a small box near the
// pointer, drawn over the hosting view's content (so pictures of the window
// show it). It goes when the pointer leaves the control, when a key goes
// down, and when the view changes: rebuilt, resized, scrolled, its window
// moved or no longer on screen. After a key it shows again only once the
// pointer has left the control and come back.

#include <optional>

#include "platform/geometry.h"

namespace platform::ui {

class NSHostingView;

inline constexpr double kHelpTagDelay = 1.0;

// The pointer moved to `point` (screen, top-left convention): the hosting
// view in the frontmost window there hears where it is, the others that it
// left them.
void pointerMovedOnScreen(CGPoint point);
// A key went down: every help tag goes.
void hideHelpTags();

// A point of a hosting view's bounds on the screen (top-left convention),
// and back; none while the view is not in a window on screen.
std::optional<CGPoint> screenPointOf(const NSHostingView& view, CGPoint point);
std::optional<CGPoint> viewPointOf(const NSHostingView& view, CGPoint screenPoint);

}  // namespace platform::ui
