// Counts heap allocations made by this test program, to show that a tick of
// the scroll timer allocates nothing.

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/engine_fixture.h"

namespace {
std::atomic<std::size_t> allocations{0};
}

void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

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
    const std::size_t before = allocations.load();
    const std::size_t posted = desktop().postedEventCount;
    advance(1);
    EXPECT_EQ(desktop().postedEventCount - posted, 4167u);
    EXPECT_EQ(allocations.load() - before, 0u);
    key(release(KeyboardKey::j));
}
