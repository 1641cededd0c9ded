#pragma once
// The keyboard-layout key mapper: names keys by what they are (a letter, a
// digit, a punctuation mark, a keypad, function or navigation key) rather than
// by their virtual key codes, and translates between the two under the current
// keyboard layout. Also tells which character a key types under the layout,
// for key events.
//
// Layouts: "us" (US ANSI, plus the ISO section key), "de" (German QWERTZ on
// an ISO keyboard: y and z trade places, umlauts and other keys without a
// name, the caret key left of 1) and "jis" (Japanese JIS, with its own
// yen, underscore, keypad comma, eisu and kana keys, and atSign, caret and
// colon where the US layout has leftBracket, equal and quote).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Every key the mapper can name. Case names that are C++ keywords take a
// trailing underscore; their names (layoutKeyName) are the plain words.
enum class LayoutKey : std::uint8_t {
    a, s, d, f, h, g, z, x, c, v, b, q, w, e, r, y, t,
    one, two, three, four, six, five, equal, nine, seven, minus, eight, zero,
    rightBracket, o, u, leftBracket, i, p, l, j, quote, k, semicolon, backslash,
    comma, slash, n, m, period, grave,
    keypadDecimal, keypadMultiply, keypadPlus, keypadClear, keypadDivide, keypadEnter,
    keypadMinus, keypadEquals, keypadZero, keypadOne, keypadTwo, keypadThree, keypadFour,
    keypadFive, keypadSix, keypadSeven, keypadEight, keypadNine,
    return_, tab, space, delete_, escape,
    f17, f18, f19, f20, f5, f6, f7, f3, f8, f9, f11, f13, f16, f14, f10, f12, f15,
    help, home, pageUp, forwardDelete, f4, end, f2, pageDown, f1,
    leftArrow, rightArrow, downArrow, upArrow,
    yen, underscore, keypadComma, eisu, kana, atSign, caret, colon, section,
};

inline constexpr std::size_t kLayoutKeyCount = 109;

// The key's name, e.g. "leftBracket", "return".
std::string_view layoutKeyName(LayoutKey key);
// The key with exactly that name, or none.
std::optional<LayoutKey> layoutKeyNamed(std::string_view name);

class KeyMapper {
public:
    // The one mapper of the process.
    static KeyMapper& shared();

    // Switches the current layout; an unknown identifier leaves it unchanged
    // and answers false.
    bool setCurrentLayout(std::string_view identifier);
    std::string_view currentLayout() const;
    static const std::array<std::string_view, 3>& availableLayouts();

    // The key that the current layout puts on `keyCode`; where it puts none
    // that the mapper can name, the key whose published code it is (US ANSI
    // for the codes the US keyboard has, so 33, 24 and 39 give leftBracket,
    // equal and quote); none for a code no key has.
    std::optional<LayoutKey> keyForCode(std::uint16_t keyCode) const;
    // The code of `key` under the current layout, or none when the layout
    // has no key that types it.
    std::optional<std::uint16_t> codeForKey(LayoutKey key) const;
    // What `keyCode` types under the current layout, without or with Shift,
    // as UTF-8; empty when it types nothing or no such key exists.
    std::string characters(std::uint16_t keyCode, bool shift) const;

    KeyMapper(const KeyMapper&) = delete;
    KeyMapper& operator=(const KeyMapper&) = delete;

    struct Layout;

private:
    KeyMapper();
    const Layout* current_;
};

}  // namespace platform
