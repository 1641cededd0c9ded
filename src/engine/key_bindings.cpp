/*
 * Turns each key event seen while engaged into one action. handleKeyCombination walks a static
 * table of rows in order, and the first row holding an equal pattern picks a branch. Area moves,
 * digits, settings and disengaging act on presses only; the scroll rows start the shared scroll
 * timer on a press and stop it on a release. A digit first switches the engine to manual mode on
 * the focused window, then parks the pointer. With a setting on, an unbound press with a non-Shift
 * modifier is reposted to the application beneath.
 */
#include "engine/key_bindings.h"

#include "app/settings_window.h"
#include "keys/key_combination_adaptor.h"
#include "platform/events/cg_event.h"

using namespace platform;

// In this file it is read only by the scroll-to-top row, which needs to see the g that came
// before.
std::optional<KeyCombination> lastKeyCombination;

// Stored under the key ignoreAreasWithoutScrollBars with false as its default. The static is built
// on the first call and shared by every later one.
const BoolSetting& ignoreAreasWithoutScrollBars() {
    static const BoolSetting setting("ignoreAreasWithoutScrollBars", false);
    return setting;
}

// Off by default. While it is off, the passthrough branch at the end of handleKeyCombination
// returns false for every unbound key.
const BoolSetting& allowPassthroughWhenUsingModifierKeys() {
    static const BoolSetting setting("allowPassthroughWhenUsingModifierKeys", false);
    return setting;
}

namespace {

using K = KeyboardKey;
constexpr auto both = KeyCombinationAction::both;

// A pattern: the key with the named modifiers, as a whole keystroke.
KeyCombination key(KeyboardKey k, bool control = false, bool option = false, bool shift = false,
                   bool command = false) {
    return KeyCombination(k, false, control, option, shift, command, both);
}
// A pattern given as a VimKey rather than as a key with modifier flags.
KeyCombination vim(VimKey v) { return KeyCombination(v, both); }

// One row per action. The rows that handleKeyCombination does not name in its switch fall to its
// default branch and go to scroll.
enum class Row {
    nextArea, previousArea, lastArea, firstArea, lastOrMiddleArea, firstOrMiddleArea,
    scrollDown, scrollUp, scrollDownFast, scrollUpFast, scrollToBottom, scrollToTop,
    scrollLeft, scrollRight, scrollToLeftEdge, scrollToRightEdge, digit, settings, disengage,
};

struct Binding {
    Row row;
    std::vector<KeyCombination> patterns;
};

// The rows in the order they are tested; the first match decides.
const std::vector<Binding>& bindings() {
    // Built once, on first use. Overlapping patterns are decided by this order, since the loop
    // stops at the first row that matches.
    static const std::vector<Binding> table = {
        {Row::nextArea, {key(K::downArrow), key(K::tab), key(K::n, true)}},
        {Row::previousArea, {key(K::upArrow), key(K::tab, false, false, true), key(K::p, true)}},
        {Row::lastArea, {key(K::downArrow, false, true), key(K::downArrow, false, false, false, true), key(K::end)}},
        {Row::firstArea, {key(K::upArrow, false, true), key(K::upArrow, false, false, false, true), key(K::home)}},
        {Row::lastOrMiddleArea, {key(K::downArrow, true), key(K::pageDown)}},
        {Row::firstOrMiddleArea, {key(K::upArrow, true), key(K::pageUp)}},
        {Row::scrollDown, {key(K::j)}},
        {Row::scrollUp, {key(K::k)}},
        {Row::scrollDownFast, {key(K::d), vim(VimKey::controlD), key(K::f), vim(VimKey::controlF)}},
        {Row::scrollUpFast, {key(K::u), vim(VimKey::controlU), key(K::b), vim(VimKey::controlB)}},
        {Row::scrollToBottom, {vim(VimKey::G)}},
        {Row::scrollToTop, {key(K::g)}},
        {Row::scrollLeft, {key(K::h)}},
        {Row::scrollRight, {key(K::l)}},
        {Row::scrollToLeftEdge, {key(K::zero)}},
        {Row::scrollToRightEdge, {vim(VimKey::dollarSign)}},
        {Row::digit,
         {key(K::one), key(K::two), key(K::three), key(K::four), key(K::five), key(K::six), key(K::seven),
          key(K::eight), key(K::nine)}},
        {Row::settings, {key(K::comma, false, false, false, true)}},
        {Row::disengage, {key(K::escape), key(K::return_), key(K::i)}},
    };
    return table;
}

void scroll(Row row, PagroveEngineProtocol& engine, bool isKeyUp) {
    switch (row) {
        case Row::scrollDown: engine.scrollDown(isKeyUp); break;
        case Row::scrollUp: engine.scrollUp(isKeyUp); break;
        case Row::scrollDownFast: engine.scrollDownFast(isKeyUp); break;
        case Row::scrollUpFast: engine.scrollUpFast(isKeyUp); break;
        case Row::scrollToBottom: engine.scrollToBottom(isKeyUp); break;
        case Row::scrollToTop: engine.scrollToTop(isKeyUp); break;
        case Row::scrollLeft: engine.scrollLeft(isKeyUp); break;
        case Row::scrollRight: engine.scrollRight(isKeyUp); break;
        case Row::scrollToLeftEdge: engine.scrollToLeftEdge(isKeyUp); break;
        case Row::scrollToRightEdge: engine.scrollToRightEdge(isKeyUp); break;
        default: break;
    }
}

// The switch to manual mode: the whole focused window becomes the one target.
void enterManualMode(PagroveEngineProtocol& engine) {
    // Already manual: the existing target is kept, so a second digit only moves the pointer again.
    if (engine.mode() == PagroveEngineMode::manual) return;
    engine.setMode(PagroveEngineMode::manual);
    // The auto-mode areas are dropped before the window is added. The window is then the only
    // target, and the spot methods, which measure from the first target, use it.
    engine.removeAllTargets();
    const AXEngine3 axEngine;
    if (auto bundleIdentifier = axEngine.focusedApplicationBundleIdentifier()) {
        // For listed panel apps the focused application's window is taken, for others the
        // frontmost application's.
        const bool isPanelApp = AppsWithNonActivatingPanelThatDoesNotHideAutomatically::contains(*bundleIdentifier);
        auto window = isPanelApp ? axEngine.focusedWindowOfFocusedApplication()
                                 : axEngine.focusedWindowOfFrontmostApplication();
        if (window) {
            engine.engageManual(*window);
            return;
        }
    }
    // With no bundle identifier or no window, the targets stay empty, so the spot move that
    // follows does nothing and only the flash shows.
    flashHazeOverWindow(engine);
}

// Only keys one to nine reach here, as the digit row has no other pattern; zero belongs to the
// scroll-to-left-edge row.
void moveToSpot(PagroveEngineProtocol& engine, KeyboardKey digit) {
    switch (digit) {
        case K::one: engine.moveMouseToSpot1(); break;
        case K::two: engine.moveMouseToSpot2(); break;
        case K::three: engine.moveMouseToSpot3(); break;
        case K::four: engine.moveMouseToSpot4(); break;
        case K::five: engine.moveMouseToSpot5(); break;
        case K::six: engine.moveMouseToSpot6(); break;
        case K::seven: engine.moveMouseToSpot7(); break;
        case K::eight: engine.moveMouseToSpot8(); break;
        case K::nine: engine.moveMouseToSpot9(); break;
        default: break;
    }
}

}  // namespace

