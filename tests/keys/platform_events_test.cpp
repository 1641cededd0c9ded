// The Quartz-style events and the key events made from them, as the key
// combinations and the scroll engine rely on them.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/appkit/ns_event.h"
#include "platform/events/cg_event.h"
#include "platform/services/key_mapper.h"
#include "support/allocation_counter.h"


namespace {

using namespace platform;

// Mouse-moved event at the given point, the origin by default; it comes back null while mouse
// creation is made to fail, which CreationFailsPerKind counts on.
CGEventRef mouseMoved(CGPoint at = {}) {
    return CGEventCreateMouseEvent(nullptr, kCGEventMouseMoved, at, kCGMouseButtonLeft);
}

// Two-wheel pixel scroll with no third-wheel delta, for tests where only the scroll kind matters.
CGEventRef pixelScroll(std::int32_t vertical, std::int32_t horizontal) {
    return CGEventCreateScrollWheelEvent2(nullptr, kCGScrollEventUnitPixel, 2, vertical, horizontal,
                                          0);
}

// SetUp selects the US layout because character expectations depend on it. TearDown undoes every
// injection a test may make (creation failures, held-modifier source, post sink, layout), so no
// setting leaks into the next test.
class PlatformEvents : public ::testing::Test {
protected:
    void SetUp() override { KeyMapper::shared().setCurrentLayout("us"); }
    void TearDown() override {
        events::resetCreationFailures();
        NSEvent::failCreation(false);
        setHeldModifierFlagsSource(nullptr);
        setEventPostSink(nullptr);
        KeyMapper::shared().setCurrentLayout("us");
    }
};

TEST_F(PlatformEvents, KeyboardEventsStartWithTheHeldModifiers) {
    // With no held-modifier source installed, a new keyboard event has no flags.
    const CGEventRef plain = CGEventCreateKeyboardEvent(nullptr, 38, true);
    ASSERT_TRUE(plain);
    EXPECT_EQ(CGEventGetFlags(*plain), 0u);

    // From here on creation takes its flags from this source, so the key-up event starts with
    // Shift although no flags were passed.
    setHeldModifierFlagsSource([] { return kCGEventFlagMaskShift; });
    const CGEventRef up = CGEventCreateKeyboardEvent(nullptr, 38, false);
    ASSERT_TRUE(up);
    EXPECT_EQ(CGEventGetType(*up), kCGEventKeyUp);
    EXPECT_EQ(CGEventGetFlags(*up), kCGEventFlagMaskShift);
    EXPECT_EQ(CGEventGetIntegerValueField(*up, kCGKeyboardEventKeycode), 38);
    EXPECT_EQ(CGEventGetIntegerValueField(*up, kCGKeyboardEventAutorepeat), 0);
}

TEST_F(PlatformEvents, ScrollWheelEventsCarryTheirWheelsUnitsAndUserData) {
    // The deltas are the 16-bit extremes and are read back unchanged; the 9 given for a third
    // wheel lies beyond the count of 2.
    CGEventRef event =
        CGEventCreateScrollWheelEvent2(nullptr, kCGScrollEventUnitPixel, 2, -32768, 32767, 9);
    ASSERT_TRUE(event);
    CGEventSetIntegerValueField(*event, kCGEventSourceUserData, 1);
    EXPECT_EQ(CGEventGetType(*event), kCGEventScrollWheel);
    EXPECT_EQ(event->scrollUnits(), kCGScrollEventUnitPixel);
    EXPECT_EQ(event->wheelCount(), 2u);
    EXPECT_EQ(CGEventGetIntegerValueField(*event, kCGScrollWheelEventDeltaAxis1), -32768);
    EXPECT_EQ(CGEventGetIntegerValueField(*event, kCGScrollWheelEventDeltaAxis2), 32767);
    // A wheel past the count is not carried.
    EXPECT_EQ(CGEventGetIntegerValueField(*event, kCGScrollWheelEventDeltaAxis3), 0);
    // Pixel units mark the scroll as continuous; line units, below, do not.
    EXPECT_EQ(CGEventGetIntegerValueField(*event, kCGScrollWheelEventIsContinuous), 1);
    EXPECT_EQ(CGEventGetIntegerValueField(*event, kCGEventSourceUserData), 1);

    const CGEventRef lines =
        CGEventCreateScrollWheelEvent2(nullptr, kCGScrollEventUnitLine, 1, 3, 4, 5);
    ASSERT_TRUE(lines);
    EXPECT_EQ(CGEventGetIntegerValueField(*lines, kCGScrollWheelEventIsContinuous), 0);
    // wheel(n) counts from 1; wheel(2) reads 0 because only one wheel was counted.
    EXPECT_EQ(lines->wheel(1), 3);
    EXPECT_EQ(lines->wheel(2), 0);

    // A wheel count of 0 or of 4 yields no event at all.
    EXPECT_EQ(CGEventCreateScrollWheelEvent2(nullptr, kCGScrollEventUnitPixel, 0, 1, 0, 0),
              nullptr);
    EXPECT_EQ(CGEventCreateScrollWheelEvent2(nullptr, kCGScrollEventUnitPixel, 4, 1, 0, 0),
              nullptr);
}

TEST_F(PlatformEvents, MouseEventsAreMadeOnlyOfMouseTypes) {
    const CGEventRef moved = mouseMoved(CGPoint{12.5, -3});
    ASSERT_TRUE(moved);
    EXPECT_EQ(CGEventGetType(*moved), kCGEventMouseMoved);
    // The location is stored as given, fractional and negative coordinates included.
    EXPECT_EQ(CGEventGetLocation(*moved), (CGPoint{12.5, -3}));
    // A keyboard type given to the mouse constructor yields null instead of an event.
    EXPECT_EQ(CGEventCreateMouseEvent(nullptr, kCGEventKeyDown, CGPoint{}, kCGMouseButtonLeft),
              nullptr);
}

TEST_F(PlatformEvents, CreationFailsPerKind) {
    // Failures are kept per kind: failing scroll creation leaves keyboard and mouse creation
    // working.
    events::failCreation(events::EventKind::scrollWheel, true);
    EXPECT_EQ(pixelScroll(1, 0), nullptr);
    EXPECT_TRUE(CGEventCreateKeyboardEvent(nullptr, 0, true));
    EXPECT_TRUE(mouseMoved());

    // The next two mouse creations succeed, and every one after them fails until reset.
    events::failCreationAfter(events::EventKind::mouse, 2);
    EXPECT_TRUE(mouseMoved());
    EXPECT_TRUE(mouseMoved());
    EXPECT_FALSE(mouseMoved());
    EXPECT_FALSE(mouseMoved());

    // Turning mouse failure off also ends the countdown set above.
    events::failCreation(events::EventKind::mouse, false);
    EXPECT_TRUE(mouseMoved());
}

TEST_F(PlatformEvents, PostingHandsTheEventToTheSinkWithoutAllocating) {
    const CGEventRef event = pixelScroll(-1, 0);
    ASSERT_TRUE(event);

    // Without a sink the post goes nowhere.
    CGEventPost(kCGHIDEventTap, *event);

    // received counts only posts to the HID tap; wheelSum adds wheel 1 of each posted event, -1
    // each time, so 4000 posts sum to -4000.
    long received = 0;
    long wheelSum = 0;
    setEventPostSink([&](const CGEvent& posted, CGEventTapLocation tap) {
        if (tap == kCGHIDEventTap) ++received;
        wheelSum += posted.wheel(1);
    });

    // Counting starts after the event is made and the sink set, so only the posts themselves are
    // measured and must make no allocation.
    const auto before = testing_support::allocationCount();
    for (int i = 0; i < 4000; ++i) CGEventPost(kCGHIDEventTap, *event);
    EXPECT_EQ(testing_support::allocationCount() - before, 0u);
    EXPECT_EQ(received, 4000);
    EXPECT_EQ(wheelSum, -4000);
}

TEST_F(PlatformEvents, KeyEventsTakeKeyCodeFlagsAndRepeatFromTheQuartzEvent) {
    CGEventRef cg = CGEventCreateKeyboardEvent(nullptr, 21, true);
    CGEventSetFlags(*cg, kCGEventFlagMaskShift | kCGEventFlagMaskSecondaryFn | 0x2);
    // Autorepeat 1 is what makes isARepeat true below.
    CGEventSetIntegerValueField(*cg, kCGKeyboardEventAutorepeat, 1);

    const auto event = NSEvent::eventWithCGEvent(*cg);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->type(), NSEventType::keyDown);
    EXPECT_EQ(event->keyCode(), 21);
    EXPECT_TRUE(event->isARepeat());
    // Device-dependent bits are not modifier flags.
    EXPECT_EQ(event->modifierFlags(), NSEventModifierFlagShift | NSEventModifierFlagFunction);
    ASSERT_TRUE(event->cgEvent());
    // The key event keeps a Quartz event that compares equal to its source.
    EXPECT_EQ(*event->cgEvent(), *cg);

