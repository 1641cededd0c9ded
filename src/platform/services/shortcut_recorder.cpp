/*
 * Turns a shortcut into menu-style text: modifier signs from the stored bits in a fixed order,
 * then the key's text, looked up through the key mapper under the current layout. The recorder's
 * body reads the name's current shortcut each time it is built. It wires the control's record,
 * clear and recording callbacks to the shared global-shortcut facility.
 */
#include "platform/services/shortcut_recorder.h"

#include "platform/services/key_mapper.h"

namespace platform {
namespace {

// Keys that type nothing to show, or that menus show by a sign.
std::string keyText(CGKeyCode keyCode) {
    // Resolves the code to a named key, using the published fallback, so the signs and names below
    // also apply to codes that the current layout leaves unnamed.
    const auto key = KeyMapper::shared().keyForCode(keyCode);
    if (key) {
        switch (*key) {
        case LayoutKey::space: return "Space";
        case LayoutKey::return_: return "\u21A9";
        case LayoutKey::keypadEnter: return "\u2324";
        case LayoutKey::tab: return "\u21E5";
        case LayoutKey::delete_: return "\u232B";
        case LayoutKey::forwardDelete: return "\u2326";
        case LayoutKey::escape: return "\u238B";
        case LayoutKey::keypadClear: return "\u2327";
        case LayoutKey::home: return "\u2196";
        case LayoutKey::end: return "\u2198";
        case LayoutKey::pageUp: return "\u21DE";
        case LayoutKey::pageDown: return "\u21DF";
        case LayoutKey::leftArrow: return "\u2190";
        case LayoutKey::rightArrow: return "\u2192";
        case LayoutKey::downArrow: return "\u2193";
        case LayoutKey::upArrow: return "\u2191";
        case LayoutKey::help: return "Help";
        default: break;
        }
        // Only names made of f followed by a digit pass this check, so the letter key f and
        // forwardDelete do not; f5 becomes "F5".
        const std::string_view name = layoutKeyName(*key);
        // f1 ... f20
        if (name.size() >= 2 && name[0] == 'f' && name[1] >= '1' && name[1] <= '9')
            return "F" + std::string(name.substr(1));
    }
    std::string typed = KeyMapper::shared().characters(keyCode, false);
    // Only text whose first byte is above a space is shown. Only ASCII letters are upper-cased, so
    // German code 27 shows "ß" while code 0 shows "A".
    if (!typed.empty() && static_cast<unsigned char>(typed[0]) > ' ') {
        for (char& c : typed)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return typed;
    }
    // Keys that type nothing printable fall back to their name; for example, eisu shows "eisu".
    if (key) return std::string(layoutKeyName(*key));
    // A code no key of the layout has.
    return "Key " + std::to_string(keyCode);
}

}  // namespace

// With carbonModifiers 4352 (0x1100, control and command) and key code 49, this gives "⌃⌘Space".
std::string shortcutDisplayText(const Shortcut& shortcut) {
    std::string text;
    if (shortcut.carbonModifiers & kShortcutControlBit) text += "\u2303";
    if (shortcut.carbonModifiers & kShortcutOptionBit) text += "\u2325";
    if (shortcut.carbonModifiers & kShortcutShiftBit) text += "\u21E7";
    if (shortcut.carbonModifiers & kShortcutCommandBit) text += "\u2318";
    return text + keyText(shortcut.keyCode);
}

ui::View ShortcutRecorder::body() const {
    const auto current = GlobalShortcuts::shared().shortcut(name);
    // The actions capture a copy of the name, so they do not depend on this recorder value staying
    // alive.
    const ShortcutName n = name;
    ui::RecorderActions actions;
    actions.record = [n](std::uint16_t keyCode, std::uint64_t flags) {
        GlobalShortcuts::shared().record(n, Shortcut::fromEventFlags(keyCode, flags));
    };
    actions.clear = [n] { GlobalShortcuts::shared().clear(n); };
    actions.beginRecording = [] { GlobalShortcuts::shared().beginRecording(); };
    actions.endRecording = [] { GlobalShortcuts::shared().endRecording(); };
    return ui::Recorder(current ? shortcutDisplayText(*current) : std::string(), std::move(actions));
}

}  // namespace platform
