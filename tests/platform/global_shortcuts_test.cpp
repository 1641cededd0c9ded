/*
 * Tests the shared shortcut facility, which reads each named shortcut from user defaults as JSON
 * text holding a key code and modifier bits and matches it against key events given to
 * handleKeyEvent, whose result says whether the event is taken. The fixture resets the shared
 * instance before each test, and its helpers send key-down and key-up events and count handler
 * calls in `calls`. The tests cover converting between stored bits and event flags, a shortcut
 * going from default to recorded to cleared, rejecting unusable stored values, pairing a taken
 * press with its repeats and release, the on/off switch and nested recording, handlers that
 * re-register while being called, and reset.
 */
#include "platform/services/global_shortcuts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/user_defaults.h"
#include "support/desktop_fixture.h"

namespace platform {
namespace {

// kSpace is also the key of toggle()'s default shortcut, and kJ is the key of the other shortcuts
// used here.
constexpr CGKeyCode kSpace = 49;
constexpr CGKeyCode kJ = 38;
// Event-flag form of toggle()'s default modifiers: a press with exactly these flags on kSpace
// matches it.
constexpr CGEventFlags kCtrlCmd = kCGEventFlagMaskControl | kCGEventFlagMaskCommand;

// A function-local static, so each test gets the same instance; its default uses the stored bits
// for Control and Command, 0x1000 | 0x100.
const ShortcutName& toggle() {
    static const ShortcutName name("toggleWith", Shortcut{kSpace, kShortcutControlBit | kShortcutCommandBit});
    return name;
}

class GlobalShortcutsTest : public testing_support::DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        // The facility is a process-wide singleton, so handlers, held keys, the switch and the
        // recording depth would otherwise carry over from an earlier test.
        facility().reset();
    }
    static GlobalShortcuts& facility() { return GlobalShortcuts::shared(); }
    static UserDefaults& defaults() { return UserDefaults::standard(); }
    // A handler for `name` that counts its calls.
    void count(const ShortcutName& name = toggle()) {
        facility().addKeyDownHandler(name, [this] { ++calls; });
    }
    // The third argument marks key-down and the fourth marks an auto-repeat.
    bool press(CGKeyCode key, CGEventFlags flags, bool repeat = false) {
        return facility().handleKeyEvent(key, flags, true, repeat);
    }
    bool release(CGKeyCode key, CGEventFlags flags) { return facility().handleKeyEvent(key, flags, false, false); }
    // Starts at zero in each test because gtest builds a new fixture for every test.
    int calls = 0;
};

TEST_F(GlobalShortcutsTest, StoredFormAndEventFlagsConvertBothWays) {
    // Fn and Caps Lock are dropped. Only Control (0x1000) and Command (0x100) are left, which
    // gives 0x1100, or 4352 in the stored text; going back gives Control 0x40000 plus Command
    // 0x100000, which is 0x140000.
    const Shortcut s = Shortcut::fromEventFlags(kSpace, kCtrlCmd | kCGEventFlagMaskSecondaryFn | kCGEventFlagMaskAlphaShift);
    EXPECT_EQ(s, (Shortcut{kSpace, 0x1100}));
    EXPECT_EQ(s.eventFlags(), CGEventFlags{0x140000});
    EXPECT_EQ(s.storedText(), R"({"carbonKeyCode":49,"carbonModifiers":4352})");

    struct Case { CGEventFlags flags; std::uint32_t bits; };
    // Each modifier maps to one stored bit and back. This table is where the bit values below come
    // from, for example Option|Shift = 0x800|0x200 = 2560.
    for (const Case& c : {Case{kCGEventFlagMaskCommand, 0x100}, Case{kCGEventFlagMaskShift, 0x200},
                         Case{kCGEventFlagMaskAlternate, 0x800}, Case{kCGEventFlagMaskControl, 0x1000}}) {
        EXPECT_EQ(Shortcut::fromEventFlags(1, c.flags).carbonModifiers, c.bits);
        EXPECT_EQ((Shortcut{1, c.bits}.eventFlags()), c.flags);
    }
}

