/*
 * Tests the VimKey and KeyboardKey enums and KeyCombination. Raw texts must round-trip exactly and
 * be unique within each enum, and some case positions are pinned. Equality ignores the action but
 * compares the vim name, the key and each of the five modifiers. character() is the text the key
 * types under the current KeyMapper layout, or "?" when nothing is typed or an event cannot be
 * made. Its fixture resets the layout and the event-creation failure hooks around each test.
 */
#include "keys/key_combination.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/appkit/ns_event.h"
#include "platform/events/cg_event.h"
#include "platform/services/key_mapper.h"

namespace {

using A = KeyCombinationAction;

// Builds a combination with no modifiers and action both unless another is given.
KeyCombination plain(KeyboardKey key, A action = A::both) {
    return KeyCombination(key, false, false, false, false, false, action);
}

TEST(RawValues, EveryCaseRoundTripsThroughItsRawValue) {
    std::set<std::string_view> seen;
    for (VimKey key : VimKey::allCases()) {
        EXPECT_EQ(VimKey::fromRawValue(key.rawValue()), key) << key;
        // insert reports false in second when the raw text was already seen, so a repeat within
        // one enum fails.
        EXPECT_TRUE(seen.insert(key.rawValue()).second) << "duplicate " << key;
    }
    // The set is cleared between the enums because their raw texts overlap: "delete" is in both.
    seen.clear();
    for (KeyboardKey key : KeyboardKey::allCases()) {
        EXPECT_EQ(KeyboardKey::fromRawValue(key.rawValue()), key) << key;
        EXPECT_TRUE(seen.insert(key.rawValue()).second) << "duplicate " << key;
    }
}

TEST(RawValues, ConstructionAcceptsOnlyTheExactText) {
    // Matching is exact, and the digits are named "0" to "9". Wrong case, a trailing space, the
    // identifier's underscore, an unknown letter such as "K", or empty text all give nothing.
    EXPECT_EQ(VimKey::fromRawValue("0"), VimKey::zero);
    EXPECT_EQ(VimKey::fromRawValue("9"), VimKey::nine);
    EXPECT_EQ(VimKey::fromRawValue("zero"), std::nullopt);
    EXPECT_EQ(VimKey::fromRawValue("controlD"), VimKey::controlD);
    EXPECT_EQ(VimKey::fromRawValue("controld"), std::nullopt);
    EXPECT_EQ(VimKey::fromRawValue("ControlD"), std::nullopt);
    EXPECT_EQ(VimKey::fromRawValue("controlD "), std::nullopt);
    EXPECT_EQ(VimKey::fromRawValue("G"), VimKey::G);
    EXPECT_EQ(VimKey::fromRawValue("K"), std::nullopt);
    EXPECT_EQ(VimKey::fromRawValue("return"), VimKey::return_);
    EXPECT_EQ(VimKey::fromRawValue("return_"), std::nullopt);
    EXPECT_EQ(VimKey::fromRawValue(""), std::nullopt);

    EXPECT_EQ(KeyboardKey::fromRawValue("delete"), KeyboardKey::delete_);
    EXPECT_EQ(KeyboardKey::fromRawValue("forwardDelete"), KeyboardKey::forwardDelete);
    EXPECT_EQ(KeyboardKey::fromRawValue("Delete"), std::nullopt);
    // KeyboardKey spells digits out, the reverse of VimKey.
    EXPECT_EQ(KeyboardKey::fromRawValue("one"), KeyboardKey::one);
    EXPECT_EQ(KeyboardKey::fromRawValue("1"), std::nullopt);
}

TEST(RawValues, CasesKeepTheirDeclaredOrder) {
    // The vim digits are the only raw values that differ from the case names.
    EXPECT_EQ(VimKey(VimKey::A).rawValue(), "A");
    EXPECT_EQ(VimKey(VimKey::eight).rawValue(), "8");
    EXPECT_EQ(VimKey(VimKey::delete_).rawValue(), "delete");
    EXPECT_EQ(VimKey(VimKey::zero).rawValue(), "0");
    EXPECT_EQ(KeyboardKey(KeyboardKey::a).rawValue(), "a");
    // These integers pin position, so inserting a case before grave or return_ changes them.
    EXPECT_EQ(static_cast<int>(KeyboardKey::grave), 46);
    EXPECT_EQ(static_cast<int>(KeyboardKey::return_), 65);
    EXPECT_EQ(KeyboardKey(KeyboardKey::section).rawValue(), "section");
}

TEST(KeyCombinationEquality, IgnoresTheAction) {
    const KeyCombination press = plain(KeyboardKey::j, A::press);
    const KeyCombination release = plain(KeyboardKey::j, A::release);
    EXPECT_EQ(press, release);
    // A combination built from the vim name j equals the plain j key.
    EXPECT_EQ(press, KeyCombination(VimKey::j, A::both));

    KeyCombination changed = press;
    // setAction changes only the action, so equality with the original still holds.
    changed.setAction(A::release);
    EXPECT_EQ(changed.action(), A::release);
    EXPECT_EQ(changed, press);
}

TEST(KeyCombinationEquality, ComparesVimNameKeyAndEveryModifier) {
    const KeyCombination controlD(KeyboardKey::d, false, true, false, false, false, A::press);
    // Control with d carries the name controlD and equals the combination built from that name.
    EXPECT_EQ(controlD.vimKey(), VimKey::controlD);
    EXPECT_EQ(controlD, KeyCombination(VimKey::controlD, A::both));

    const KeyCombination fnControlD(KeyboardKey::d, true, true, false, false, false, A::press);
    EXPECT_EQ(fnControlD.vimKey(), VimKey::controlD);
    // Adding Fn keeps the name but breaks equality, because fn is compared.
    EXPECT_NE(fnControlD, KeyCombination(VimKey::controlD, A::both));

    const KeyCombination f5 = plain(KeyboardKey::f5, A::press);
    EXPECT_EQ(f5.vimKey(), std::nullopt);
    EXPECT_EQ(f5, plain(KeyboardKey::f5, A::release));
    // f5 has no vim name and matches no combination built from any name.
    for (VimKey name : VimKey::allCases()) {
        EXPECT_NE(f5, KeyCombination(name, A::press)) << name;
    }

    // The Japanese caret key is named like Shift+6 but is another key.
    const KeyCombination jisCaret = plain(KeyboardKey::caret);
    EXPECT_EQ(jisCaret.vimKey(), VimKey::caret);
    // The vim name is the same but the key differs, so the two are unequal.
    EXPECT_NE(jisCaret, KeyCombination(VimKey::caret, A::both));

    // Each modifier on its own makes a difference, including on nameless keys.
    const KeyCombination tab = plain(KeyboardKey::tab);
    EXPECT_NE(tab, KeyCombination(KeyboardKey::tab, true, false, false, false, false, A::both));
    EXPECT_NE(tab, KeyCombination(KeyboardKey::tab, false, true, false, false, false, A::both));
    EXPECT_NE(tab, KeyCombination(KeyboardKey::tab, false, false, true, false, false, A::both));
    EXPECT_NE(tab, KeyCombination(KeyboardKey::tab, false, false, false, true, false, A::both));
    EXPECT_NE(tab, KeyCombination(KeyboardKey::tab, false, false, false, false, true, A::both));
}

// Shift alone does not count; any one of Fn, Control, Option or Command does, with or without
// Shift.
TEST(KeyCombination, HasNonShiftModifier) {
    struct Case {
        bool fn, control, option, shift, command, expected;
    };
    const Case cases[] = {
        {false, false, false, false, false, false}, {false, false, false, true, false, false},
        {true, false, false, false, false, true},   {false, true, false, false, false, true},
        {false, false, true, false, false, true},   {false, false, false, false, true, true},
        {true, false, false, true, false, true},
    };
    for (const Case& c : cases) {
        const KeyCombination combination(KeyboardKey::g, c.fn, c.control, c.option, c.shift,
                                         c.command, A::press);
        // The combination itself is streamed into the failure message.
        EXPECT_EQ(combination.hasNonShiftModifier(), c.expected) << combination;
    }
}

class KeyCombinationCharacter : public ::testing::Test {
protected:
    void SetUp() override { platform::KeyMapper::shared().setCurrentLayout("us"); }
    void TearDown() override {
        platform::events::resetCreationFailures();
        platform::NSEvent::failCreation(false);
        platform::KeyMapper::shared().setCurrentLayout("us");
    }
};

TEST_F(KeyCombinationCharacter, IsWhatTheKeyTypesUnderTheCurrentLayout) {
    // Under us, plain j types "j". Further down, atSign, which this layout lacks, is typed at
    // fallback code 33, and the US layout types that code as "[".
    EXPECT_EQ(plain(KeyboardKey::j).character(), "j");
    EXPECT_EQ(KeyCombination(VimKey::dollarSign, A::press).character(), "$");
    // Named combinations type their own symbol: dollarSign gives "$" and G gives "G", whatever the
    // action.
    EXPECT_EQ(KeyCombination(VimKey::G, A::release).character(), "G");
    // Control and Command do not change the character.
    EXPECT_EQ(KeyCombination(KeyboardKey::j, false, true, false, false, true, A::both).character(),
              "j");
    // A key the layout lacks is typed at its fallback code.
    EXPECT_EQ(plain(KeyboardKey::atSign).character(), "[");

    platform::KeyMapper::shared().setCurrentLayout("de");
    EXPECT_EQ(plain(KeyboardKey::z).character(), "z");
    // Under de, Shift with three types "§".
    EXPECT_EQ(KeyCombination(KeyboardKey::three, false, false, false, true, false, A::both)
                  .character(),
              "§");

    platform::KeyMapper::shared().setCurrentLayout("jis");
    EXPECT_EQ(plain(KeyboardKey::atSign).character(), "@");
    EXPECT_EQ(plain(KeyboardKey::yen).character(), "¥");
}

TEST_F(KeyCombinationCharacter, IsAQuestionMarkWhenNothingIsTyped) {
    platform::KeyMapper::shared().setCurrentLayout("jis");
    // Under jis, eisu and Shift with zero type no text, so character gives "?".
    EXPECT_EQ(plain(KeyboardKey::eisu).character(), "?");
    EXPECT_EQ(KeyCombination(KeyboardKey::zero, false, false, false, true, false, A::both)
                  .character(),
              "?");
}

TEST_F(KeyCombinationCharacter, IsAQuestionMarkWhenNoEventCanBeMade) {
    platform::events::failCreation(platform::events::EventKind::keyboard, true);
    EXPECT_EQ(plain(KeyboardKey::j).character(), "?");
    // Creation is reset before the next check so that only NSEvent creation fails there.
    platform::events::failCreation(platform::events::EventKind::keyboard, false);

    platform::NSEvent::failCreation(true);
    EXPECT_EQ(plain(KeyboardKey::j).character(), "?");
}

}  // namespace
