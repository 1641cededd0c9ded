#pragma once
// The scroll views a hosting view shows, as accessibility scroll areas of
// its window in the simulated desktop (see sim/own_windows.h): each with its
// real frame, content size and scroll bar, in the order laid out, nested
// under the scroll view it lies in. The area's offset there is the one
// truth of how far the view is scrolled: the hosting view reads it when it
// lays out, and a wheel that moves it lays the view out and draws it again.

#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/ui/layout.h"

namespace platform {
class NSView;
class NSWindow;
}  // namespace platform

namespace platform::ui {

class NSHostingView;

// The top-left corner of `view` in its window (the window frame's top-left
// corner at 0,0, y down); none when the view is not in the window's content.
std::optional<CGPoint> originInWindow(const NSView& view, const NSWindow& window);

// After each layout of `view` (cheap when neither the layout nor the
// view's place in its window changed since the last call).
void exportScrollAreas(NSHostingView& view, const std::vector<LaidOutElement>& elements, bool freshLayout);
// How far the scroll view at `path` is scrolled; 0,0 for one not exported.
CGPoint exportedScrollOffset(const NSHostingView& view, const std::string& path);
// Whether the last export had a scroll view laid out inside another one
// (whose frame then moves when the outer one scrolls).
bool exportsNestedScrollAreas(const NSHostingView& view);
// The view is going away.
void forgetExportedScrollAreas(const NSHostingView& view);

}  // namespace platform::ui