TEST_F(GlobalShortcutsTest, DefaultUntilRecordedThenTheRecordingUntilClearedAndTheDefaultNeverComesBack) {
    const std::string key = "shortcut.toggleWith";
    EXPECT_EQ(toggle().defaultsKey(), key);
    EXPECT_EQ(facility().shortcut(toggle()), toggle().defaultShortcut());
    EXPECT_FALSE(defaults().hasValue(key)) << "reading writes nothing";

    const Shortcut recorded{kJ, kShortcutOptionBit | kShortcutShiftBit};
    // 38 is kJ and 2560 is Option plus Shift, as the JSON written below shows.
    facility().record(toggle(), recorded);
    EXPECT_EQ(defaults().stringValue(key), R"({"carbonKeyCode":38,"carbonModifiers":2560})");
    EXPECT_EQ(facility().shortcut(toggle()), recorded);

    facility().clear(toggle());
    // Clearing stores false instead of removing the key. A value that is present but is not text
    // reads as no shortcut, so the default does not come back.
    EXPECT_EQ(defaults().boolValue(key), false);
    EXPECT_EQ(facility().shortcut(toggle()), std::nullopt);

    // A name without a default has no shortcut until one is recorded.
    EXPECT_EQ(facility().shortcut(ShortcutName("other")), std::nullopt);
}

// What a settings file or another program may have left under the key.
TEST_F(GlobalShortcutsTest, AnUnusableStoredValueIsNoShortcutAndStaysAsItWas) {
    // Object nesting 100000 levels deep, which has to read as no shortcut rather than be accepted.
    const std::string deep = R"({"a":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    // sizeof minus one drops only the final terminator, so the string keeps the NUL byte in the
    // middle.
    static const char withNul[] = "{\"carbonKeyCode\":49,\0\"carbonModifiers\":4352}";
    // Wrong value types, text that is not an object, missing members, numbers that are not
    // integers or fall outside 0..65535, a nested object, duplicates whose last value is unusable,
    // trailing text, an embedded NUL, truncated input and unbalanced or deep nesting.
    const std::vector<DefaultsValue> bad = {
        DefaultsValue(std::int64_t{49}),
        DefaultsValue(1.5),
        DefaultsValue(true),
        DefaultsValue(std::string("")),
        DefaultsValue(std::string("Control-Command-Space")),
        DefaultsValue(std::string("49")),
        DefaultsValue(std::string("[49,4352]")),
        DefaultsValue(std::string(R"({"carbonKeyCode":49})")),
        DefaultsValue(std::string(R"({"carbonModifiers":4352})")),
        DefaultsValue(std::string(R"({"carbonKeyCode":"49","carbonModifiers":4352})")),
        DefaultsValue(std::string(R"({"carbonKeyCode":49.0,"carbonModifiers":4352})")),
        DefaultsValue(std::string(R"({"carbonKeyCode":49,"carbonModifiers":true})")),
        DefaultsValue(std::string(R"({"carbonKeyCode":-1,"carbonModifiers":4352})")),
        DefaultsValue(std::string(R"({"carbonKeyCode":65536,"carbonModifiers":4352})")),
        DefaultsValue(std::string(R"({"carbonKeyCode":49,"carbonModifiers":65536})")),
        DefaultsValue(std::string(R"({"carbonKeyCode":49,"carbonModifiers":-4352})")),
        DefaultsValue(std::string(R"({"carbonKeyCode":49,"carbonModifiers":99999999999999999999})")),
        DefaultsValue(std::string(R"({"carbonKeyCode":1e300,"carbonModifiers":4352})")),
        DefaultsValue(std::string(R"({"carbonKeyCode":{"carbonKeyCode":49},"carbonModifiers":4352})")),
        DefaultsValue(std::string(R"({"carbonKeyCode":49,"carbonModifiers":4352,"carbonKeyCode":[49]})")),
        DefaultsValue(std::string(R"({"carbonKeyCode":49,"carbonModifiers":4352,"carbonModifiers":{}})")),
        DefaultsValue(std::string(R"({"carbonKeyCode":49,"carbonModifiers":4352} trailing)")),
        DefaultsValue(std::string(withNul, sizeof withNul - 1)),
        DefaultsValue(std::string(R"({"carbonKeyCode":49,"carbonModifiers":4352)")),
        DefaultsValue(std::string(100000, '[')),
        DefaultsValue(deep),
    };
    // With a handler added, a value that was wrongly accepted would show up both as a taken press
    // and as a call.
    count();
    for (const auto& value : bad) {
        // Only the first 60 characters are traced, because some values are 100000 long.
        SCOPED_TRACE(std::holds_alternative<std::string>(value) ? std::get<std::string>(value).substr(0, 60)
                                                                : std::string("not a text"));
        defaults().set(toggle().defaultsKey(), value);
        EXPECT_EQ(facility().shortcut(toggle()), std::nullopt);
        EXPECT_FALSE(press(kSpace, kCtrlCmd)) << "neither the default nor anything else is taken";
        // Neither reading nor a failed match rewrites or removes what was stored.
        EXPECT_EQ(defaults().object(toggle().defaultsKey()), value) << "reading leaves it alone";
    }
    EXPECT_EQ(calls, 0);

    // Extra members and spacing do not matter; the last of two equal members counts.
    for (const char* good : {R"( { "carbonKeyCode" : 49 , "carbonModifiers" : 4352 , "note" : [1, {"x": null}] } )",
                             R"({"carbonKeyCode":"x","carbonKeyCode":49,"carbonModifiers":4352})"}) {
        // In the second case the later 49 overrides the first "x", which matches the rejected
        // cases where the last duplicate is unusable.
        defaults().set(toggle().defaultsKey(), good);
        EXPECT_EQ(facility().shortcut(toggle()), (Shortcut{kSpace, 0x1100})) << good;
    }
}

