#pragma once
// Our own windows in the simulated desktop's accessibility tree, so that
// our application answers an assistive program as any other one does.
//
// - Each titled window of ours that is on screen has an "AXWindow" element
//   under our application element (position, size and title follow the
//   window list's entry; "AXFullScreen" false). Untitled windows and panels
//   (the overlay, the dimming panel) have none. Ordered out, hidden or gone,
//   a window loses its element and those under it: reads of them answer
//   kAXErrorInvalidUIElement.
// - Our application element answers "AXWindows" (those elements, front to
//   back), "AXMainWindow" (the key window when it has an element, else the
//   frontmost one) and "AXFocusedWindow" (the same), noValue when none.
// - The scroll views a window shows (set by whoever lays them out, see
//   ui/accessibility_export.h) are "AXScrollArea" elements under the window
//   element, or under the scroll area they are laid out in: real position
//   and size, their content size, an "AXVerticalScrollBar" when they show
//   their indicators, and their content as one "AXStaticText" child. The
//   element's content offset is the one truth of how far the view is
//   scrolled: a wheel over it moves it (sim/events.h), the view reads it when
//   it lays out, and it outlives the window being ordered out and back in.
//
// Areas are given per source (one hosting view) in window coordinates: the
// window frame's top-left corner at (0, 0), y down. A window that moves
// moves its areas.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/sim/desktop.h"

namespace platform::sim {

// One scroll view as laid out in its window.
struct OwnScrollArea {
    std::string path;          // its identity within the source
    std::string parentPath;    // the enclosing scroll view's path; empty at the window's level
    CGRect frame;              // window coordinates
    CGSize contentSize;
    bool showsScrollBar = false;
    std::string text;          // what its content says
};

// Our window's entry changed (order, frame, level, visibility, title): a
// titled one on screen gets or keeps its element, any other loses it.
void syncOwnWindow(std::uint32_t number, bool titled);
// The window is going away: its elements and its sources' areas with it.
void forgetOwnWindow(std::uint32_t number);

// Replaces the areas `source` shows, in window `number` (taking them out of
// any other window the source was in). Areas keep their element and offset
// by path; an offset past the new content is brought back within it.
void setOwnScrollAreas(std::uint32_t number, std::uint64_t source, std::vector<OwnScrollArea> areas);
// The source is gone.
void forgetOwnScrollAreas(std::uint64_t source);

// How far the area is scrolled; none for an area the source never set.
std::optional<CGPoint> ownScrollOffset(std::uint64_t source, const std::string& path);

// Told after a wheel moved one of our areas, so its view can redraw.
using OwnScrollHandler = std::function<void(std::uint64_t source, const std::string& path)>;
void setOwnScrollHandler(OwnScrollHandler handler);
// Called by the event path after a wheel moved `element`'s offset.
void ownScrollAreaScrolled(std::uint32_t element);

// What our application element answers for the window attributes; none for
// any other attribute.
std::optional<Answer> ownApplicationAnswer(const Desktop& desktop, AttrId attribute);

// The elements, kNoElement when there is none (for tests and the trace).
std::uint32_t ownWindowElement(std::uint32_t number);
std::uint32_t ownScrollAreaElement(std::uint64_t source, const std::string& path);

}  // namespace platform::sim
