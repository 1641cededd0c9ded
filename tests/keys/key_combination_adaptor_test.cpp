/*
 * Tests KeyCombinationAdaptor, which turns CGEvent keyboard events into KeyCombination values and
 * back. from reads the key code through the current KeyMapper layout, along with the modifier
 * flags and the event type. toCGEvents and keyboardEvent pick a key code from the layout, or from
 * fallbackKeyCodes when the layout lacks the key, and build events carrying only the combination's
 * own modifiers. The fixture pins the layout to "us" and, on teardown, clears the process-wide
 * hooks for failing event creation, held modifier flags and posting, so no test's settings reach
 * the next.
 */
#include "keys/key_combination_adaptor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/events/cg_event.h"
#include "platform/services/key_mapper.h"

namespace {

using namespace platform;
using K = KeyboardKey;
using A = KeyCombinationAction;

// Short names for the five modifier masks used by combination and by the flag arguments.
constexpr CGEventFlags kFn = kCGEventFlagMaskSecondaryFn;
constexpr CGEventFlags kControl = kCGEventFlagMaskControl;
constexpr CGEventFlags kOption = kCGEventFlagMaskAlternate;
constexpr CGEventFlags kShift = kCGEventFlagMaskShift;
constexpr CGEventFlags kCommand = kCGEventFlagMaskCommand;

class KeyCombinationAdaptorTest : public ::testing::Test {
protected:
    void SetUp() override { KeyMapper::shared().setCurrentLayout("us"); }
    void TearDown() override {
        events::resetCreationFailures();
        setHeldModifierFlagsSource(nullptr);
        setEventPostSink(nullptr);
        KeyMapper::shared().setCurrentLayout("us");
    }

    // Builds one key event whose flags are exactly those given, with none by default.
    static CGEvent keyEvent(CGKeyCode code, bool keyDown, CGEventFlags flags = 0) {
        CGEventRef event = CGEventCreateKeyboardEvent(nullptr, code, keyDown);
        CGEventSetFlags(*event, flags);
        return *event;
    }

