/*
 * Converts between keyboard events and key combinations through the shared key mapper. Going in, a
 * key code becomes a layout key, a translation table turns it into a KeyboardKey, and the event's
 * flags become the modifiers. Going out, the mapper gives the key's code in the current layout, or
 * a fixed fallback table does, and each new event carries exactly the combination's flags. The two
 * tables are built once, on first use, from the names that both sides share.
 */
#include "keys/key_combination_adaptor.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>

#include "platform/services/key_mapper.h"

using namespace platform;

namespace {

// The key mapper names keys with the same names as KeyboardKey's raw values;
// these tables translate between the two namings once.
struct KeyTranslation {
    // toLayout is indexed by KeyboardKey case. fromLayout is indexed by layout key and stays empty
    // for layout keys that no KeyboardKey names, which makes from() answer none.
    std::array<LayoutKey, KeyboardKey::caseCount> toLayout{};
    std::array<std::optional<KeyboardKey>, kLayoutKeyCount> fromLayout{};

    // Aborts the process on first use if the mapper lacks any KeyboardKey's name. Every toLayout
    // entry is therefore a real layout key.
    KeyTranslation() {
        for (KeyboardKey key : KeyboardKey::allCases()) {
            const auto layoutKey = layoutKeyNamed(key.rawValue());
            if (!layoutKey) {
                std::fprintf(stderr, "the key mapper has no key named %.*s\n",
                             static_cast<int>(key.rawValue().size()), key.rawValue().data());
                std::abort();
            }
            toLayout[key] = *layoutKey;
            fromLayout[static_cast<std::size_t>(*layoutKey)] = key;
        }
    }
};

const KeyTranslation& translation() {
    // A function-local static is initialised exactly once, even when first reached from several
    // threads.
    static const KeyTranslation table;
    return table;
}

// A linear scan over the nine keys, matching by raw value.
bool isNavigationKeyWithoutFn(KeyboardKey key) {
    for (KeyboardKey navigationKey : KeyCombinationAdaptor::navigationKeysWithoutFn) {
        if (navigationKey.rawValue() == key.rawValue()) return true;
    }
    return false;
}

}  // namespace

std::optional<KeyCombination> KeyCombinationAdaptor::from(const CGEvent& cgEvent) {
    const std::int64_t keyCode = CGEventGetIntegerValueField(cgEvent, kCGKeyboardEventKeycode);
    // Codes outside 0 to 0xFFFF are rejected before the narrowing cast, so they cannot wrap onto
    // another key.
    if (keyCode < 0 || keyCode > 0xFFFF) return std::nullopt;
    const auto layoutKey = KeyMapper::shared().keyForCode(static_cast<std::uint16_t>(keyCode));
    if (!layoutKey) return std::nullopt;
    const auto key = translation().fromLayout[static_cast<std::size_t>(*layoutKey)];
    if (!key) return std::nullopt;

    const CGEventFlags flags = CGEventGetFlags(cgEvent);
    // A laptop's Fn+Down arrives as pageDown with the Fn flag set. The key is in the navigation
    // list, so the result is a plain pageDown.
    const bool fn =
        isNavigationKeyWithoutFn(*key) ? false : (flags & kCGEventFlagMaskSecondaryFn) != 0;
    const bool control = (flags & kCGEventFlagMaskControl) != 0;
    const bool option = (flags & kCGEventFlagMaskAlternate) != 0;
    const bool shift = (flags & kCGEventFlagMaskShift) != 0;
    const bool command = (flags & kCGEventFlagMaskCommand) != 0;
    // Every event type other than key-down is taken as a release.
    const KeyCombinationAction action = CGEventGetType(cgEvent) == kCGEventKeyDown
                                            ? KeyCombinationAction::press
                                            : KeyCombinationAction::release;
    // The vim name follows from the key and the four flags (not Fn).
    return KeyCombination(*key, fn, control, option, shift, command, action);
}

std::vector<CGEventRef> KeyCombinationAdaptor::toCGEvents(const KeyCombination& from) {
    std::vector<CGEventRef> events;
    // A press gives [down], a release [up] and both [down, up], the order in which they are to be
    // posted.
    const KeyCombinationAction action = from.action();
    if (action == KeyCombinationAction::press || action == KeyCombinationAction::both) {
        if (auto event = keyboardEvent(from, true)) events.push_back(std::move(event));
    }
    if (action == KeyCombinationAction::release || action == KeyCombinationAction::both) {
        if (auto event = keyboardEvent(from, false)) events.push_back(std::move(event));
    }
    return events;
}

CGEventRef KeyCombinationAdaptor::keyboardEvent(const KeyCombination& for_, bool keyDown) {
    const auto layoutCode = KeyMapper::shared().codeForKey(translation().toLayout[for_.key()]);
    // When the current layout has no code for the key, the fixed code in KeyboardKey order is
    // used.
    const CGKeyCode keyCode = layoutCode ? *layoutCode : fallbackKeyCodes[for_.key()];
    CGEventRef event = CGEventCreateKeyboardEvent(nullptr, keyCode, keyDown);
    // A failed creation returns null, which toCGEvents leaves out of its list.
    if (!event) return nullptr;
    // New events start with whatever modifiers are held; the combination's
    // own must be the only ones.
    CGEventSetFlags(*event, 0);
    const std::pair<bool, CGEventFlags> masks[] = {
        {for_.fn(), kCGEventFlagMaskSecondaryFn}, {for_.control(), kCGEventFlagMaskControl},
        {for_.option(), kCGEventFlagMaskAlternate}, {for_.shift(), kCGEventFlagMaskShift},
        {for_.command(), kCGEventFlagMaskCommand},
    };
    // Each set modifier is OR'ed onto the cleared flags. For Shift with Command, the event ends
    // with exactly the Shift and Command masks.
    for (const auto& [isSet, mask] : masks) {
        if (isSet) CGEventSetFlags(*event, CGEventGetFlags(*event) | mask);
    }
    return event;
}
