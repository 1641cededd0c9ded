/*
 * Backs KeyboardKey with one table of raw names in case order. A case's number indexes its name,
 * and a name's position is its case.
 */
#include "keys/keyboard_key.h"

#include <utility>

namespace {

// Entry i is the raw value of case i, so this list must keep the enum's order. Keyword cases
// appear here as the plain words.
constexpr std::array<std::string_view, KeyboardKey::caseCount> kRawValues = {
        "a", "s", "d", "f", "h", "g", "z", "x", "c", "v", "b", "q", "w", "e", "r", "y", "t",
        "one", "two", "three", "four", "six", "five", "equal", "nine", "seven", "minus",
        "eight", "zero", "rightBracket", "o", "u", "leftBracket", "i", "p", "l", "j", "quote",
        "k", "semicolon", "backslash", "comma", "slash", "n", "m", "period", "grave",
        "keypadDecimal", "keypadMultiply", "keypadPlus", "keypadClear", "keypadDivide",
        "keypadEnter", "keypadMinus", "keypadEquals", "keypadZero", "keypadOne", "keypadTwo",
        "keypadThree", "keypadFour", "keypadFive", "keypadSix", "keypadSeven", "keypadEight",
        "keypadNine", "return", "tab", "space", "delete", "escape", "f17", "f18", "f19", "f20",
        "f5", "f6", "f7", "f3", "f8", "f9", "f11", "f13", "f16", "f14", "f10", "f12", "f15",
        "help", "home", "pageUp", "forwardDelete", "f4", "end", "f2", "pageDown", "f1",
        "leftArrow", "rightArrow", "downArrow", "upArrow", "yen", "underscore", "keypadComma",
        "eisu", "kana", "atSign", "caret", "colon", "section",
};

// Expands the indices 0 to N-1 into one KeyboardKey each, at compile time.
template <std::size_t... I>
constexpr std::array<KeyboardKey, sizeof...(I)> makeAllCases(std::index_sequence<I...>) {
    return {KeyboardKey(static_cast<KeyboardKey::Case>(I))...};
}

}  // namespace

// A linear search that returns the first exact match. For example, "return" gives return_, while
// "Return" gives none.
std::optional<KeyboardKey> KeyboardKey::fromRawValue(std::string_view rawValue) {
    for (std::size_t i = 0; i < kRawValues.size(); ++i) {
        if (kRawValues[i] == rawValue) return KeyboardKey(static_cast<Case>(i));
    }
    return std::nullopt;
}

std::string_view KeyboardKey::rawValue() const noexcept { return kRawValues[case_]; }

const std::array<KeyboardKey, KeyboardKey::caseCount>& KeyboardKey::allCases() {
    // Built at compile time and returned by reference, so every caller sees the same array.
    static constexpr auto cases = makeAllCases(std::make_index_sequence<caseCount>{});
    return cases;
}