    // Each modifier is true when its mask bit is set: kControl | kOption gives control and option,
    // with fn, shift and command false.
    static KeyCombination combination(KeyboardKey key, CGEventFlags flags, A action) {
        return KeyCombination(key, flags & kFn, flags & kControl, flags & kOption, flags & kShift,
                              flags & kCommand, action);
    }
};

TEST_F(KeyCombinationAdaptorTest, FromReadsKeyModifiersActionAndVimName) {
    // Worked example: on the US layout, code 21 with Shift is key four, named dollarSign, and a
    // press because the event is a key-down.
    const auto dollar = KeyCombinationAdaptor::from(keyEvent(21, true, kShift));
    ASSERT_TRUE(dollar);
    EXPECT_EQ(dollar->key(), K::four);
    EXPECT_TRUE(dollar->shift());
    EXPECT_FALSE(dollar->fn() || dollar->control() || dollar->option() || dollar->command());
    EXPECT_EQ(dollar->vimKey(), VimKey::dollarSign);
    EXPECT_EQ(dollar->action(), A::press);

    // Caps lock (alpha shift) is not a modifier of the combination. With all five others set the
    // combination has no vim name, and a key-up reads as a release.
    const auto all = KeyCombinationAdaptor::from(
        keyEvent(38, false, kFn | kControl | kOption | kShift | kCommand | kCGEventFlagMaskAlphaShift));
    ASSERT_TRUE(all);
    EXPECT_EQ(all->key(), K::j);
    EXPECT_TRUE(all->fn() && all->control() && all->option() && all->shift() && all->command());
    EXPECT_EQ(all->vimKey(), std::nullopt);
    EXPECT_EQ(all->action(), A::release);

    // Fn does not spoil the vim name.
    EXPECT_EQ(KeyCombinationAdaptor::from(keyEvent(2, true, kFn | kControl))->vimKey(),
              VimKey::controlD);
}

TEST_F(KeyCombinationAdaptorTest, AnythingButAKeyDownIsARelease) {
    // Only the key-down type counts as a press; key-up, flags-changed and even mouse-moved all
    // read as a release.
    CGEvent event = keyEvent(38, true);
    EXPECT_EQ(KeyCombinationAdaptor::from(event)->action(), A::press);
    for (CGEventType type : {kCGEventKeyUp, kCGEventFlagsChanged, kCGEventMouseMoved}) {
        event.setType(type);
        EXPECT_EQ(KeyCombinationAdaptor::from(event)->action(), A::release) << type;
    }
}

TEST_F(KeyCombinationAdaptorTest, NavigationKeysNeverCarryFn) {
    // Neither on the press nor on the release, so both match the same pattern.
    // The nine keys with their published key codes, listed here rather than
    // taken from the adaptor, so that a key missing from its list shows.
    const std::pair<KeyboardKey, CGKeyCode> navigationKeys[] = {
        {K::downArrow, 125}, {K::end, 119},      {K::home, 115},       {K::keypadEnter, 76}, {K::leftArrow, 123},
        {K::pageDown, 121},  {K::pageUp, 116},   {K::rightArrow, 124}, {K::upArrow, 126},
    };
    for (const auto& [key, code] : navigationKeys) {
        for (bool keyDown : {true, false}) {
            // Fn and Shift are both set, yet only Shift survives on each navigation key.
            const auto made = KeyCombinationAdaptor::from(keyEvent(code, keyDown, kFn | kShift));
            ASSERT_TRUE(made) << key;
            EXPECT_EQ(made->key(), key);
            EXPECT_EQ(made->action(), keyDown ? A::press : A::release) << key;
            EXPECT_FALSE(made->fn()) << key << (keyDown ? " down" : " up");
            EXPECT_TRUE(made->shift()) << key;
        }
    }
    // Page Down reached through Fn on a laptop matches the plain pattern.
    EXPECT_EQ(*KeyCombinationAdaptor::from(keyEvent(121, true, kFn)),
              KeyCombination(K::pageDown, false, false, false, false, false, A::both));

    // Other keys keep it, function keys and forward delete among them.
    EXPECT_TRUE(KeyCombinationAdaptor::from(keyEvent(96, true, kFn))->fn());   // f5
    EXPECT_TRUE(KeyCombinationAdaptor::from(keyEvent(117, true, kFn))->fn());  // forwardDelete
    EXPECT_TRUE(KeyCombinationAdaptor::from(keyEvent(38, true, kFn))->fn());   // j
    EXPECT_TRUE(KeyCombinationAdaptor::from(keyEvent(96, false, kFn))->fn());  // f5, released
}

// The same code names different keys by layout: code 6 is z on us but y on de, where z sits at 16.
TEST_F(KeyCombinationAdaptorTest, FromNamesTheKeyTheCurrentLayoutPutsOnTheCode) {
    struct Case {
        const char* layout;
        CGKeyCode code;
        KeyboardKey expected;
    };
    const Case cases[] = {
        {"us", 6, K::z},           {"de", 6, K::y},          {"de", 16, K::z},
        {"us", 33, K::leftBracket}, {"de", 33, K::leftBracket},  // ü has no name
        {"jis", 33, K::atSign},    {"jis", 24, K::caret},    {"jis", 39, K::colon},
        {"jis", 30, K::leftBracket}, {"jis", 42, K::rightBracket},
        {"de", 44, K::minus},      {"de", 10, K::caret},     {"us", 10, K::section},
        {"us", 93, K::yen},        {"us", 104, K::kana},     {"jis", 50, K::grave},
    };
    for (const Case& c : cases) {
        // If switching layout fails, the test stops here rather than reading under the previous
        // layout.
        ASSERT_TRUE(KeyMapper::shared().setCurrentLayout(c.layout));
        const auto made = KeyCombinationAdaptor::from(keyEvent(c.code, true));
        ASSERT_TRUE(made) << c.layout << " " << c.code;
        EXPECT_EQ(made->key(), c.expected) << c.layout << " " << c.code;
    }

    // Under the Japanese layout its own caret key is named caret with no Shift.
    KeyMapper::shared().setCurrentLayout("jis");
    // Code 24 under jis is the caret key itself, so its vim name needs no Shift.
    EXPECT_EQ(KeyCombinationAdaptor::from(keyEvent(24, true))->vimKey(), VimKey::caret);
}

TEST_F(KeyCombinationAdaptorTest, FromGivesNothingForACodeWithoutAKey) {
    // Each of these codes, from the low ones up to 0xFFFF, must yield no combination at all.
    for (CGKeyCode code : {55, 56, 63, 127, 128, 300, 0xFFFF}) {
        EXPECT_EQ(KeyCombinationAdaptor::from(keyEvent(code, true)), std::nullopt) << code;
    }
}

TEST_F(KeyCombinationAdaptorTest, ToCGEventsGivesDownThenUpForTheAction) {
    // A both combination gives a down and an up event with the same code (38 for j) and exactly
    // Control in the flags. Press and release give one event each.
    const KeyCombination both = combination(K::j, kControl, A::both);
    const auto events = KeyCombinationAdaptor::toCGEvents(both);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(CGEventGetType(*events[0]), kCGEventKeyDown);
    EXPECT_EQ(CGEventGetType(*events[1]), kCGEventKeyUp);
    for (const auto& event : events) {
        EXPECT_EQ(CGEventGetIntegerValueField(*event, kCGKeyboardEventKeycode), 38);
        EXPECT_EQ(CGEventGetFlags(*event), kControl);
    }

    const auto release = KeyCombinationAdaptor::toCGEvents(combination(K::j, 0, A::release));
    ASSERT_EQ(release.size(), 1u);
    EXPECT_EQ(CGEventGetType(*release[0]), kCGEventKeyUp);

    const auto press = KeyCombinationAdaptor::toCGEvents(combination(K::j, 0, A::press));
    ASSERT_EQ(press.size(), 1u);
    EXPECT_EQ(CGEventGetType(*press[0]), kCGEventKeyDown);
}

TEST_F(KeyCombinationAdaptorTest, RepostedKeyCarriesExactlyItsOwnModifiers) {
    // Shift and Command are physically held while Control+Option+j is replayed.
    setHeldModifierFlagsSource([] { return kShift | kCommand | kCGEventFlagMaskAlphaShift; });
    std::vector<CGEvent> posted;
    // The sink takes the place of real posting: CGEventPost hands each event here, and the tap
    // must be the HID tap.
    setEventPostSink([&](const CGEvent& event, CGEventTapLocation tap) {
        EXPECT_EQ(tap, kCGHIDEventTap);
        posted.push_back(event);
    });

    const auto events =
        KeyCombinationAdaptor::toCGEvents(combination(K::j, kControl | kOption, A::press));
    ASSERT_EQ(events.size(), 1u);
    CGEventPost(kCGHIDEventTap, *events.front());

    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].type(), kCGEventKeyDown);
    EXPECT_EQ(posted[0].keyCode(), 38);
    // Only Control and Option come through; Shift, Command and caps lock from the held source do
    // not.
    EXPECT_EQ(posted[0].flags(), kControl | kOption);

    // Every modifier that is set makes it into the flags, and only those.
    const auto everything = KeyCombinationAdaptor::keyboardEvent(
        combination(K::f5, kFn | kControl | kOption | kShift | kCommand, A::press), false);
    ASSERT_TRUE(everything);
    EXPECT_EQ(CGEventGetFlags(*everything), kFn | kControl | kOption | kShift | kCommand);
    // The second argument false makes keyboardEvent build a key-up, even for a press action.
    EXPECT_EQ(CGEventGetType(*everything), kCGEventKeyUp);
}