    // Characters come from the US layout chosen in SetUp: with Shift held, keycode 21 gives "$",
    // while applying no modifiers gives "4".
    EXPECT_EQ(event->charactersIgnoringModifiers(), "$");
    EXPECT_EQ(event->charactersByApplyingModifiers(0), "4");

    // Retyping the same Quartz event as key-up and clearing its repeat field yields a key-up key
    // event that is not a repeat.
    cg->setType(kCGEventKeyUp);
    CGEventSetIntegerValueField(*cg, kCGKeyboardEventAutorepeat, 0);
    const auto up = NSEvent::eventWithCGEvent(*cg);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->type(), NSEventType::keyUp);
    EXPECT_FALSE(up->isARepeat());
}

TEST_F(PlatformEvents, KeyEventCharactersFollowTheCurrentLayout) {
    const CGEventRef cg = CGEventCreateKeyboardEvent(nullptr, 16, true);  // y on US, z on German
    const auto event = NSEvent::eventWithCGEvent(*cg);
    EXPECT_EQ(event->charactersIgnoringModifiers(), "y");
    EXPECT_EQ(event->charactersByApplyingModifiers(NSEventModifierFlagControl), "\x19");
    // The layout is read at each call, not when the key event is made, so switching it afterwards
    // changes the characters of the same event.
    KeyMapper::shared().setCurrentLayout("de");
    EXPECT_EQ(event->charactersIgnoringModifiers(), "z");
    EXPECT_EQ(event->charactersByApplyingModifiers(NSEventModifierFlagShift), "Z");
}

