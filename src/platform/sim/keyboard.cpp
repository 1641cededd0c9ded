/*
 * Simulates physical key presses, holds and auto-repeat, and routes each resulting key event. An
 * event goes through global shortcuts, an open menu, another application, or our own monitors,
 * recorder, main menu and key window, and what became of it is recorded. press and release keep
 * held_, whose entries remember the code and flags sent on key-down so that repeats and the key-up
 * match; startRepeating drives repeats from main run loop timers that look the key up by its
 * physical code. Events a process posts queue in waiting_ and are drained only when routing_ shows
 * no route in progress, so they never interleave with the event being handled. A change of the
 * desktop's generation makes sync discard held keys and queued events.
 */
#include "platform/sim/keyboard.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/appkit/application.h"
#include "platform/appkit/menu.h"
#include "platform/appkit/ns_event.h"
#include "platform/appkit/window.h"
#include "platform/services/global_shortcuts.h"
#include "platform/services/key_mapper.h"
#include "platform/sim/desktop.h"
#include "platform/sim/journal.h"
#include "platform/sim/menus.h"
#include "platform/ui/hosting_view.h"
#include "platform/ui/tooltip.h"

namespace platform::sim {
namespace {

constexpr CGKeyCode kReturn = 36;
constexpr CGKeyCode kKeypadEnter = 76;
constexpr CGKeyCode kEscape = 53;
constexpr CGKeyCode kDelete = 51;
constexpr CGKeyCode kLeftArrow = 123, kRightArrow = 124, kDownArrow = 125, kUpArrow = 126;
constexpr CGKeyCode kHome = 115, kEnd = 119, kPageUp = 116, kPageDown = 121, kForwardDelete = 117, kHelp = 114;

// The flags a caller's modifiers may contribute; anything else, such as the numeric-pad bit, is
// dropped here and only re-added by hardwareEvent for arrows.
constexpr CGEventFlags kModifierMasks = kCGEventFlagMaskSecondaryFn | kCGEventFlagMaskControl |
                                        kCGEventFlagMaskAlternate | kCGEventFlagMaskShift |
                                        kCGEventFlagMaskCommand | kCGEventFlagMaskAlphaShift;

// Relies on the four arrow codes being consecutive, 123 through 126.
bool isArrow(CGKeyCode code) { return code >= kLeftArrow && code <= kUpArrow; }

// Keys whose events the hardware marks with Fn: the arrows, the
// navigation block and the function keys.
bool carriesFn(CGKeyCode code) {
    static constexpr std::array<CGKeyCode, 20> functionKeys = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109,
                                                               103, 111, 105, 107, 113, 106, 64, 79, 80, 90};
    if (isArrow(code)) return true;
    if (code == kHome || code == kEnd || code == kPageUp || code == kPageDown || code == kForwardDelete ||
        code == kHelp) {
        return true;
    }
    return std::find(functionKeys.begin(), functionKeys.end(), code) != functionKeys.end();
}

// Builds a bare key event; callers pass codes and flags already mapped, so no translation happens
// here.
CGEvent keyEvent(CGKeyCode code, CGEventFlags flags, bool down, bool repeat) {
    CGEvent event(down ? kCGEventKeyDown : kCGEventKeyUp);
    event.setIntegerValueField(kCGKeyboardEventKeycode, code);
    event.setIntegerValueField(kCGKeyboardEventAutorepeat, repeat ? 1 : 0);
    event.setFlags(flags);
    return event;
}

// The main menu's key equivalents, offered a key-down that reached our
// application; true when an item took it.
bool offerToMainMenu(const NSEvent& event, NSEventModifierFlags flags) {
    // Held: the chosen action may replace the main menu.
    const std::shared_ptr<NSMenu> mainMenu = NSApplication::shared().mainMenu();
    if (!mainMenu) return false;
    // Matching uses the unmodified characters; the modifiers travel separately in flags.
    const auto characters = event.charactersIgnoringModifiers();
    if (!characters || characters->empty()) return false;
    return Menus::current().performKeyEquivalent(mainMenu, *characters, flags);
}

std::string lower(std::string_view text) {
    std::string out(text);
    // Each char is cast to unsigned char first, because tolower on a negative char value is
    // undefined.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

// Every word before the last must be a modifier, matched case-insensitively; the last word is a
// key name, looked up as written. For "shift+tab", "shift" adds the Shift mask, then "tab" is the
// last part and is mapped to its code under the current layout. Empty text, a doubled or a
// trailing "+" leaves an empty part and yields nullopt, as do an unknown modifier or key name.
std::optional<KeyChord> parseKeyChord(std::string_view text) {
    KeyChord chord;
    std::optional<CGKeyCode> code;
    std::size_t start = 0;
    // Uses <= so that a trailing '+' gets one more pass with an empty part, which is then
    // rejected.
    while (start <= text.size()) {
        std::size_t plus = text.find('+', start);
        // A lone "+" at the end is no key name here; keys are named by words.
        if (plus == std::string_view::npos) plus = text.size();
        const std::string_view part = text.substr(start, plus - start);
        if (part.empty()) return std::nullopt;
        const std::string word = lower(part);
        if (plus != text.size()) {
            // A repeated modifier is OR'd in again with no effect.
            if (word == "fn") chord.modifiers |= kCGEventFlagMaskSecondaryFn;
            else if (word == "control" || word == "ctrl") chord.modifiers |= kCGEventFlagMaskControl;
            else if (word == "option" || word == "alt") chord.modifiers |= kCGEventFlagMaskAlternate;
            else if (word == "shift") chord.modifiers |= kCGEventFlagMaskShift;
            else if (word == "command" || word == "cmd") chord.modifiers |= kCGEventFlagMaskCommand;
            else return std::nullopt;
        } else {
            const auto key = layoutKeyNamed(part);
            if (!key) return std::nullopt;
            code = KeyMapper::shared().codeForKey(*key);
            if (!code) return std::nullopt;
        }
        start = plus + 1;
        // The last part has been taken as the key; stop before start runs past the end.
        if (plus == text.size()) break;
    }
    if (!code) return std::nullopt;
    chord.keyCode = *code;
    return chord;
}

Keyboard& Keyboard::current() {
    static Keyboard* const keyboard = new Keyboard;  // never destroyed, see WindowServer::shared()
    // Every access first drops state left over from an earlier desktop generation.
    keyboard->sync();
    return *keyboard;
}

// Clears held keys and queued posted events; unlike reset, it does not invalidate their repeat
// timers.
void Keyboard::sync() {
    const std::uint64_t generation = Desktop::current().generation;
    if (generation_ == generation) return;
    generation_ = generation;
    held_.clear();
    waiting_.clear();
}

void Keyboard::reset() {
    for (Held& h : held_) stopRepeating(h);
    held_.clear();
    waiting_.clear();
}

KeyChord Keyboard::hardwareEvent(CGKeyCode keyCode, CGEventFlags modifiers) {
    KeyChord out{keyCode, modifiers & kModifierMasks};
    // Example: Fn held with the Down Arrow (125) sends Page Down (121). carriesFn then keeps the
    // Fn flag, and since 121 is no arrow, the numeric-pad flag is not set.
    if (modifiers & kCGEventFlagMaskSecondaryFn) {
        // A laptop's Fn layer over the arrows and Delete.
        switch (keyCode) {
            case kDownArrow: out.keyCode = kPageDown; break;
            case kUpArrow: out.keyCode = kPageUp; break;
            case kLeftArrow: out.keyCode = kHome; break;
            case kRightArrow: out.keyCode = kEnd; break;
            case kDelete: out.keyCode = kForwardDelete; break;
            default: break;
        }
    }
    // The hardware's own mark on those keys, held or not; other keys carry
    // Fn only while it is held.
    if (carriesFn(out.keyCode)) out.modifiers |= kCGEventFlagMaskSecondaryFn;
    // Only keys that are still arrows after the Fn layer carry the numeric-pad flag.
    if (isArrow(out.keyCode)) out.modifiers |= kCGEventFlagMaskNumericPad;
    return out;
}

CGEventFlags Keyboard::heldModifierFlags() const {
    // Fn and the numeric-pad bit are left out: hardwareEvent adds them per key, so they say
    // nothing about what else is held.
    constexpr CGEventFlags kept = kCGEventFlagMaskControl | kCGEventFlagMaskAlternate | kCGEventFlagMaskShift |
                                  kCGEventFlagMaskCommand | kCGEventFlagMaskAlphaShift;
    CGEventFlags flags = 0;
    // Each held key's flags are the modifiers it was pressed with, so the result is their union.
    for (const Held& h : held_) flags |= h.flags & kept;
    return flags;
}

Keyboard::Held* Keyboard::find(CGKeyCode physical) {
    for (Held& h : held_)
        if (h.physical == physical) return &h;
    return nullptr;
}

bool Keyboard::isHeld(CGKeyCode keyCode) const {
    return std::any_of(held_.begin(), held_.end(), [&](const Held& h) { return h.physical == keyCode; });
}

void Keyboard::press(CGKeyCode keyCode, CGEventFlags modifiers) {
    if (Held* already = find(keyCode)) {
        // A key already down does not go down again; it keeps repeating.
        (void)already;
        return;
    }
    // The code and flags computed now are stored with the held key, so its repeats and key-up
    // carry them even if later calls pass other modifiers.
    const KeyChord chord = hardwareEvent(keyCode, modifiers);
    // Only the key pressed last repeats.
    for (Held& h : held_) stopRepeating(h);
    held_.push_back(Held{keyCode, chord.keyCode, chord.modifiers, nullptr});
    // Routed with posted false, so a hardware key is offered to shortcuts, menus and local
    // monitors.
    route(keyEvent(chord.keyCode, chord.modifiers, true, false), false);
    // Routing may have reset the desktop or released the key.
    if (Held* h = find(keyCode)) startRepeating(*h);
}

void Keyboard::release(CGKeyCode keyCode, CGEventFlags modifiers) {
    CGKeyCode sent;
    CGEventFlags flags;
    if (Held* h = find(keyCode)) {
        stopRepeating(*h);
        sent = h->sent;
        flags = h->flags;
        // Erased by an index derived from the pointer; h is invalid afterwards, which is why sent
        // and flags were copied first.
        held_.erase(held_.begin() + (h - held_.data()));
    } else {
        // A key that is not held is mapped afresh from the modifiers given now.
        const KeyChord chord = hardwareEvent(keyCode, modifiers);
        sent = chord.keyCode;
        flags = chord.modifiers;
    }
    route(keyEvent(sent, flags, false, false), false);
}

void Keyboard::tap(CGKeyCode keyCode, CGEventFlags modifiers) {
    // If routing the key-down released the key or reset the desktop, release still sends a key-up,
    // mapped from modifiers.
    press(keyCode, modifiers);
    release(keyCode, modifiers);
}

// Each release erases the last entry, so keys go up in reverse order of pressing and the loop ends
// once none is held.
void Keyboard::releaseAll() {
    while (!held_.empty()) release(held_.back().physical);
}

void Keyboard::startRepeating(Held& held) {
    const Desktop::KeyRepeat& settings = Desktop::current().keyRepeat;
    // With repeat disabled in the desktop settings, no timer is made and a held key sends only its
    // key-down.
    if (!settings.enabled) return;
    const CGKeyCode physical = held.physical;
    const double interval = settings.interval;
    // The callbacks capture the physical key, not the Held, because held_ can grow or shrink and
    // move its entries; each firing looks the key up again.
    held.repeat = RunLoop::main().scheduledTimer(settings.delay, false, [this, physical, interval](Timer&) {
        Held* h = find(physical);
        // The key was let go, or the desktop reset, before the delay ran out.
        if (!h) return;
        // Built now while h is valid, since routing may later erase it.
        const CGEvent repeat = keyEvent(h->sent, h->flags, true, true);
        // The interval timer replaces the one-shot in h->repeat before the first repeat is routed,
        // so if that routing releases the key, stopRepeating invalidates the interval timer.
        h->repeat = RunLoop::main().scheduledTimer(interval, true, [this, physical](Timer& timer) {
            Held* again = find(physical);
            if (!again) {
                // A repeating timer has to end itself once its key is gone.
                timer.invalidate();
                return;
            }
            route(keyEvent(again->sent, again->flags, true, true), false);
        });
        route(repeat, false);
    });
}

void Keyboard::stopRepeating(Held& held) {
    // Null afterwards, so stopping twice does nothing more.
    if (held.repeat) held.repeat->invalidate();
    held.repeat = nullptr;
}

void Keyboard::posted(const CGEvent& event) {
    sync();
    // Queued even when idle; drain then routes it at once, keeping first-in first-out order with
    // anything already waiting.
    waiting_.push_back(event);
    // Inside a route, the route's own end drains the queue once routing_ is back to zero.
    if (routing_ == 0) drain();
}

void Keyboard::drain() {
    // route calls drain at its end, so a drain already running returns here and its own loop takes
    // the remaining events in order.
    if (draining_) return;
    draining_ = true;
    while (!waiting_.empty()) {
        const CGEvent event = waiting_.front();
        waiting_.pop_front();
        route(event, true);
    }
    draining_ = false;
}

void Keyboard::route(const CGEvent& event, bool posted) {
    Desktop& d = Desktop::current();
    KeyDelivery record;
    // Filled while routing and appended only if the desktop generation is unchanged at the end.
    record.time = RunLoop::main().now();
    record.keyCode = event.keyCode();
    record.flags = event.flags();
    record.keyDown = event.type() == kCGEventKeyDown;
    record.isRepeat = event.integerValueField(kCGKeyboardEventAutorepeat) != 0;
    record.posted = posted;
    // Captured so that a desktop reset caused by anything run while routing can be detected.
    const std::uint64_t generation = d.generation;
    const pid_t self = d.selfPid();
    // A key going down takes every help tag away, wherever it goes.
    if (record.keyDown) ui::hideHelpTags();
    // Nonzero while routing; posted events arriving in this window only queue.
    ++routing_;

    // A process that has quit receives nothing: its shortcuts, menus and
    // windows are gone with it.
    const App* selfApp = d.app(self);
    // With no app record for our process, it counts as running.
    const bool selfRuns = !selfApp || d.isRunning(*selfApp);
    bool taken = false;
    // Posted events, and any event once we have quit, skip both shortcuts and menus; an open menu
    // swallows every key the shortcuts leave.
    if (!posted && selfRuns) {
        if (GlobalShortcuts::shared().handleKeyEvent(record.keyCode, record.flags, record.keyDown,
                                                     record.isRepeat)) {
            record.receiver = self;
            record.outcome = KeyDelivery::Outcome::shortcut;
            taken = true;
        } else if (Menus::current().handleKeyWhileMenuOpen(event)) {
            record.receiver = self;
            record.outcome = KeyDelivery::Outcome::menu;
            taken = true;
        }
    }
    if (!taken) {
        // Once we have quit, no window of ours counts as key, even one still marked key.
        NSWindow* key = selfRuns ? WindowServer::shared().keyWindow() : nullptr;
        const App* front = d.frontmostApp();
        // No key window and another application frontmost: it receives the key. No key window and
        // nothing frontmost, or we have quit: nobody does. Otherwise we receive it, through a key
        // window, or as an application when we are frontmost without one.
        if (!key && front && !front->isSelf) {
            record.receiver = front->pid;
            record.outcome = KeyDelivery::Outcome::otherApplication;
        } else if (!key && (!front || !selfRuns)) {
            record.outcome = KeyDelivery::Outcome::nobody;
        } else {
            record.receiver = self;
            std::shared_ptr<NSEvent> ns = NSEvent::eventWithCGEvent(event);
            // Used when no NSEvent can be built from the CG event: one is made from the recorded
            // type, code, device-independent flags and repeat mark.
            if (!ns) {
                ns = NSEvent::keyEventWithoutCGEvent(record.keyDown ? NSEventType::keyDown : NSEventType::keyUp,
                                                     record.keyCode, record.flags & NSEventModifierFlagDeviceIndependentFlagsMask,
                                                     record.isRepeat);
            }
            // Our own posted keys pass our monitors by.
            if (!posted) ns = NSEvent::dispatchToLocalMonitors(std::move(ns));
            // A monitor returning null swallowed the event.
            if (!ns) {
                record.outcome = KeyDelivery::Outcome::monitor;
            } else {
                // A monitor may have moved key status. Without a key window
                // the key reaches the application alone.
                NSWindow* target = WindowServer::shared().keyWindow();
                // Default outcome; the steps below overwrite it only when the main menu,
                // cancelOperation or a default button takes the key, so a recorder's key keeps it.
                record.outcome = target ? KeyDelivery::Outcome::window : KeyDelivery::Outcome::application;
                const NSEventModifierFlags flags = ns->modifierFlags() & NSEventModifierFlagDeviceIndependentFlagsMask;
                // A recorder that records takes every key first, Escape as
                // its cancel, Command-Q too.
                const bool recorded = target && ns->type() == NSEventType::keyDown && target->contentView() &&
                                      ui::handleKeyDownInViewTree(*target->contentView(), ns->keyCode(), flags);
                // The main menu is offered every key-down the recorder did not take, even without
                // a key window and even for posted events.
                if (!recorded && ns->type() == NSEventType::keyDown && offerToMainMenu(*ns, flags)) {
                    record.outcome = KeyDelivery::Outcome::keyEquivalent;
                } else if (!recorded && target && ns->type() == NSEventType::keyDown) {
                    // Checked only after the main menu declined, so a menu item with Escape as its
                    // equivalent wins.
                    if (ns->keyCode() == kEscape) {
                        target->cancelOperation();
                        record.outcome = KeyDelivery::Outcome::cancelOperation;
                    } else if ((ns->keyCode() == kReturn || ns->keyCode() == kKeypadEnter) && target->contentView() &&
                               ui::performDefaultButtonInViewTree(*target->contentView())) {
                        record.outcome = KeyDelivery::Outcome::defaultButton;
                    }
                }
            }
        }
    }

    --routing_;
    // Something on the way may have reset the desktop: the record and the
    // waiting keys belong to the one before.
    if (d.generation != generation) {
        // sync sees the new generation and clears held keys and waiting events; this record is
        // dropped and the queue is not drained.
        sync();
        return;
    }
    // The journal gets every delivery; the desktop's list gets it only while keepKeyDeliveries is
    // set.
    if (d.keepKeyDeliveries) d.keyDeliveries.push_back(record);
    Journal::current().record(KeyEntry{record.keyCode, record.flags, record.keyDown, record.isRepeat, record.posted,
                                       record.receiver, record.outcome});
    // Routes the posted events that waited for this one; nested routes leave that to the
    // outermost.
    if (routing_ == 0) drain();
}

}  // namespace platform::sim