TEST_F(KeyCombinationAdaptorTest, ANavigationKeyFromAnEventRepostsWithoutFn) {
    // Down-arrow (125) with Fn reads without Fn, so reposting it yields flags 0.
    const auto down = KeyCombinationAdaptor::from(keyEvent(125, true, kFn));
    ASSERT_TRUE(down);
    const auto events = KeyCombinationAdaptor::toCGEvents(*down);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(CGEventGetFlags(*events[0]), 0u);
    EXPECT_EQ(CGEventGetIntegerValueField(*events[0], kCGKeyboardEventKeycode), 125);
}

// Worked example: caret is 24 on us and jis but 10 on de. atSign, which the US layout lacks, takes
// 33 from fallbackKeyCodes.
TEST_F(KeyCombinationAdaptorTest, KeyCodeFollowsTheLayoutAndFallsBackToThePublishedCode) {
    struct Case {
        const char* layout;
        KeyboardKey key;
        CGKeyCode expected;
    };
    const Case cases[] = {
        {"us", K::atSign, 33},  {"de", K::atSign, 33},       {"jis", K::atSign, 33},
        {"us", K::caret, 24},   {"de", K::caret, 10},        {"jis", K::caret, 24},
        {"us", K::z, 6},        {"de", K::z, 16},            {"de", K::y, 6},
        {"de", K::slash, 44},   {"jis", K::leftBracket, 30}, {"jis", K::quote, 39},
        {"us", K::yen, 93},     {"jis", K::grave, 50},       {"de", K::section, 10},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(KeyMapper::shared().setCurrentLayout(c.layout));
        // true asks for a key-down event.
        const auto event = KeyCombinationAdaptor::keyboardEvent(combination(c.key, 0, A::press), true);
        ASSERT_TRUE(event);
        EXPECT_EQ(CGEventGetIntegerValueField(*event, kCGKeyboardEventKeycode), c.expected)
            << c.layout << " " << c.key;
    }
}