// Shows the dimming panel behind the focused window and at once animates its alpha to zero, which
// gives a brief flash.
void flashHazeOverWindow(PagroveEngineProtocol& engine) {
    engine.hazeOverWindow().showBehindFocusedWindow(false);
    engine.hazeOverWindow().animator().setAlphaValue(0);
}

bool handleKeyCombination(const KeyCombination& keyCombination, PagroveEngineProtocol& engine,
                          TheCanvasProtocol& canvas) {
    // Anything but a press (a release, or a whole keystroke) counts as a release.
    const bool isPress = keyCombination.action() == KeyCombinationAction::press;
    // The first row with an equal pattern handles the event and the function returns true. This
    // holds even when the event is a release that the row ignores.
    for (const Binding& binding : bindings()) {
        bool matched = false;
        for (const KeyCombination& pattern : binding.patterns) matched = matched || keyCombination == pattern;
        if (!matched) continue;
        switch (binding.row) {
            case Row::nextArea: if (isPress) engine.selectNextArea(); break;
            case Row::previousArea: if (isPress) engine.selectPreviousArea(); break;
            case Row::lastArea: if (isPress) engine.selectLastArea(); break;
            case Row::firstArea: if (isPress) engine.selectFirstArea(); break;
            case Row::lastOrMiddleArea: if (isPress) engine.selectLastOrMiddleArea(); break;
            case Row::firstOrMiddleArea: if (isPress) engine.selectFirstOrMiddleArea(); break;
            case Row::scrollToTop:
                // The first g does nothing; a g right after a g scrolls.
                if (lastKeyCombination && *lastKeyCombination == key(K::g)) engine.scrollToTop(!isPress);
                break;
            case Row::digit:
                if (isPress) {
                    // Manual mode is set up before the move because the spot is measured from the
                    // first target, which enterManualMode makes the focused window.
                    enterManualMode(engine);
                    moveToSpot(engine, keyCombination.key());
                }
                break;
            case Row::settings: if (isPress) openSettingsWindow(); break;
            case Row::disengage: if (isPress) canvas.hideAndDisengage(); break;
            // Every remaining row is a scroll row: a press starts the timer, and a release
            // (!isPress) stops it.
            default: scroll(binding.row, engine, !isPress); break;
        }
        return true;
    }

    // Passthrough: an unbound press with Fn, Control, Option or Command goes
    // to the application underneath, after the engagement has ended.
    if (!allowPassthroughWhenUsingModifierKeys().get() || !isPress || !keyCombination.hasNonShiftModifier())
        return false;
    // The overlay disengages even when no event can be made, and the key still counts as handled.
    canvas.hideAndDisengage();
    auto events = KeyCombinationAdaptor::toCGEvents(keyCombination);
    if (events.empty()) return true;
    // Only the first event of the list is posted, at the HID tap, where hardware events enter the
    // system's event stream.
    CGEventPost(kCGHIDEventTap, *events.front());
    return true;
}
