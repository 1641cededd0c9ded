/*
 * Checks that DisplayEngine reports the simulated desktop's screens and window numbers, that its
 * six caches are shared by every DisplayEngine value and are emptied together by resetCaches, and
 * that a cached answer comes back without any platform call. ReversedScreens, a second
 * DisplayEngineProtocol conformer, overrides screens and windowNumber to show that the protocol's
 * default lookups go through those overrides and through the conformer's own cache accessors. Each
 * test loads a desktop first, then queries.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "display/display_engine.h"
#include "display_test.h"

using namespace testing_support;
using display_testing::DisplayTest;
using platform::CGRect;

namespace {

class DisplayEngineTest : public DisplayTest {};

// A conformer of its own: its screens are the platform's in reverse order,
// every window has the number 77, and it has its own six caches.
class ReversedScreens final : public DisplayEngineProtocol {
public:
    // Each accessor returns a different static slot, told apart by type and index, so these caches
    // never share storage with DisplayEngine's; the two FocusedWindow slots differ only by the
    // indices 2 and 3.
    std::optional<FocusedMouse>& focusedMouseCache() const override { return slot<FocusedMouse, 0>(); }
    std::optional<FocusedInput>& focusedInputCache() const override { return slot<FocusedInput, 1>(); }
    std::optional<FocusedWindow>& focusedWindowCache() const override { return slot<FocusedWindow, 2>(); }
    std::optional<FocusedWindow>& frontmostMainWindowCache() const override { return slot<FocusedWindow, 3>(); }
    std::optional<Screen>& screenContainingPointCache() const override { return slot<Screen, 4>(); }
    std::optional<Screen>& screenOfWindowCache() const override { return slot<Screen, 5>(); }

    // Reverses the default screen list; the tests expect primaryScreen to follow this order, so
    // the 1080-high second screen becomes primary.
    std::vector<Screen> screens() const override {
        std::vector<Screen> all = DisplayEngineProtocol::screens();
        std::reverse(all.begin(), all.end());
        return all;
    }
    std::optional<platform::CGWindowID> windowNumber(const platform::AXUIElement&) const override { return 77; }

private:
    // The function-local static lives as long as the program and there is one per instantiation,
    // so every ReversedScreens value shares it, and it outlasts a test unless it is reset.
    template <class T, int>
    static std::optional<T>& slot() {
        static std::optional<T> value;
        return value;
    }
};

}  // namespace

// The main screen is picked by its index in the screen list, while the primary screen is the first
// entry; with a null main screen only the primary exists, and with no screens neither does.
TEST_F(DisplayEngineTest, ScreensFollowThePlatform) {
    loadDesktop(R"({"screens": [[0, 0, 1440, 900], [1440, 0, 1920, 1080]], "mainScreen": 1})");
    const std::vector<Screen> screens = engine.screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0], Screen(0, 0, 1440, 900));
    EXPECT_EQ(screens[1], Screen(1440, 0, 1920, 1080));
    EXPECT_EQ(engine.primaryScreen(), Screen(0, 0, 1440, 900));
    EXPECT_EQ(engine.mainScreen(), Screen(1440, 0, 1920, 1080));

    EXPECT_TRUE(engine.screensHaveSeparateSpaces());
    desktop().separateSpaces = false;  // read afresh every time
    EXPECT_FALSE(engine.screensHaveSeparateSpaces());

    loadDesktop(R"({"screens": [[0, 0, 1440, 900]], "mainScreen": null})");
    EXPECT_TRUE(engine.primaryScreen());
    EXPECT_FALSE(engine.mainScreen());

    loadDesktop(R"({"screens": []})");
    EXPECT_TRUE(engine.screens().empty());
    EXPECT_FALSE(engine.primaryScreen());
    EXPECT_FALSE(engine.mainScreen());
}

// Numbers at and above 2^31 must come back unsigned, up to 2^32 - 1; a refused window number, a
// non-window element and an application that no longer answers all give no number.
TEST_F(DisplayEngineTest, WindowNumberOfAnElement) {
    loadDesktop(R"({"apps": [{"pid": 10, "frontmost": true, "windows": [
        {"AXWindow": [0, 0, 10, 10], "id": "low", "number": 2147483647},
        {"AXWindow": [0, 0, 10, 10], "id": "high", "number": 2147483648},
        {"AXWindow": [0, 0, 10, 10], "id": "top", "number": 4294967295},
        {"AXWindow": [0, 0, 10, 10], "id": "refused", "number": 5, "windowNumberError": -25200,
         "children": [{"AXButton": [1, 1, 5, 5], "id": "button"}]}]}]})");
    EXPECT_EQ(engine.windowNumber(element("low")), 2147483647u);
    EXPECT_EQ(engine.windowNumber(element("high")), 2147483648u);
    EXPECT_EQ(engine.windowNumber(element("top")), 4294967295u);
    EXPECT_FALSE(engine.windowNumber(element("refused")));
    EXPECT_FALSE(engine.windowNumber(element("button")));  // not a window

    desktop().apps.front().vanished = true;
    EXPECT_FALSE(engine.windowNumber(element("top")));
}

// Nothing calls focusedWindow here, so its cache alone stays empty, while the lookups made through
// engine fill caches that are seen through another value and through the protocol reference.
TEST_F(DisplayEngineTest, TheCachesAreProgramWideAndEmptiedTogether) {
    loadFixture("display-two-screens.json");
    desktop().pointer = {100, 100};

    // Reset on empty caches, twice, changes nothing.
    engine.resetCaches();
    engine.resetCaches();
    EXPECT_FALSE(engine.focusedWindowCache());

    // Filled through one value, seen through another and through the interface.
    const DisplayEngine other;
    const DisplayEngineProtocol& protocol = other;
    ASSERT_TRUE(engine.frontmostMainWindow());
    engine.focusedMouse();
    engine.screen(platform::CGPoint{100, 100});
    engine.screen(engine.frontmostMainWindow());
    EXPECT_TRUE(other.frontmostMainWindowCache());
    EXPECT_TRUE(protocol.focusedMouseCache());
    EXPECT_TRUE(protocol.screenContainingPointCache());
    EXPECT_TRUE(protocol.screenOfWindowCache());
    EXPECT_FALSE(protocol.focusedWindowCache());

    protocol.resetCaches();
    EXPECT_FALSE(engine.focusedMouseCache());
    EXPECT_FALSE(engine.frontmostMainWindowCache());
    EXPECT_FALSE(engine.screenContainingPointCache());
    EXPECT_FALSE(engine.screenOfWindowCache());
}

TEST_F(DisplayEngineTest, AConformersOwnScreensAndWindowNumberReachEveryDefault) {
    loadFixture("display-two-screens.json");
    const ReversedScreens reversed;
    // The static slots may still hold answers from an earlier test, so they are emptied before
    // use.
    reversed.resetCaches();

    // The second screen, 1080 high, is this conformer's primary screen.
    EXPECT_EQ(reversed.primaryScreen(), Screen(1440, 0, 1920, 1080));
    auto window = reversed.frontmostMainWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->number(), 77);
    EXPECT_EQ(window->maxY(), 980);  // 1080 minus 100

    const AccessibilityElement area(AccessibilityElementRole::scrollArea, {1000, 100}, {800, 300});
    // The area's AppKit origin is the primary screen's height minus the area's top and height:
    // 1080 - 100 - 300 = 680 for the conformer, 900 - 100 - 300 = 500 for the engine.
    EXPECT_EQ(appKitOrigin(area, reversed, 0, 0), (platform::CGPoint{1000, 680}));
    EXPECT_EQ(appKitOrigin(area, engine, 0, 0), (platform::CGPoint{1000, 500}));

    // Its caches are its own: DisplayEngine's stay empty, and the interface's
    // reset empties them.
    EXPECT_TRUE(reversed.frontmostMainWindowCache());
    EXPECT_FALSE(engine.frontmostMainWindowCache());
    EXPECT_EQ(engine.frontmostMainWindow()->maxY(), 800);
    reversed.resetCaches();
    EXPECT_FALSE(reversed.frontmostMainWindowCache());
    // The engine's cache, filled by the maxY call above, is separate storage and survives the
    // conformer's reset.
    EXPECT_TRUE(engine.frontmostMainWindowCache());
}

// Planted cache values answer both focusedWindow and screen, even for an empty window, and
// callCount does not move, so no platform call is made.
TEST_F(DisplayEngineTest, ACachedAnswerIsReturnedWithoutLookingAtThePlatform) {
    loadFixture("display-two-screens.json");
    const FocusedWindow planted(3, 1, 2, 3, 4, std::nullopt);
    engine.focusedWindowCache() = planted;
    engine.screenOfWindowCache() = Screen(5, 6, 7, 8);
    const auto before = desktop().callCount;
    auto window = engine.focusedWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->number(), 3);
    EXPECT_EQ(engine.screen(std::optional<FocusedWindow>()), Screen(5, 6, 7, 8));
    EXPECT_EQ(desktop().callCount, before);
}
