/*
 * Tests of scrolling while a key is held. A press of a scroll key starts a repeating timer that
 * posts a pixel wheel event each tick, starting one interval after the press, and a release stops
 * it. The fixture engages the engine on the three-areas desktop and advances the simulated run
 * loop, so the number of events follows from elapsed time divided by the interval.
 */
#include "engine/engine_fixture.h"

#include "platform/events/cg_event.h"

using namespace platform;
using namespace testing_support;
using K = KeyboardKey;

namespace {

class Scrolling : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        loadFixture("three-areas.json");
        startCore();
        toggle();
    }
    std::vector<sim::PostedEvent> wheels() {
        std::vector<sim::PostedEvent> out;
        for (const auto& e : desktop().postedEvents)
            if (e.type == kCGEventScrollWheel) out.push_back(e);
        return out;
    }
    // The vertical content offset of the area under the pointer.
    double offsetOfFirstArea() {
        // The area is identified by its 5000-high content. The value -1 means no such area was
        // found.
        for (const auto& e : desktop().elements)
            if (e.role == "AXScrollArea" && e.contentSize && e.contentSize->height == 5000) return e.contentOffset.y;
        return -1;
    }
};

}  // namespace

// Held for 0.0005 + 0.0995 = 0.1 s at a 1 ms interval gives 100 ticks of -1 pixel each, so the
// area's offset reaches 100.
TEST_F(Scrolling, HoldingJPostsOnePixelDownEveryMillisecond) {
    key(press(K::j));
    advance(0.0005);
    EXPECT_TRUE(wheels().empty());  // the first tick comes one interval after the press
    advance(0.0995);
    key(release(K::j));
    advance(1);
    const auto posted = wheels();
    ASSERT_EQ(posted.size(), 100u);
    for (const auto& e : posted) {
        EXPECT_EQ(e.wheel1, -1);
        EXPECT_EQ(e.wheel2, 0);
        EXPECT_EQ(e.wheel3, 0);
        EXPECT_EQ(e.userData, 1);
        EXPECT_EQ(e.units, kCGScrollEventUnitPixel);
        EXPECT_EQ(e.tap, kCGHIDEventTap);
    }
    EXPECT_NEAR(nanosecondsToSeconds(posted.front().time), 0.001, 1e-9);
    // The area under the pointer moved down by the pixels posted.
    EXPECT_EQ(offsetOfFirstArea(), 100);
}

TEST_F(Scrolling, APressAndReleaseWithinOneIntervalPostsNothing) {
    key(press(K::j));
    // 0.9 ms is short of the first tick at 1 ms.
    advance(0.0009);
    key(release(K::j));
    advance(1);
    EXPECT_TRUE(wheels().empty());
}

// Holding for 10.5 ms gives 10 ticks for every key. Shift+G, 0 and Shift+4 post 16-bit extremes to
// reach an edge.
TEST_F(Scrolling, EveryScrollKeyPostsItsWheelValues) {
    struct Case {
        KeyCombination key;
        std::int32_t w1, w2;
    } cases[] = {
        {press(K::j), -1, 0},          {press(K::k), 1, 0},           {press(K::d), -5, 0},
        {press(K::d, true), -5, 0},    {press(K::f), -5, 0},          {press(K::f, true), -5, 0},
        {press(K::u), 5, 0},           {press(K::u, true), 5, 0},     {press(K::b), 5, 0},
        {press(K::b, true), 5, 0},     {press(K::g, false, false, true), -32768, 0},
        {press(K::h), 0, 1},           {press(K::l), 0, -1},          {press(K::zero), 0, 32767},
        {press(K::four, false, false, true), 0, -32768},
    };
    for (const auto& c : cases) {
        desktop().postedEvents.clear();
        EXPECT_TRUE(key(c.key));
        advance(0.0105);
        KeyCombination up = c.key;
        up.setAction(KeyCombinationAction::release);
        EXPECT_TRUE(key(up));
        advance(0.1);
        const auto posted = wheels();
        ASSERT_EQ(posted.size(), 10u) << c.key.key();
        EXPECT_EQ(posted.back().wheel1, c.w1);
        EXPECT_EQ(posted.back().wheel2, c.w2);
    }
}

TEST_F(Scrolling, ARepeatedPressRestartsTheTimer) {
    key(press(K::j));
    advance(0.0007);
    key(press(K::j));  // the keyboard's auto-repeat
    advance(0.0007);
    EXPECT_TRUE(wheels().empty());  // the first press's tick at 1 ms never comes
    advance(0.00035);
    EXPECT_EQ(wheels().size(), 1u);  // one interval after the repeat
    advance(0.0095);
    EXPECT_EQ(wheels().size(), 10u);  // and one timer only
    key(release(K::j));
}

