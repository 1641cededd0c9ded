#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"

using platform::RunLoop;
using platform::Timer;

class RunLoopTest : public ::testing::Test {
protected:
    void SetUp() override { RunLoop::main().reset(); }
    RunLoop& loop = RunLoop::main();
};

TEST_F(RunLoopTest, RepeatingTimerTicksWithoutDrift) {
    std::vector<double> ticks;
    loop.scheduledTimer(0.28, true, [&](Timer&) { ticks.push_back(loop.nowSeconds()); });
    loop.advance(3.36);
    ASSERT_EQ(ticks.size(), 12u);
    EXPECT_DOUBLE_EQ(ticks.back(), 3.36);  // 12 x 0.28 lands exactly

    int fast = 0;
    loop.reset();
    loop.scheduledTimer(0.00024, true, [&](Timer&) { ++fast; });
    loop.advance(1.0);
    EXPECT_EQ(fast, 4166);  // ticks at n x 0.24 ms up to and including 1 s
}

TEST_F(RunLoopTest, FireRunsNowWithoutMovingLaterTicks) {
    std::vector<double> ticks;
    auto timer = loop.scheduledTimer(0.5, true, [&](Timer&) { ticks.push_back(loop.nowSeconds()); });
    loop.advance(0.2);
    timer->fire();
    loop.advance(0.9);
    EXPECT_EQ(ticks, (std::vector<double>{0.2, 0.5, 1.0}));

    // A one-shot timer is spent by firing it early.
    int once = 0;
    auto oneShot = loop.scheduledTimer(1.0, false, [&](Timer&) { ++once; });
    oneShot->fire();
    loop.advance(5);
    EXPECT_EQ(once, 1);
    EXPECT_FALSE(oneShot->isValid());
}

TEST_F(RunLoopTest, InvalidateStopsAndIsHarmlessTwice) {
    int n = 0;
    auto timer = loop.scheduledTimer(0.1, true, [&](Timer& t) {
        if (++n == 3) t.invalidate();
    });
    loop.advance(10);
    EXPECT_EQ(n, 3);
    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
    EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST_F(RunLoopTest, EverythingDueFiresInTimeOrderTiesInSchedulingOrder) {
    std::vector<std::string> order;
    loop.scheduledTimer(0.2, false, [&](Timer&) { order.push_back("timer 0.2"); });
    loop.asyncAfter(0.1, [&] { order.push_back("call 0.1"); });
    loop.asyncAfter(0.2, [&] { order.push_back("call 0.2"); });
    loop.async([&] {
        order.push_back("call now");
        // Work scheduled while firing runs in the same advance when due.
        loop.asyncAfter(0.05, [&] { order.push_back("nested 0.05"); });
    });
    loop.advance(1);
    EXPECT_EQ(order, (std::vector<std::string>{"call now", "nested 0.05", "call 0.1", "timer 0.2", "call 0.2"}));
    EXPECT_DOUBLE_EQ(loop.nowSeconds(), 1.0);
}

TEST_F(RunLoopTest, InvalidatingReleasesWhatTheBlockHoldsAtOnce) {
    // From outside, long before the loop would reach the timer again.
    auto held = std::make_shared<int>(0);
    auto timer = loop.scheduledTimer(3600, true, [held](Timer&) { ++*held; });
    ASSERT_EQ(held.use_count(), 2);
    timer->invalidate();
    EXPECT_EQ(held.use_count(), 1);

    // From inside its own block: released once the block has returned.
    auto counter = std::make_shared<int>(0);
    long countDuringTick = 0;
    auto self = loop.scheduledTimer(0.1, true, [counter, &countDuringTick](Timer& t) {
        t.invalidate();
        countDuringTick = counter.use_count();
    });
    loop.advance(0.1);
    EXPECT_EQ(countDuringTick, 2);
    EXPECT_EQ(counter.use_count(), 1);

    // A one-shot timer is spent by its tick, and so is its block.
    auto once = std::make_shared<int>(0);
    loop.scheduledTimer(0.1, false, [once](Timer&) {});
    loop.advance(0.1);
    EXPECT_EQ(once.use_count(), 1);
}

// A timer made and cancelled over and over, as each key press makes its
// repeat timer, leaves nothing queued: a cancelled tick goes at once, not
// when the clock reaches it.
TEST_F(RunLoopTest, ACancelledTimerLeavesTheQueueAtOnce) {
    for (int i = 0; i < 1000; ++i) loop.scheduledTimer(3600, true, [](Timer&) {})->invalidate();
    EXPECT_EQ(loop.queuedEntries(), 0u);

    // Cancelled from inside its own tick, and one-shot timers spent.
    int ticks = 0;
    loop.scheduledTimer(0.1, true, [&](Timer& t) {
        if (++ticks == 2) t.invalidate();
    });
    loop.scheduledTimer(0.1, false, [](Timer&) {});
    loop.advance(1);
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(loop.queuedEntries(), 0u);

    // The queue may hold the only reference: cancelling must not free the
    // timer under its own feet.
    Timer* onlyQueued = loop.scheduledTimer(1, true, [](Timer&) {}).get();
    onlyQueued->invalidate();
    EXPECT_EQ(loop.queuedEntries(), 0u);

    // What stays keeps its order.
    std::vector<int> order;
    auto a = loop.scheduledTimer(0.3, false, [&](Timer&) { order.push_back(3); });
    auto b = loop.scheduledTimer(0.2, false, [&](Timer&) { order.push_back(2); });
    auto c = loop.scheduledTimer(0.1, false, [&](Timer&) { order.push_back(1); });
    b->invalidate();
    loop.advance(1);
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
}
