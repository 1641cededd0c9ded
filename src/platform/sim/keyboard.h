#pragma once
// The simulated keyboard and the window system's routing of key events.
//
// The user presses and releases physical keys, with modifiers held (event
// modifier masks). Each key event goes, in this order:
// 1. to the global-shortcut facility, which takes a shortcut's press, its
//    repeats and its release while it is enabled, whichever application is
//    frontmost, and whether or not a menu is open;
// 2. to an open menu, which takes every other key while it is open (its
//    key equivalents work only then);
// 3. to the application that owns the key window: ours while a window of
//    ours is key (the overlay may be key while another application stays
//    frontmost), otherwise the frontmost application; ours without a key
//    window takes it as an application (KeyOutcome::application). A process
//    that has quit receives nothing: once ours has, steps 1 and 2 and our
//    windows are skipped;
// 4. in our application: to its local monitors in install order (each
//    may swallow the event); then a key-down to a shortcut recorder that
//    records in the key window, then to the main menu's key equivalents
//    (the matching enabled item is chosen, sim/menus.h); then to the key
//    window's responder chain: Escape reaches the window's
//    cancelOperation, Return (or Enter) the default button of a hosting
//    view in it; other keys are typed into it.
//
// A held key repeats: a first repeat after the desktop's delay (0.375 s),
// then one every interval (0.09 s), on the main run loop's clock; repeats
// are key-downs marked as repeats. Only the key pressed last repeats.
//
// The hardware sets the Fn flag on the navigation and function keys, and a
// laptop turns Fn with an arrow (or Delete) into Page Up, Page Down, Home,
// End (or Forward Delete), still with the Fn flag.
//
// Keyboard events that a process posts (CGEventPost) wait until the event
// being routed has been handled, then go to whichever application has the
// key window at that moment, past menus, shortcuts and our local monitors
// (so a monitor never hears the keys our own process posts); in our
// application the main menu's key equivalents still see them.
//
// Each event and what became of it is kept in sim::Desktop::keyDeliveries.

#include <cstddef>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/events/cg_event.h"
#include "platform/foundation/run_loop.h"

namespace platform::sim {

// A key code with the modifiers held, as the user names it: "j",
// "control+command+space", "fn+downArrow", "shift+tab". Key names are
// those of the key mapper (layoutKeyName), mapped to codes under the
// current layout; modifiers are fn, control (ctrl), option (alt), shift and
// command (cmd).
struct KeyChord {
    CGKeyCode keyCode = 0;
    CGEventFlags modifiers = 0;
};
std::optional<KeyChord> parseKeyChord(std::string_view text);

class Keyboard {
public:
    static Keyboard& current();

    // The user presses a key (and keeps it held) / lets it go. Releasing a
    // key that is not held still sends its key-up, with `modifiers`.
    void press(CGKeyCode keyCode, CGEventFlags modifiers = 0);
    void release(CGKeyCode keyCode, CGEventFlags modifiers = 0);
    // Press and release at once.
    void tap(CGKeyCode keyCode, CGEventFlags modifiers = 0);
    bool isHeld(CGKeyCode keyCode) const;
    // Lets every held key go.
    void releaseAll();

    // What the hardware makes of a physical key and the modifiers held: the
    // key code a laptop sends and the flags the event carries.
    static KeyChord hardwareEvent(CGKeyCode keyCode, CGEventFlags modifiers);

    // The modifiers of the keys held now (Control, Option, Shift, Command,
    // Caps Lock): what a new keyboard event starts with.
    CGEventFlags heldModifierFlags() const;

    // A keyboard event a process posted; routed once the event being routed
    // now has been handled (at once when none is).
    void posted(const CGEvent& event);

    // Forgets held keys and waiting events (the run loop's reset has
    // dropped the repeat timers already).
    void reset();

private:
    Keyboard() = default;
    struct Held {
        CGKeyCode physical;   // the key the user holds
        CGKeyCode sent;       // the key code its events carry
        CGEventFlags flags;
        TimerRef repeat;
    };
    void sync();
    void route(const CGEvent& event, bool posted);
    void drain();
    void startRepeating(Held& held);
    void stopRepeating(Held& held);
    Held* find(CGKeyCode physical);

    std::vector<Held> held_;
    std::deque<CGEvent> waiting_;
    int routing_ = 0;
    bool draining_ = false;
    std::uint64_t generation_ = 0;
};

}  // namespace platform::sim
