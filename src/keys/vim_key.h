#pragma once
// The vim-style names of keys with their modifiers, as the key bindings speak
// of them (`j`, `G`, `controlD`, `dollarSign`).

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string_view>

#include "keys/keyboard_key.h"

class VimKey {
public:
    // Cases that are C++ keywords take a trailing underscore; their raw
    // values are the plain words. The digit cases' raw values are the digit
    // characters ("0" to "9"); every other raw value is the case name.
    enum Case : std::uint8_t {
        A, a, B, b, backspace, backtick, C, c, caret, colon, comma, controlB, controlD,
        controlF, controlH, controlJ, controlLeftArrow, controlLeftBracket, controlM, controlN,
        controlP, controlR, controlRightArrow, controlU, D, d, delete_, dollarSign, dot,
        doubleQuote, downArrow, E, e, end, enter, exclamationMark, eight, escape, F, f, five,
        four, G, g, H, h, home, I, i, interrogationMark, J, j, k, L, l, leftArrow, leftBrace,
        leftBracket, leftChevron, leftParenthesis, M, minus, N, n, nine, O, o, one, P, p,
        pageDown, pageUp, percent, plus, q, R, r, return_, rightArrow, rightBrace,
        rightBracket, rightChevron, rightParenthesis, S, s, semicolon, seven, shiftDownArrow,
        shiftLeftArrow, shiftRightArrow, shiftUpArrow, singleQuote, six, slash, space, T, t,
        three, tilde, two, U, u, underscore, upArrow, V, v, W, w, X, x, Y, y, Z, z, zero,
    };
    static constexpr std::size_t caseCount = 115;

    constexpr VimKey(Case c) noexcept : case_(c) {}
    constexpr operator Case() const noexcept { return case_; }

    // The case whose raw value is exactly `rawValue` (case-sensitive, whole
    // text), or none: "0" gives `zero`, "zero" gives nothing.
    static std::optional<VimKey> fromRawValue(std::string_view rawValue);
    std::string_view rawValue() const noexcept;

    // The vim name of `key` with these modifiers, or none. Fn never takes
    // part; only no modifier, Shift alone and Control alone can have a name.
    static std::optional<VimKey> from(KeyboardKey key, bool control, bool option, bool shift,
                                      bool command);

    static const std::array<VimKey, caseCount>& allCases();

private:
    Case case_;
};

static_assert(sizeof(VimKey) == 1);
static_assert(VimKey::zero + 1 == VimKey::caseCount);

inline std::ostream& operator<<(std::ostream& os, VimKey key) { return os << key.rawValue(); }

// Vim keys hash through their raw-value texts.
template <>
struct std::hash<VimKey> {
    std::size_t operator()(VimKey key) const noexcept {
        return std::hash<std::string_view>{}(key.rawValue());
    }
};