TEST_F(Scrolling, AReleaseMakesNoScrollEvent) {
    key(press(K::j));
    advance(0.0101);
    // One more event can be made: it must go to the next press, as the
    // release has no use for one.
    events::failCreationAfter(events::EventKind::scrollWheel, 1);
    key(release(K::j));
    key(press(K::k));
    advance(0.0101);
    key(release(K::k));
    events::failCreation(events::EventKind::scrollWheel, false);
    const auto posted = wheels();
    ASSERT_EQ(posted.size(), 20u);
    EXPECT_EQ(posted.back().wheel1, 1);
}

// K takes over at 10.1 ms. The release of J, not K, ends scrolling: ten -1 events and then ten +1.
TEST_F(Scrolling, APressOfAnotherKeyTakesOverAndAnyReleaseStops) {
    key(press(K::j));
    advance(0.0101);
    key(press(K::k));  // j still held
    advance(0.0101);
    key(release(K::j));
    advance(0.1);
    const auto posted = wheels();
    ASSERT_EQ(posted.size(), 20u);
    EXPECT_EQ(posted[9].wheel1, -1);
    EXPECT_EQ(posted[10].wheel1, 1);
}

// Ticks per second for each setting: default gives 1000, slowest 416. An unknown spelling such as
// "Faster" gets the default rate.
TEST_F(Scrolling, TheSpeedIsReadAtEachPress) {
    struct Case {
        const char* speed;
        std::size_t ticksInASecond;
    } cases[] = {{"slowest", 416}, {"slower", 555}, {"default", 1000}, {"faster", 2083}, {"fastest", 4166},
                 {"Faster", 1000}};
    for (const auto& c : cases) {
        UserDefaults::standard().set("scrollingSpeed", c.speed);
        desktop().postedEvents.clear();
        key(press(K::j));
        advance(1);
        key(release(K::j));
        EXPECT_EQ(wheels().size(), c.ticksInASecond) << c.speed;
    }
}

TEST_F(Scrolling, GThenGScrollsToTheTopButNotAfterAnotherKey) {
    // A single G posts nothing. A second G right after it scrolls to the top with +32767.
    tap(press(K::g));
    advance(0.01);
    EXPECT_TRUE(wheels().empty());  // one g does nothing
    key(press(K::g));
    advance(0.0101);
    key(release(K::g));
    advance(0.1);
    ASSERT_EQ(wheels().size(), 10u);
    EXPECT_EQ(wheels().back().wheel1, 32767);

    desktop().postedEvents.clear();
    lastKeyCombination.reset();
    // G, then J, then G breaks the pair, so no event may scroll to the top.
    tap(press(K::g));
    tap(press(K::j));
    key(press(K::g));
    advance(0.1);
    key(release(K::g));
    for (const auto& e : wheels()) EXPECT_NE(e.wheel1, 32767);
}

TEST_F(Scrolling, DisengagingStopsTheTimer) {
    key(press(K::j));
    advance(0.01);
    // Escape disengages, which stops the timer of the J still held. Its later release is no longer
    // dispatched.
    key(press(K::escape));
    const auto count = wheels().size();
    advance(1);
    EXPECT_EQ(wheels().size(), count);
    EXPECT_FALSE(key(release(K::j)));  // nothing is dispatched any more
}

TEST_F(Scrolling, AReleaseStopsScrollingEvenWhenNoEventCanBeMade) {
    key(press(K::j));
    advance(0.01);
    // The release stops the timer even though it cannot make an event. A press under the same
    // failure starts nothing.
    events::failCreation(events::EventKind::scrollWheel, true);
    key(release(K::j));
    events::failCreation(events::EventKind::scrollWheel, false);
    const auto count = wheels().size();
    advance(1);
    EXPECT_EQ(wheels().size(), count);

    // A press whose event cannot be made does nothing at all.
    events::failCreation(events::EventKind::scrollWheel, true);
    key(press(K::k));
    events::failCreation(events::EventKind::scrollWheel, false);
    advance(1);
    EXPECT_EQ(wheels().size(), count);
}

TEST_F(Scrolling, HoldingGPostsTheSameHugeEventUntilRelease) {
    // Two seconds at 1 ms gives 2000 ticks of the same -32768 event. The offset is clamped at the
    // content height less 570.
    key(press(K::g, false, false, true));
    advance(2);
    key(release(K::g, false, false, true));
    const auto posted = wheels();
    ASSERT_EQ(posted.size(), 2000u);
    for (const auto& e : posted) EXPECT_EQ(e.wheel1, -32768);
    EXPECT_EQ(offsetOfFirstArea(), 5000 - 570);  // clamped to the content
}
