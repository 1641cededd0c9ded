/*
 * Tests the simulated desktop's event posting: a pointer move sets the desktop's pointer, a wheel
 * scrolls the deepest scroll area under the pointer within its content, and a key event goes to
 * the frontmost application. Each post is recorded. The fixture builds application 100 with one
 * window, a list scroll area and a table nested inside the list, then makes that application
 * frontmost. Tests read the results back through sim::Desktop::current().
 */
#include "platform/sim/events.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/appkit/window.h"
#include "platform/desktop_builder.h"

namespace platform {
namespace {

using testing::addApp;
using testing::addScrollArea;
using testing::addWindow;
using testing::windowElement;

// Vertical goes to the first wheel and horizontal to the second; a positive vertical amount
// scrolls towards the top, so -1 moves a list's offset down by one point. An ASSERT here returns
// from this helper only, not from the calling test.
void postWheel(std::int32_t vertical, std::int32_t horizontal = 0) {
    auto event = CGEventCreateScrollWheelEvent2(nullptr, kCGScrollEventUnitPixel, 2, vertical, horizontal, 0);
    ASSERT_TRUE(event);
    CGEventPost(kCGHIDEventTap, *event);
}

void movePointer(double x, double y) {
    auto event = CGEventCreateMouseEvent(nullptr, kCGEventMouseMoved, CGPoint{x, y}, kCGMouseButtonLeft);
    ASSERT_TRUE(event);
    CGEventPost(kCGHIDEventTap, *event);
}

class SimEventsTest : public ::testing::Test {
protected:
    // Runs before each test and again from the loop of the change cases, so it must rebuild
    // everything: a fresh desktop, new element ids in the fields, and the list starting at offset
    // y = 50.
    void SetUp() override {
        events::resetCreationFailures();
        sim::Desktop& d = testing::freshDesktop();
        addApp(d, 100, "com.example.reader");
        window = addWindow(d, 100, 0, CGRect(100, 100, 800, 600), "Reader");
        // A list 400 wide showing 300 of 1000 points, and inside it a wide
        // table showing 200 x 100 of 1000 x 500.
        list = addScrollArea(d, windowElement(d, window), CGRect(120, 150, 400, 300), CGSize{400, 1000},
                             CGPoint{0, 50});
        // The table spans 140 to 340 across and 170 to 270 down, inside the list's 120 to 520 by
        // 150 to 450; its offset starts at 0, 0.
        table = addScrollArea(d, list, CGRect(140, 170, 200, 100), CGSize{1000, 500});
        d.setFrontmost(100);
    }
    // Clears the receiver a test installed, whose lambda refers to that test's local vector.
    void TearDown() override { sim::setKeyboardEventReceiver(nullptr); }
    // Looked up on each call, so it sees the desktop rebuilt by a repeated SetUp.
    sim::Element& area(std::uint32_t id) { return sim::Desktop::current().element(id); }

