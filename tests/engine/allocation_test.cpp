// A tick of the scroll timer allocates nothing.

#include "engine/engine_fixture.h"
#include "platform/sim/journal.h"
#include "support/allocation_counter.h"

using namespace testing_support;

class ScrollTickAllocations : public EngineTest {};

TEST_F(ScrollTickAllocations, HoldingAScrollKeyAllocatesNothingPerTick) {
    loadFixture("three-areas.json");
    startCore();
    platform::UserDefaults::standard().set("scrollingSpeed", "fastest");
    toggle();
    desktop().keepPostedEvents = false;
    // Streamed, as a session does: the journal takes every event and keeps none.
    std::size_t journaled = 0;
    platform::sim::Journal::current().setKeeping(false);
    platform::sim::Journal::current().setSink([&](const platform::sim::JournalEntry&) { ++journaled; });
    key(press(KeyboardKey::j));
    advance(0.01);  // let the run loop's queue reach its working size
    const std::size_t before = allocationCount();
    const std::size_t posted = desktop().postedEventCount;
    advance(1);
    EXPECT_EQ(desktop().postedEventCount - posted, 4167u);
    EXPECT_EQ(allocationCount() - before, 0u);
    EXPECT_GE(journaled, 2 * 4167u);   // each event and the scroll it made
    key(release(KeyboardKey::j));
    // The count goes with this body; tearing down records more.
    platform::sim::Journal::current().setSink(nullptr);
}
