#pragma once
// Conversion between keyboard events and key combinations, through the
// keyboard-layout key mapper, so that a combination names the key the
// current layout puts on the pressed key.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "keys/key_combination.h"
#include "platform/events/cg_event.h"

struct KeyCombinationAdaptor {
    KeyCombinationAdaptor() = delete;

    // Keys whose events carry the Fn flag on keyboards that reach them
    // through Fn (Page Down on a laptop is Fn+Down); a combination made from
    // an event of one of them never has `fn`.
    static constexpr std::array<KeyboardKey, 9> navigationKeysWithoutFn = {
        KeyboardKey::downArrow, KeyboardKey::end,      KeyboardKey::home,
        KeyboardKey::keypadEnter, KeyboardKey::leftArrow, KeyboardKey::pageDown,
        KeyboardKey::pageUp,    KeyboardKey::rightArrow, KeyboardKey::upArrow,
    };

    // The published virtual key code of each key, in KeyboardKey order: US
    // ANSI codes, plus the Japanese and ISO keys' own. atSign, caret and colon
    // have none of their own and take the code of the US key in their place
    // (leftBracket, equal, quote).
    static constexpr std::array<std::uint16_t, KeyboardKey::caseCount> fallbackKeyCodes = {
        0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17,  // a ... t
        18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,            // one ... zero
        30, 31, 32, 33, 34, 35, 37, 38, 39, 40, 41, 42,            // rightBracket ... backslash
        43, 44, 45, 46, 47, 50,                                    // comma ... grave
        65, 67, 69, 71, 75, 76, 78, 81,                            // keypadDecimal ... keypadEquals
        82, 83, 84, 85, 86, 87, 88, 89, 91, 92,                    // keypadZero ... keypadNine
        36, 48, 49, 51, 53,                                        // return ... escape
        64, 79, 80, 90, 96, 97, 98, 99, 100, 101, 103, 105, 106,   // f17 ... f16
        107, 109, 111, 113,                                        // f14 ... f15
        114, 115, 116, 117, 118, 119, 120, 121, 122,               // help ... f1
        123, 124, 125, 126,                                        // leftArrow ... upArrow
        93, 94, 95, 102, 104, 33, 24, 39, 10,                      // yen ... section
    };

    // The combination of a keyboard event, or none when the key mapper knows
    // no key for its key code.
    static std::optional<KeyCombination> from(const platform::CGEvent& cgEvent);
    // New keyboard events in posting order: [down] for a press, [up] for a
    // release, [down, up] for both. An event that cannot be made is left out.
    static std::vector<platform::CGEventRef> toCGEvents(const KeyCombination& from);
    // One key-down or key-up carrying exactly the combination's modifiers, or
    // none when the event cannot be made.
    static platform::CGEventRef keyboardEvent(const KeyCombination& for_, bool keyDown);
};