TEST_F(KeyCombinationAdaptorTest, EveryKeySurvivesTheRoundTripOnTheUSLayout) {
    // Every key except the three below must come back equal after toCGEvents and then from, with
    // no modifiers, with Shift, and with Control and Command.
    for (KeyboardKey key : KeyboardKey::allCases()) {
        // These share their codes with leftBracket, equal and quote.
        if (key == K::atSign || key == K::caret || key == K::colon) continue;
        for (CGEventFlags flags : {CGEventFlags{0}, kShift, kControl | kCommand}) {
            const KeyCombination original = combination(key, flags, A::press);
            const auto events = KeyCombinationAdaptor::toCGEvents(original);
            ASSERT_EQ(events.size(), 1u);
            const auto back = KeyCombinationAdaptor::from(*events[0]);
            ASSERT_TRUE(back) << key;
            // Equality ignores the action, so the action is checked on its own next.
            EXPECT_EQ(*back, original);
            EXPECT_EQ(back->action(), A::press);
        }
    }
}

TEST_F(KeyCombinationAdaptorTest, FallbackCodesAreThePublishedCodes) {
    const std::pair<KeyboardKey, std::uint16_t> published[] = {
        {K::a, 0},         {K::s, 1},           {K::z, 6},          {K::b, 11},
        {K::q, 12},        {K::one, 18},        {K::equal, 24},     {K::zero, 29},
        {K::return_, 36},  {K::grave, 50},      {K::keypadEnter, 76}, {K::tab, 48},
        {K::space, 49},    {K::delete_, 51},    {K::escape, 53},    {K::f17, 64},
        {K::f1, 122},      {K::home, 115},      {K::forwardDelete, 117},
        {K::leftArrow, 123}, {K::upArrow, 126}, {K::yen, 93},       {K::underscore, 94},
        {K::keypadComma, 95}, {K::eisu, 102},   {K::kana, 104},     {K::section, 10},
        {K::atSign, 33},   {K::caret, 24},      {K::colon, 39},     {K::keypadNine, 92},
        {K::f15, 113},     {K::pageDown, 121},
    };
    for (const auto& [key, code] : published) {
        EXPECT_EQ(KeyCombinationAdaptor::fallbackKeyCodes[key], code) << key;
    }
    // The US layout agrees on every key it has.
    for (KeyboardKey key : KeyboardKey::allCases()) {
        // Every KeyboardKey raw value must also name a layout key; keys with no code on the US
        // layout are skipped.
        const auto layoutKey = layoutKeyNamed(key.rawValue());
        ASSERT_TRUE(layoutKey) << key;
        if (const auto code = KeyMapper::shared().codeForKey(*layoutKey)) {
            EXPECT_EQ(KeyCombinationAdaptor::fallbackKeyCodes[key], *code) << key;
        }
    }
}

TEST_F(KeyCombinationAdaptorTest, EventsThatCannotBeMadeAreLeftOut) {
    const KeyCombination both = combination(K::j, kCommand, A::both);

    // With keyboard event creation failing outright, toCGEvents gives an empty list and
    // keyboardEvent a null.
    events::failCreation(events::EventKind::keyboard, true);
    EXPECT_TRUE(KeyCombinationAdaptor::toCGEvents(both).empty());
    EXPECT_EQ(KeyCombinationAdaptor::keyboardEvent(both, true), nullptr);

    // The key-down is made, the key-up is not.
    events::failCreationAfter(events::EventKind::keyboard, 1);
    // After one successful creation every later one fails, so only the key-down is returned.
    const auto events = KeyCombinationAdaptor::toCGEvents(both);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(CGEventGetType(*events[0]), kCGEventKeyDown);
}

}  // namespace
