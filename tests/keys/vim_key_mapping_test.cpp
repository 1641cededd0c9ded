/*
 * Checks the mapping between keyboard keys in a modifier state and VimKey names, in both
 * directions. VimKey::from names a key only with no modifier, Shift alone or Control alone;
 * Option, Command, or Control with Shift name nothing, and Fn takes no part. The kNames table
 * holds each named key's three states and is the reference for the exhaustive tests: a key absent
 * from it must name nothing, and a KeyCombination built from a name must give back the first table
 * entry holding that name. Lookup and Expected rows spot-check single cases and mix in the cases
 * that differ from the obvious.
 */
#include <gtest/gtest.h>

#include "keys/key_combination.h"
#include "keys/vim_key.h"

namespace {

using K = KeyboardKey;
using V = VimKey;
using A = KeyCombinationAction;

// One case for VimKey::from, with the flags in its argument order (control, option, shift,
// command) and the name expected, or none when that state names nothing.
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
    // The message lists the key and every flag, because many rows share a key and would otherwise
    // be indistinguishable on failure.
    for (const Lookup& l : lookups) {
        EXPECT_EQ(VimKey::from(l.key, l.control, l.option, l.shift, l.command), l.expected)
            << l.key << " control " << l.control << " option " << l.option << " shift " << l.shift
            << " command " << l.command;
    }
}

// The names of every key in the three states that can have one: no modifier,
// Shift alone and Control alone. The shifted names follow the US characters.
struct Names {
    KeyboardKey key;
    // The name in each state; none where that state has no name, as for m with no modifier or k
    // with Shift.
    std::optional<VimKey> plain, shift, control;
};

// Shared empty value for the table's unnamed states.
const std::optional<VimKey> none;

// Shifted names follow the US characters, so four with Shift is dollarSign while two, three, seven
// and eight have no Shift name; caret is held twice, as Shift+six and as the caret key's plain
// name.
const Names kNames[] = {
    {K::a, V::a, V::A, none},         {K::b, V::b, V::B, V::controlB},
    {K::c, V::c, V::C, none},         {K::d, V::d, V::D, V::controlD},
    {K::e, V::e, V::E, none},         {K::f, V::f, V::F, V::controlF},
    {K::g, V::g, V::G, none},         {K::h, V::h, V::H, V::controlH},
    {K::i, V::i, V::I, none},         {K::j, V::j, V::J, V::controlJ},
    {K::k, V::k, none, none},         {K::l, V::l, V::L, none},
    {K::m, none, V::M, V::controlM},  {K::n, V::n, V::N, V::controlN},
    {K::o, V::o, V::O, none},         {K::p, V::p, V::P, V::controlP},
    {K::q, V::q, none, none},         {K::r, V::r, V::R, V::controlR},
    {K::s, V::s, V::S, none},         {K::t, V::t, V::T, none},
    {K::u, V::u, V::U, V::controlU},  {K::v, V::v, V::V, none},
    {K::w, V::w, V::W, none},         {K::x, V::x, V::X, none},
    {K::y, V::y, V::Y, none},         {K::z, V::z, V::Z, none},
    {K::one, V::one, V::exclamationMark, none},
    {K::two, V::two, none, none},
    {K::three, V::three, none, none},
    {K::four, V::four, V::dollarSign, none},
    {K::five, V::five, V::percent, none},
    {K::six, V::six, V::caret, none},
    {K::seven, V::seven, none, none},
    {K::eight, V::eight, none, none},
    {K::nine, V::nine, V::leftParenthesis, none},
    {K::zero, V::zero, V::rightParenthesis, none},
    {K::equal, none, V::plus, none},
    {K::minus, V::minus, V::underscore, none},
    {K::leftBracket, V::leftBracket, V::leftBrace, V::controlLeftBracket},
    {K::rightBracket, V::rightBracket, V::rightBrace, none},
    {K::quote, V::singleQuote, V::doubleQuote, none},
    {K::semicolon, V::semicolon, V::colon, none},
    {K::comma, V::comma, V::leftChevron, none},
    {K::period, V::dot, V::rightChevron, none},
    {K::slash, V::slash, V::interrogationMark, none},
    {K::grave, V::backtick, V::tilde, none},
    {K::keypadEnter, V::enter, none, none},
    {K::return_, V::return_, none, none},
    {K::space, V::space, none, none},
    {K::delete_, V::backspace, none, none},
    {K::forwardDelete, V::delete_, none, none},
    {K::escape, V::escape, none, none},
    {K::home, V::home, none, none},
    {K::end, V::end, none, none},
    {K::pageUp, V::pageUp, none, none},
    {K::pageDown, V::pageDown, none, none},
    {K::leftArrow, V::leftArrow, V::shiftLeftArrow, V::controlLeftArrow},
    {K::rightArrow, V::rightArrow, V::shiftRightArrow, V::controlRightArrow},
    {K::downArrow, V::downArrow, V::shiftDownArrow, none},
    {K::upArrow, V::upArrow, V::shiftUpArrow, none},
    {K::caret, V::caret, none, none},  // the Japanese layout's own key
};

