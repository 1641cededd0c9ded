#include <gtest/gtest.h>

#include "keys/key_combination.h"
#include "keys/vim_key.h"

namespace {

using K = KeyboardKey;
using V = VimKey;
using A = KeyCombinationAction;

struct Lookup {
    KeyboardKey key;
    bool control, option, shift, command;
    std::optional<VimKey> expected;
};

TEST(VimKeyFrom, NamesTheKeyInItsModifierState) {
    const std::optional<VimKey> none;
    const Lookup lookups[] = {
        {K::j, false, false, false, false, V::j},
        {K::g, false, false, true, false, V::G},
        {K::d, true, false, false, false, V::controlD},
        {K::d, true, false, true, false, none},       // Control+Shift
        {K::j, false, true, false, false, none},      // Option
        {K::g, false, false, true, true, none},       // Command+Shift
        {K::a, true, false, false, false, none},      // only ten letters have a Control name
        {K::m, false, false, false, false, none},
        {K::m, false, false, true, false, V::M},
        {K::m, true, false, false, false, V::controlM},
        {K::k, false, false, true, false, none},
        {K::q, false, false, true, false, none},
        {K::k, false, false, false, false, V::k},
        {K::equal, false, false, false, false, none},
        {K::equal, false, false, true, false, V::plus},
        {K::four, false, false, true, false, V::dollarSign},
        {K::quote, false, false, true, false, V::doubleQuote},
        {K::six, false, false, true, false, V::caret},
        {K::caret, false, false, false, false, V::caret},
        {K::caret, false, false, true, false, none},
        {K::two, false, false, true, false, none},
        {K::downArrow, true, false, false, false, none},
        {K::upArrow, true, false, false, false, none},
        {K::leftArrow, true, false, false, false, V::controlLeftArrow},
        {K::downArrow, false, false, true, false, V::shiftDownArrow},
        {K::leftBracket, true, false, false, false, V::controlLeftBracket},
        {K::delete_, false, false, false, false, V::backspace},
        {K::forwardDelete, false, false, false, false, V::delete_},
        {K::keypadEnter, false, false, false, false, V::enter},
        {K::return_, false, false, false, false, V::return_},
        {K::period, false, false, false, false, V::dot},
        {K::grave, false, false, true, false, V::tilde},
        {K::return_, false, false, true, false, none},
    };
    for (const Lookup& l : lookups) {
        EXPECT_EQ(VimKey::from(l.key, l.control, l.option, l.shift, l.command), l.expected)
            << l.key << " control " << l.control << " option " << l.option << " shift " << l.shift
            << " command " << l.command;
    }
}

TEST(VimKeyFrom, OptionOrCommandNeverNamesAKey) {
    for (KeyboardKey key : KeyboardKey::allCases()) {
        for (int bits = 0; bits < 16; ++bits) {
            const bool control = bits & 1, option = bits & 2, shift = bits & 4, command = bits & 8;
            if (!option && !command && !(control && shift)) continue;
            EXPECT_EQ(VimKey::from(key, control, option, shift, command), std::nullopt) << key;
        }
    }
}

TEST(VimKeyFrom, SomeKeysHaveNoNameInAnyState) {
    const KeyboardKey nameless[] = {
        K::backslash, K::tab, K::keypadDecimal, K::keypadMultiply, K::keypadPlus, K::keypadClear,
        K::keypadDivide, K::keypadMinus, K::keypadEquals, K::keypadZero, K::keypadFive,
        K::keypadNine, K::keypadComma, K::f1, K::f5, K::f12, K::f20, K::help, K::yen,
        K::underscore, K::eisu, K::kana, K::atSign, K::colon, K::section,
    };
    for (KeyboardKey key : nameless) {
        for (int bits = 0; bits < 16; ++bits) {
            EXPECT_EQ(VimKey::from(key, bits & 1, bits & 2, bits & 4, bits & 8), std::nullopt)
                << key;
        }
    }
}

TEST(VimKeyFrom, FnTakesNoPart) {
    const KeyCombination fnControlD(K::d, true, true, false, false, false, A::press);
    EXPECT_EQ(fnControlD.vimKey(), V::controlD);
    const KeyCombination fnJ(K::j, true, false, false, false, false, A::press);
    EXPECT_EQ(fnJ.vimKey(), V::j);
}

TEST(KeyCombinationFromVimKey, EveryNameGivesAKeyThatIsNamedBackTheSame) {
    for (VimKey name : VimKey::allCases()) {
        const KeyCombination combination(name, A::release);
        EXPECT_EQ(combination.vimKey(), name);
        EXPECT_EQ(combination.action(), A::release);
        EXPECT_FALSE(combination.fn() || combination.option() || combination.command()) << name;
        EXPECT_FALSE(combination.shift() && combination.control()) << name;
        EXPECT_EQ(VimKey::from(combination.key(), combination.control(), false,
                               combination.shift(), false),
                  name);
    }
}

TEST(KeyCombinationFromVimKey, TakesTheKeyAndModifiersOfTheName) {
    struct Expected {
        VimKey name;
        KeyboardKey key;
        bool shift, control;
    };
    const Expected expected[] = {
        {V::backspace, K::delete_, false, false},   {V::delete_, K::forwardDelete, false, false},
        {V::enter, K::keypadEnter, false, false},   {V::dot, K::period, false, false},
        {V::backtick, K::grave, false, false},      {V::singleQuote, K::quote, false, false},
        {V::zero, K::zero, false, false},           {V::j, K::j, false, false},
        {V::G, K::g, true, false},                  {V::dollarSign, K::four, true, false},
        {V::caret, K::six, true, false},            {V::tilde, K::grave, true, false},
        {V::shiftUpArrow, K::upArrow, true, false}, {V::controlD, K::d, false, true},
        {V::controlLeftBracket, K::leftBracket, false, true},
        {V::controlLeftArrow, K::leftArrow, false, true},
    };
    for (const Expected& e : expected) {
        const KeyCombination combination(e.name, A::both);
        EXPECT_EQ(combination.key(), e.key) << e.name;
        EXPECT_EQ(combination.shift(), e.shift) << e.name;
        EXPECT_EQ(combination.control(), e.control) << e.name;
    }
}

}  // namespace