TEST_F(GlobalShortcutsTest, ThePressCallsTheHandlersAndThePressItsRepeatsAndItsReleaseAreTaken) {
    std::vector<std::string> order;
    facility().addKeyDownHandler(toggle(), [&] { order.push_back("first"); });
    facility().addKeyDownHandler(toggle(), [&] { order.push_back("second"); });
    facility().addKeyDownHandler(ShortcutName("other", Shortcut{kJ, kShortcutCommandBit}),
                                 [&] { order.push_back("other"); });
    EXPECT_EQ(facility().handlerCount(), 3u);
    EXPECT_EQ(facility().handlerCount(toggle()), 2u);

    // Fn is ignored when matching, just as it is in fromEventFlags.
    EXPECT_TRUE(press(kSpace, kCtrlCmd | kCGEventFlagMaskSecondaryFn));
    EXPECT_TRUE(press(kSpace, kCtrlCmd, /*repeat=*/true));
    EXPECT_TRUE(press(kSpace, kCtrlCmd, /*repeat=*/true));
    // Control let go first: the key's own release is still the shortcut's.
    EXPECT_TRUE(release(kSpace, kCGEventFlagMaskCommand));
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    // Counts presses rather than handler calls: two handlers ran for this one press.
    EXPECT_EQ(facility().pressesHandled(), 1u);

    // Anything else passes: other modifiers, one more, one fewer, another key,
    // and the release of a key whose press was not taken.
    for (CGEventFlags flags : {CGEventFlags{kCGEventFlagMaskCommand}, kCtrlCmd | kCGEventFlagMaskShift,
                               kCtrlCmd | kCGEventFlagMaskAlternate, CGEventFlags{0}}) {
        // None of these presses is taken, so the release that follows is not taken either.
        EXPECT_FALSE(press(kSpace, flags)) << flags;
        EXPECT_FALSE(release(kSpace, flags)) << flags;
    }
    EXPECT_FALSE(press(kJ, kCtrlCmd));
    EXPECT_FALSE(release(kJ, kCtrlCmd));
    // Matches the default that the "other" name was given when its handler was added.
    EXPECT_TRUE(press(kJ, kCGEventFlagMaskCommand));
    EXPECT_EQ(order.back(), "other");
    EXPECT_EQ(order.size(), 3u);
}