// Linear search of kNames; null for a key without an entry, which the callers read as a key with
// no name in any state.
const Names* namesOf(KeyboardKey key) {
    for (const Names& names : kNames) {
        if (names.key == key) return &names;
    }
    return nullptr;
}

// Walks every key in allCases, not just the table's, so a key missing from the table must name
// nothing plain, with Shift or with Control.
TEST(VimKeyFrom, EveryKeyHasTheNamesOfTheTable) {
    for (KeyboardKey key : KeyboardKey::allCases()) {
        const Names* names = namesOf(key);
        const Names expected = names ? *names : Names{key, none, none, none};
        EXPECT_EQ(VimKey::from(key, false, false, false, false), expected.plain) << key;
        EXPECT_EQ(VimKey::from(key, false, false, true, false), expected.shift) << "Shift+" << key;
        EXPECT_EQ(VimKey::from(key, true, false, false, false), expected.control) << "Control+" << key;
    }
}

TEST(KeyCombinationFromVimKey, EveryNameGivesItsKeyFromTheTable) {
    // Where a name stands in two places (caret) the first one is taken.
    for (VimKey name : VimKey::allCases()) {
        // Within one entry the plain name is tried before shift and then control, and origin
        // records which state matched.
        const Names* origin = nullptr;
        bool shift = false, control = false;
        for (const Names& names : kNames) {
            if (names.plain == name) origin = &names;
            else if (names.shift == name) origin = &names, shift = true;
            else if (names.control == name) origin = &names, control = true;
            // Stopping at the first hit resolves caret to the six key with Shift, because six
            // comes before the caret key in kNames.
            if (origin) break;
        }
        // Every VimKey must appear somewhere in the table; otherwise this test stops here.
        ASSERT_NE(origin, nullptr) << name << " names no key";
        const KeyCombination combination(name, A::both);
        EXPECT_EQ(combination.key(), origin->key) << name;
        EXPECT_EQ(combination.shift(), shift) << name;
        EXPECT_EQ(combination.control(), control) << name;
    }
}

// Each key is tried under all 16 modifier sets (bit 0 control, 1 option, 2 shift, 3 command), and
// only sets with Option, Command, or Control and Shift together are checked; for example, bits 5
// is Control+Shift and must give nullopt.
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
    // F-keys, keypad keys and layout-specific keys like these must give nullopt under every one of
    // the 16 modifier sets.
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
    // The first flag is fn and the second control: fn alone leaves j named j, and fn with control
    // leaves d named controlD, so fn never changes the name.
    const KeyCombination fnControlD(K::d, true, true, false, false, false, A::press);
    EXPECT_EQ(fnControlD.vimKey(), V::controlD);
    const KeyCombination fnJ(K::j, true, false, false, false, false, A::press);
    EXPECT_EQ(fnJ.vimKey(), V::j);
}

// Round trip for every name with the release action. The action is kept, no fn, option or command
// is set, and Shift and Control are never both on, so VimKey::from on the resulting key and
// modifiers yields the same name.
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

// Spot checks where the key differs from the name. backspace comes from the delete key, delete
// from forward delete, dot from period, and caret from Shift+six rather than the caret key.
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