    std::uint32_t window = 0, list = 0, table = 0;
};

TEST_F(SimEventsTest, MouseMovesPutThePointerThere) {
    movePointer(321.5, 45);
    EXPECT_EQ(sim::Desktop::current().pointer, (CGPoint{321.5, 45}));
}

// New wheel and key events carry where the pointer is, so the record and the
// journal say where a wheel turned.
TEST_F(SimEventsTest, NewWheelAndKeyEventsStartAtThePointer) {
    movePointer(321.5, 45);
    auto wheel = CGEventCreateScrollWheelEvent2(nullptr, kCGScrollEventUnitPixel, 1, -3, 0, 0);
    auto key = CGEventCreateKeyboardEvent(nullptr, 38, true);
    EXPECT_EQ(CGEventGetLocation(*wheel), (CGPoint{321.5, 45}));
    EXPECT_EQ(CGEventGetLocation(*key), (CGPoint{321.5, 45}));
    CGEventPost(kCGHIDEventTap, *wheel);
    EXPECT_EQ(sim::Desktop::current().postedEvents.back().location, (CGPoint{321.5, 45}));
}

TEST_F(SimEventsTest, WheelsScrollTheAreaUnderThePointerWithinItsContent) {
    movePointer(400, 400);  // in the list, outside the table
    struct Step {
        std::int32_t vertical, horizontal;
        double offsetY;
    };
    // Positive towards the top; clamped to 0 ... 1000 - 300.
    const Step steps[] = {
        {1, 0, 49}, {-5, 0, 54}, {32767, 0, 0}, {-32768, 0, 700}, {-1, 0, 700}, {5, 0, 695},
        {0, -5, 695},  // no room sideways
    };
    // From 50: +1 gives 49, -5 gives 54, 32767 clamps to 0, -32768 clamps to 700, a further -1
    // stays at 700, and +5 gives 695. The list's content is exactly as wide as the list, so a
    // horizontal turn leaves x at 0.
    for (const Step& s : steps) {
        postWheel(s.vertical, s.horizontal);
        EXPECT_EQ(area(list).contentOffset.y, s.offsetY) << s.vertical;
        EXPECT_EQ(area(list).contentOffset.x, 0);
    }
    EXPECT_EQ(area(table).contentOffset, (CGPoint{0, 0}));
    EXPECT_EQ(sim::Desktop::current().postedEvents.back().scrolled, list);
}

// (150, 180) lies in both areas, yet only the table moves. A negative horizontal amount raises x
// as a negative vertical one raises y, so -5, -5 gives 5, 5; then 32767 sideways clamps x back to
// 0, the low end of 0 to 800.
TEST_F(SimEventsTest, TheDeepestAreaUnderThePointerTakesTheWheel) {
    movePointer(150, 180);  // in the table, which lies in the list
    postWheel(-5, -5);      // down and towards the right
    EXPECT_EQ(area(table).contentOffset, (CGPoint{5, 5}));
    EXPECT_EQ(area(list).contentOffset, (CGPoint{0, 50}));
    postWheel(0, 32767);
    EXPECT_EQ(area(table).contentOffset.x, 0);
}

// What a wheel reached is remembered while nothing changes; every change
// that can put another area under the pointer is seen by the next wheel.
TEST_F(SimEventsTest, AWheelAfterAChangeReachesTheAreaNowUnderThePointer) {
    using Change = std::function<std::uint32_t(sim::Desktop&, std::uint32_t list, std::uint32_t table)>;
    const auto position = [](CGPoint p) { return AXValue(p); };
    struct Case {
        const char* name;
        std::function<void(sim::Desktop&, std::uint32_t table)> before;   // before the first wheel
        Change change;                                                    // answers the area expected next
    };
    const Case cases[] = {
        {"the table's position is written away", [](sim::Desktop& d, std::uint32_t table) {
             // Marked settable so that the write in this case's change can succeed and move the
             // table.
             d.element(table).ensure(sim::attrs::position).settable = true;
         },
         [&](sim::Desktop& d, std::uint32_t list, std::uint32_t table) {
             // At 700, 600 the table no longer covers the pointer at 150, 180, which leaves the
             // list under it.
             EXPECT_EQ(d.write(d.handle(table), sim::attrs::position, position({700, 600})), kAXErrorSuccess);
             return list;
         }},
        {"the table stops answering its position at a moment", [](sim::Desktop& d, std::uint32_t table) {
             // From the one-second mark the table answers its position with an error, so once the
             // run loop passes that mark the table is no longer found under the pointer.
             d.element(table).ensure(sim::attrs::position).stages.push_back(
                 sim::Stage{secondsToNanoseconds(1), std::nullopt, 0, sim::Answer{kAXErrorCannotComplete, std::nullopt}});
         },
         [](sim::Desktop&, std::uint32_t list, std::uint32_t) {
             RunLoop::main().advance(1);
             return list;
         }},
        {"the table moves after a write of another attribute", [](sim::Desktop& d, std::uint32_t table) {
             // A staged answer tied to a write of AXValue: after that write the table reports its
             // position as 700, 600.
             d.element(table).ensure(sim::attrs::position).stages.push_back(
                 sim::Stage{std::nullopt, sim::attr("AXValue"), 1, sim::Answer{kAXErrorSuccess, AXValue(CGPoint{700, 600})}});
         },
         [](sim::Desktop& d, std::uint32_t list, std::uint32_t table) {
             d.write(d.handle(table), sim::attr("AXValue"), AXValue(1.0));
             return list;
         }},
        {"a deeper area appears", nullptr,
         [](sim::Desktop& d, std::uint32_t, std::uint32_t table) {
             // The new 20 by 20 area at 145, 175 covers the pointer and lies inside the table,
             // which makes it the deepest.
             return addScrollArea(d, table, CGRect(145, 175, 20, 20), CGSize{20, 100});
         }},
        {"another window comes in front", nullptr,
         [](sim::Desktop& d, std::uint32_t, std::uint32_t) {
             addApp(d, 200, "com.example.notes");
             const std::uint32_t notes = addWindow(d, 200, 0, CGRect(130, 160, 100, 100), "Notes");
             const std::uint32_t cover = addScrollArea(d, windowElement(d, notes), CGRect(130, 160, 100, 100), CGSize{100, 500});
             // The newest window moves to index 0, in front of the reader, and its area covers the
             // pointer.
             d.moveWindow(d.windows.size() - 1, 0);
             return cover;
         }},
        {"the window moves away", nullptr,
         [](sim::Desktop& d, std::uint32_t, std::uint32_t) {
             // Index 0 is the reader's window, the only one after SetUp; once it is moved away
             // from the pointer, no area is found there.
             d.windows[0].bounds.origin = CGPoint{1000, 700};
             return sim::kNoElement;
         }},
        {"the window is removed", nullptr,
         [](sim::Desktop& d, std::uint32_t, std::uint32_t) {
             d.removeWindow(0);
             return sim::kNoElement;
         }},
    };
    for (const Case& c : cases) {
        // A fresh desktop for each case, since each change leaves state behind.
        SetUp();
        sim::Desktop& d = sim::Desktop::current();
        if (c.before) c.before(d, table);
        movePointer(150, 180);
        postWheel(-1);
        // The first wheel must reach the table, so the second wheel shows whether the remembered
        // target was dropped.
        ASSERT_EQ(d.postedEvents.back().scrolled, table) << c.name;
        const std::uint32_t expected = c.change(d, list, table);
        postWheel(-1);
        EXPECT_EQ(d.postedEvents.back().scrolled, expected) << c.name;
        EXPECT_EQ(sim::scrollAreaAt(d, d.pointer), expected) << c.name;
    }
}

TEST_F(SimEventsTest, WindowsThatIgnoreTheMouseLetWheelsThroughAndOthersBlockThem) {
    sim::Desktop& d = sim::Desktop::current();
    // A screen-sized panel at status level sits in front but ignores the mouse, so the wheel
    // passes through and the list goes from 50 to 60.
    NSPanel overlay(CGRect(0, 0, 1440, 900), NSWindowStyleMaskNonactivatingPanel, NSBackingStoreBuffered, false);
    overlay.setLevel(NSStatusWindowLevel);
    overlay.setIgnoresMouseEvents(true);
    overlay.orderFront();
    movePointer(400, 400);
    postWheel(-10);
    EXPECT_EQ(area(list).contentOffset.y, 60);

    addApp(d, 200, "com.example.notes");
    const std::uint32_t cover = addWindow(d, 200, 0, CGRect(300, 300, 300, 300), "Notes");
    // At index 1 the notes window sits behind the overlay and before the reader; it covers the
    // pointer but holds no scroll area, so the wheel scrolls nothing.
    d.moveWindow(d.windows.size() - 1, 1);  // just behind the overlay, before the reader
    postWheel(-10);
    EXPECT_EQ(area(list).contentOffset.y, 60);
    EXPECT_EQ(d.postedEvents.back().scrolled, sim::kNoElement);
    EXPECT_EQ(sim::windowAt(d, d.pointer), std::optional<std::size_t>(1));
    EXPECT_EQ(d.windows[1].number, cover);
}

TEST_F(SimEventsTest, EveryPostIsRecordedCompactly) {
    sim::Desktop& d = sim::Desktop::current();
    // The wheel's record must carry 1.5 s and user data 1; the pointer move posted between
    // creating and posting the wheel makes the wheel the second record.
    RunLoop::main().advance(1.5);
    auto wheel = CGEventCreateScrollWheelEvent2(nullptr, kCGScrollEventUnitPixel, 2, -1, 0, 0);
    CGEventSetIntegerValueField(*wheel, kCGEventSourceUserData, 1);
    movePointer(400, 400);
    CGEventPost(kCGHIDEventTap, *wheel);

    ASSERT_EQ(d.postedEvents.size(), 2u);
    const sim::PostedEvent& r = d.postedEvents[1];
    EXPECT_EQ(r.type, kCGEventScrollWheel);
    EXPECT_EQ(r.time, secondsToNanoseconds(1.5));
    EXPECT_EQ(r.wheel1, -1);
    EXPECT_EQ(r.userData, 1);
    EXPECT_EQ(r.units, kCGScrollEventUnitPixel);
    EXPECT_EQ(r.tap, kCGHIDEventTap);
    EXPECT_EQ(sim::countPostedEvents(d, kCGEventMouseMoved), 1u);
    static_assert(sizeof(sim::PostedEvent) <= 80, "a record per event must stay small");

    // A minute of the fastest scrolling: kept without reallocating once
    // room is made, or only counted.
    const std::size_t minute = 4167 * 60;
    // With room reserved for 250,020 more records, an unchanged data pointer afterwards shows each
    // record was appended without reallocating.
    d.postedEvents.reserve(d.postedEvents.size() + minute);
    const auto* storage = d.postedEvents.data();
    for (std::size_t i = 0; i < minute; ++i) CGEventPost(kCGHIDEventTap, *wheel);
    EXPECT_EQ(d.postedEvents.data(), storage);
    EXPECT_EQ(d.postedEvents.size(), minute + 2);

    // With keeping turned off, the records stop growing but the count and the scrolling go on;
    // each -1 wheel moves the list down until it is clamped at 700.
    d.keepPostedEvents = false;
    for (std::size_t i = 0; i < minute; ++i) CGEventPost(kCGHIDEventTap, *wheel);
    EXPECT_EQ(d.postedEvents.size(), minute + 2);
    EXPECT_EQ(d.postedEventCount, 2 * minute + 2);
    EXPECT_EQ(area(list).contentOffset.y, 700);
}

TEST_F(SimEventsTest, KeyboardEventsGoToTheFrontmostApplication) {
    sim::Desktop& d = sim::Desktop::current();
    std::vector<CGKeyCode> replayed;
    sim::setKeyboardEventReceiver([&](const CGEvent& e) { replayed.push_back(e.keyCode()); });
    auto down = CGEventCreateKeyboardEvent(nullptr, 38, true);
    CGEventSetFlags(*down, kCGEventFlagMaskControl);
    CGEventPost(kCGHIDEventTap, *down);
    ASSERT_EQ(d.postedEvents.size(), 1u);
    EXPECT_EQ(d.postedEvents[0].type, kCGEventKeyDown);
    EXPECT_EQ(d.postedEvents[0].keyCode, 38);
    EXPECT_EQ(d.postedEvents[0].flags, kCGEventFlagMaskControl);
    EXPECT_EQ(d.postedEvents[0].receiver, 100);
    EXPECT_EQ(replayed, std::vector<CGKeyCode>{38});
}

}  // namespace
}  // namespace platform