TEST_F(GlobalShortcutsTest, TheSwitchRecordingAndAMissingHandlerLetTheKeyThrough) {
    // No handler: nothing to take the key for.
    EXPECT_FALSE(press(kSpace, kCtrlCmd));
    EXPECT_FALSE(release(kSpace, kCtrlCmd));

    count();
    facility().setEnabled(false);
    EXPECT_FALSE(facility().isEnabled());
    EXPECT_FALSE(press(kSpace, kCtrlCmd));
    EXPECT_FALSE(release(kSpace, kCtrlCmd));
    facility().setEnabled(true);

    // Recording nests, so it takes two ends before matching starts again.
    facility().beginRecording();
    facility().beginRecording();
    facility().endRecording();
    EXPECT_FALSE(press(kSpace, kCtrlCmd)) << "still recording";
    EXPECT_FALSE(release(kSpace, kCtrlCmd));
    facility().endRecording();
    EXPECT_TRUE(press(kSpace, kCtrlCmd));
    // Switched off while held: the release still belongs to the press taken.
    facility().setEnabled(false);
    // The repeat is taken, but handlers are not called again, as `calls` staying at 1 shows.
    EXPECT_TRUE(press(kSpace, kCtrlCmd, true));
    EXPECT_TRUE(release(kSpace, kCtrlCmd));
    EXPECT_EQ(calls, 1);

    // Switched on while held: the repeats and the release are taken, but a
    // repeat is no press.
    EXPECT_FALSE(press(kSpace, kCtrlCmd));
    // The press just before was refused because the switch was off, so no held key was recorded;
    // the repeat and release are still taken.
    facility().setEnabled(true);
    EXPECT_TRUE(press(kSpace, kCtrlCmd, true));
    EXPECT_TRUE(release(kSpace, kCtrlCmd));
    EXPECT_EQ(calls, 1);
    // The refused press and the repeat are not counted, so the count stays at one.
    EXPECT_EQ(facility().pressesHandled(), 1u);
}

TEST_F(GlobalShortcutsTest, AShortcutRecordedLaterWorksAtOnceAndAClearedOneNoLonger) {
    count();
    facility().record(toggle(), Shortcut{kJ, kShortcutOptionBit});
    // A recorded shortcut takes the place of the default; it does not add to it.
    EXPECT_FALSE(press(kSpace, kCtrlCmd)) << "the default no longer counts";
    EXPECT_TRUE(press(kJ, kCGEventFlagMaskAlternate));
    EXPECT_TRUE(release(kJ, kCGEventFlagMaskAlternate));
    facility().clear(toggle());
    EXPECT_FALSE(press(kJ, kCGEventFlagMaskAlternate));
    EXPECT_FALSE(press(kSpace, kCtrlCmd));
    EXPECT_EQ(calls, 1);

    // Bits the matching does not look at are kept but do not stop a match.
    defaults().set(toggle().defaultsKey(), R"({"carbonKeyCode":49,"carbonModifiers":4353})");
    // 4353 is 4352 plus bit 0x1, which is none of the four modifier bits, so Control-Command-Space
    // still matches.
    EXPECT_TRUE(press(kSpace, kCtrlCmd));
    EXPECT_EQ(calls, 2);
}

TEST_F(GlobalShortcutsTest, HandlersCanReRegisterWhileCalled) {
    // As an application that starts again from its own shortcut does:
    // clear, then register one handler. The one added is not called for
    // the press under way, and the one removed is not called either.
    int later = 0;
    facility().addKeyDownHandler(toggle(), [&] {
        ++calls;
        // Clearing during the call means the second handler added above is never reached for this
        // press.
        facility().removeAllHandlers();
        facility().addKeyDownHandler(toggle(), [&] { ++later; });
    });
    facility().addKeyDownHandler(toggle(), [&] { ADD_FAILURE() << "removed before its turn"; });
    EXPECT_TRUE(press(kSpace, kCtrlCmd));
    // Only the handler added inside the call remains.
    EXPECT_EQ(facility().handlerCount(), 1u);
    // The release is still taken because the held key does not depend on the handlers that are
    // registered.
    EXPECT_TRUE(release(kSpace, kCtrlCmd));
    // This press reaches only the handler that was added during the call.
    EXPECT_TRUE(press(kSpace, kCtrlCmd));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(later, 1);
}

TEST_F(GlobalShortcutsTest, ResetForgetsHandlersHeldKeysAndTheSwitch) {
    count();
    EXPECT_TRUE(press(kSpace, kCtrlCmd));
    facility().setEnabled(false);
    facility().beginRecording();
    facility().reset();
    EXPECT_TRUE(facility().isEnabled());
    EXPECT_FALSE(facility().isRecording());
    EXPECT_EQ(facility().handlerCount(), 0u);
    // Reset forgot the held space key, so its release is no longer paired with a taken press.
    EXPECT_FALSE(release(kSpace, kCtrlCmd));
}

}  // namespace
}  // namespace platform