TEST_F(PlatformEvents, OnlyKeyboardEventsBecomeKeyEvents) {
    // A mouse event gives no key event.
    EXPECT_EQ(NSEvent::eventWithCGEvent(*mouseMoved()), nullptr);

    // A flags-changed event does become a key event, but it has no characters, so the call yields
    // nullopt rather than a string.
    CGEvent flags(kCGEventFlagsChanged);
    const auto flagsChanged = NSEvent::eventWithCGEvent(flags);
    ASSERT_TRUE(flagsChanged);
    EXPECT_EQ(flagsChanged->type(), NSEventType::flagsChanged);
    EXPECT_EQ(flagsChanged->charactersIgnoringModifiers(), std::nullopt);

    // Forced NSEvent failure makes converting even a valid keyboard event return null.
    NSEvent::failCreation(true);
    EXPECT_EQ(NSEvent::eventWithCGEvent(*CGEventCreateKeyboardEvent(nullptr, 0, true)), nullptr);

    // A key event made without a Quartz event has no cgEvent, still takes its repeat flag, and
    // still gets characters from the layout.
    const auto bare = NSEvent::keyEventWithoutCGEvent(NSEventType::keyDown, 38, 0, true);
    EXPECT_EQ(bare->cgEvent(), nullptr);
    EXPECT_TRUE(bare->isARepeat());
    EXPECT_EQ(bare->charactersIgnoringModifiers(), "j");
}

}  // namespace
