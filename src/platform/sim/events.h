#pragma once
// What posted events do to the simulated desktop, and the record of them.
//
// - Mouse events move the pointer to their location (top-left convention).
// - Scroll-wheel events scroll the scroll area under the pointer: the
//   deepest "AXScrollArea" element whose frame holds the pointer, in the
//   frontmost window under the pointer that is on screen, belongs to an
//   application running then, and takes mouse events. Wheel 1
//   positive scrolls towards the top (the vertical offset goes down), wheel
//   2 positive towards the left edge; the offset stays within the content
//   (content size minus the area's own size). Line units count
//   kLinePixels pixels a line.
// - Keyboard events go to the frontmost application: they are recorded
//   with it as receiver and handed to the keyboard receiver, if one is set.
//
// Every post is recorded in Desktop::postedEvents (or only counted, with
// Desktop::keepPostedEvents off). Posting allocates nothing beyond the
// record's own amortised growth.

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/events/cg_event.h"
#include "platform/sim/desktop.h"

namespace platform::sim {

inline constexpr double kLinePixels = 10;

// Connects CGEventPost to the current desktop, posted keyboard events to
// the keyboard's routing (sim/keyboard.h) and new events' flags to the
// modifiers held there. Desktop::reset() does it.
void installEventEffects();

// Where posted keyboard events go next (the keyboard's routing, see
// installEventEffects); an empty function removes it until the next reset.
void setKeyboardEventReceiver(std::function<void(const CGEvent&)> receiver);

// The frame of an element from its AXPosition and AXSize answers (top-left
// convention), when both are readable.
std::optional<CGRect> elementFrame(const Desktop& desktop, const Element& element);
// The index in Desktop::windows of the frontmost window under `point` that
// is shown (Desktop::isShown: on screen, its process running) and takes
// mouse events (not ignoring them, not fully transparent).
std::optional<std::size_t> windowAt(const Desktop& desktop, CGPoint point);
// The scroll area a wheel at `point` reaches, kNoElement when none. The
// scroll areas below each window are ranked and indexed by place
// (sim/area_index.h), and the last answer is kept while the pointer stays
// where it stands, the window under it and the trees (treeChanges() in
// sim/desktop.h) stay as they were, so a wheel costs about the same on a
// desktop of a hundred elements as on one of a hundred thousand, whether
// the pointer moved or not.
std::uint32_t scrollAreaAt(const Desktop& desktop, CGPoint point);

// Puts the pointer at `to` (top-left) without an event, as a warp; the
// journal says so. A place that is not a number leaves it where it is.
void warpPointer(CGPoint to);

// How many recorded events are of `type`.
std::size_t countPostedEvents(const Desktop& desktop, CGEventType type);

// What became of a click on a window.
struct ClickOutcome {
    enum class Kind : std::uint8_t {
        clicked,        // the window took it
        passedThrough,  // the window ignores the mouse: the click went to what lies beneath
        noWindow,       // no window has that number
        notRunning,     // the window's application has not launched yet or has quit
        notOnScreen,    // the window is ordered out (hidden, closed)
    };
    Kind kind = Kind::noWindow;
    // The window that took the click: the one clicked, or the one beneath
    // it; 0 when the click went through to nothing.
    std::uint32_t receiver = 0;
    // Where a click passing through landed (top-left convention).
    CGPoint point;
};

// The simulated user clicks a window. Only a window on screen can be
// clicked (Desktop::isShown); on any other the click changes nothing and
// the outcome says why. A click first closes an open menu, as a click
// outside it does. The window comes to the front of its level and its
// application becomes frontmost (not ours for a non-activating panel); a
// window of ours that can become key becomes key, another application's
// window takes key status away from ours. A window that does not take
// mouse events (it ignores them, or is fully transparent) lets the click
// through at its centre to the frontmost window behind it there that takes
// them, which is clicked as above; with none there, nothing is clicked.
// The pointer stays where it is.
ClickOutcome clickWindow(std::uint32_t number);

}  // namespace platform::sim
