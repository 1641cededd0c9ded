// A tick of the scroll timer allocates nothing.

#include "engine/engine_fixture.h"
#include "support/allocation_counter.h"

using namespace testing_support;

class ScrollTickAllocations : public EngineTest {};

TEST_F(ScrollTickAllocations, HoldingAScrollKeyAllocatesNothingPerTick) {
    loadFixture("three-areas.json");
    startCore();
    platform::UserDefaults::standard().set("scrollingSpeed", "fastest");
    toggle();
    desktop().keepPostedEvents = false;
    key(press(KeyboardKey::j));
    advance(0.01);  // let the run loop's queue reach its working size
    const std::size_t before = allocationCount();
    const std::size_t posted = desktop().postedEventCount;
    advance(1);
    EXPECT_EQ(desktop().postedEventCount - posted, 4167u);
    EXPECT_EQ(allocationCount() - before, 0u);
    key(release(KeyboardKey::j));
}
