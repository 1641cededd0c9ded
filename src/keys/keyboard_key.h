#pragma once
// A key named by what it is rather than by its virtual key code, as the
// keyboard-layout key mapper names keys. Cases are listed in the mapper's
// order; the first 47 follow their US virtual key codes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string_view>

class KeyboardKey {
public:
    // Cases that are C++ keywords take a trailing underscore; their raw
    // values are the plain words ("return", "delete").
    enum Case : std::uint8_t {
        a, s, d, f, h, g, z, x, c, v, b, q, w, e, r, y, t, one, two, three, four, six, five,
        equal, nine, seven, minus, eight, zero, rightBracket, o, u, leftBracket, i, p, l, j,
        quote, k, semicolon, backslash, comma, slash, n, m, period, grave, keypadDecimal,
        keypadMultiply, keypadPlus, keypadClear, keypadDivide, keypadEnter, keypadMinus,
        keypadEquals, keypadZero, keypadOne, keypadTwo, keypadThree, keypadFour, keypadFive,
        keypadSix, keypadSeven, keypadEight, keypadNine, return_, tab, space, delete_, escape,
        f17, f18, f19, f20, f5, f6, f7, f3, f8, f9, f11, f13, f16, f14, f10, f12, f15, help,
        home, pageUp, forwardDelete, f4, end, f2, pageDown, f1, leftArrow, rightArrow,
        downArrow, upArrow, yen, underscore, keypadComma, eisu, kana, atSign, caret, colon,
        section,
    };
    static constexpr std::size_t caseCount = 109;

    constexpr KeyboardKey(Case c) noexcept : case_(c) {}
    constexpr operator Case() const noexcept { return case_; }

    // The case whose raw value is exactly `rawValue` (case-sensitive, whole
    // text), or none.
    static std::optional<KeyboardKey> fromRawValue(std::string_view rawValue);
    // The case name.
    std::string_view rawValue() const noexcept;

    static const std::array<KeyboardKey, caseCount>& allCases();

private:
    Case case_;
};

static_assert(sizeof(KeyboardKey) == 1);
static_assert(KeyboardKey::section + 1 == KeyboardKey::caseCount);

inline std::ostream& operator<<(std::ostream& os, KeyboardKey key) { return os << key.rawValue(); }

// Keys hash through their raw-value texts.
template <>
struct std::hash<KeyboardKey> {
    std::size_t operator()(KeyboardKey key) const noexcept {
        return std::hash<std::string_view>{}(key.rawValue());
    }
};
