/*
 * Tests how the display engine picks a screen for a window, for a point, or for no window at all,
 * on desktops with one, two or no screens. Each test loads a desktop through the DisplayTest
 * fixture and may switch separate spaces or drop the main screen. It then calls resetCaches before
 * asking, because the engine keeps its first answer and gives it back until that reset. Windows
 * are given in bottom-left coordinates by minX and maxY, which is their top-left corner. describe
 * turns each answer into a word, so a wrong screen shows up by name in the failure.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "display/display_engine.h"
#include "display_test.h"

using namespace testing_support;
using display_testing::DisplayTest;
using platform::CGPoint;

namespace {

// An empty subclass gives these tests their own suite name while keeping DisplayTest's engine,
// desktop and fixture loading.
class ScreenSelection : public DisplayTest {};

// kLeft and kRight are the two screens the two-screen fixture yields; describe reports any other
// screen as "another screen".
const Screen kLeft(0, 0, 1440, 900);
// kRight starts at x 1440, where kLeft ends, so the seam lies at x = 1440; it reaches y 1080,
// while kLeft stops at 900.
const Screen kRight(1440, 0, 1920, 1080);

// A window given by its bottom-left numbers.
FocusedWindow window(double minX, double maxY, double width, double height) {
    // Every case here uses window number 1 and a false last flag, so only the four geometry
    // numbers vary.
    return FocusedWindow(1, minX, maxY, width, height, false);
}

// Screen equality compares both the numbers and the frame, so only screens built exactly like
// kLeft or kRight get their names.
std::string describe(const std::optional<Screen>& screen) {
    if (!screen) return "absent";
    if (*screen == kLeft) return "left";
    if (*screen == kRight) return "right";
    return "another screen";
}

}  // namespace

TEST_F(ScreenSelection, ScreenOfAWindowOnTwoScreensSideBySide) {
    // The right screen is the main one, so that an answer of the main screen
    // can be told from one of the first screen.
    struct Case {
        const char* name;
        bool separateSpaces;
        FocusedWindow window;
        // The answer when the fixture's main screen is present; withoutMainScreen is the answer
        // after it is removed.
        const char* screen;
        const char* withoutMainScreen;
    } cases[] = {
        {"shared: top-left corner on the right screen", false, window(1500, 800, 400, 300), "right", "right"},
        {"separate: whole top edge on the right screen", true, window(1500, 800, 400, 300), "right", "right"},
        {"separate: top right corner on the seam, frame equal to the left screen", true, window(0, 900, 1440, 900),
         "left", "left"},
        {"separate: top edge across the seam goes to the main screen", true, window(1000, 800, 800, 300), "right",
         "absent"},
        {"separate: top-left corner outside, top-right on the left screen", true, window(-500, 800, 800, 300),
         "left", "left"},
        {"separate: top-left on the left screen, top-right on none", true, window(1000, 800, 3000, 300), "left",
         "left"},
        {"separate: top edge above every screen", true, window(100, 1200, 200, 400), "right", "absent"},
        {"shared: top edge above every screen, bottom-left on the left", false, window(100, 1200, 200, 400), "left",
         "left"},
        {"shared: only the top-right corner inside", false, window(-500, 800, 800, 300), "left", "left"},
        {"shared: top-left on no screen, top-right on the right, bottom-left on the left: top-right wins", false,
         window(1000, 1000, 800, 300), "right", "right"},
        {"shared: only the bottom-right corner inside", false, window(-500, 1200, 600, 400), "left", "left"},
        {"shared: no corner inside", false, window(5000, 5000, 10, 10), "right", "absent"},
    };
    for (const auto& c : cases) {
        // Each case runs twice. Where the main screen is only a fallback, the run without it
        // answers "absent", as in the seam and no-corner cases.
        for (bool main : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (main ? "" : ", no main screen"));
            // The fixture is reloaded each round because the next two lines change the desktop,
            // and those changes must not carry into the next case.
            loadFixture("display-two-screens.json");
            desktop().separateSpaces = c.separateSpaces;
            if (!main) desktop().mainScreen.reset();
            // Without this reset, the answer cached by the previous round would be returned,
            // whatever this window is.
            engine.resetCaches();
            const auto screen = engine.screen(c.window);
            EXPECT_EQ(describe(screen), main ? c.screen : c.withoutMainScreen);
            // The window cache holds a screen exactly when an answer was found; an absent answer
            // is never stored.
            EXPECT_EQ(engine.screenOfWindowCache().has_value(), screen.has_value());
        }
    }
}

TEST_F(ScreenSelection, OneScreenHoldsEverythingAndNoScreenNothing) {
    loadDesktop(R"({"screens": [[0, 0, 1440, 900]], "mainScreen": null})");
    // With a single screen, even a window far off it, at (5000, -5000), gets that screen, although
    // no main screen is set.
    EXPECT_EQ(engine.screen(window(5000, -5000, 10, 10)), kLeft);
    // The reset keeps the cached window answer from the line above from deciding the no-window
    // question.
    engine.resetCaches();
    EXPECT_EQ(engine.screen(std::optional<FocusedWindow>()), kLeft);
    EXPECT_EQ(engine.screen(CGPoint{-1, 99999}), kLeft);

    loadDesktop(R"({"screens": []})");
    engine.resetCaches();
    // With an empty screen list, every kind of question answers absent and neither cache is
    // filled.
    EXPECT_FALSE(engine.screen(window(0, 900, 1440, 900)));
    EXPECT_FALSE(engine.screen(CGPoint{10, 10}));
    EXPECT_FALSE(engine.screenOfWindowCache());
    EXPECT_FALSE(engine.screenContainingPointCache());
    const AccessibilityElement area(AccessibilityElementRole::scrollArea, {100, 50}, {300, 200});
    // With no screen, appKitOrigin gives no origin either.
    EXPECT_FALSE(appKitOrigin(area, engine, 0, 0));
}

TEST_F(ScreenSelection, WithoutAWindowTheLayoutGivesThePrimaryScreen) {
    loadFixture("display-two-screens.json");
    // kRight is the fixture's main screen, yet the no-window answer is kLeft, the first screen in
    // the layout.
    EXPECT_EQ(engine.screen(std::optional<FocusedWindow>()), kLeft);
}

// A screen includes its left and top edges but not its right and bottom ones. For kLeft that means
// 0 <= x < 1440 and 0 < y <= 900, so (1440, 500) belongs to kRight and (100, 0) belongs to no
// screen.
TEST_F(ScreenSelection, PointsBelongToAScreenByItsLeftAndTopEdges) {
    struct Case {
        CGPoint point;
        const char* screen;
    } cases[] = {
        {{1440, 500}, "right"},  // the seam belongs to the screen on its right
        {{1439.5, 500}, "left"},
        {{0, 900}, "left"},      // the top edge belongs to the screen
        {{100, 0}, "absent"},    // the bottom edge does not
        {{3360, 500}, "absent"}, // nor the right edge
        {{2000, 1080}, "right"},
        {{-0.5, 10}, "absent"},
    };
    // Each point gets a fresh fixture and empty caches, so no earlier answer leaks into it.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.point));
        loadFixture("display-two-screens.json");
        engine.resetCaches();
        EXPECT_EQ(describe(engine.screen(c.point)), c.screen);
    }
}

TEST_F(ScreenSelection, TheFirstAnswerServesEveryLaterQuestionUntilTheReset) {
    loadFixture("display-two-screens.json");
    desktop().separateSpaces = false;

    // (-10, -10) is on no screen. Since absent is not kept, the next point is still worked out
    // afresh.
    EXPECT_FALSE(engine.screen(CGPoint{-10, -10}));  // absent is not kept
    EXPECT_EQ(engine.screen(CGPoint{100, 100}), kLeft);
    // (2000, 100) lies on kRight, but the point cache already holds kLeft from the line above.
    EXPECT_EQ(engine.screen(CGPoint{2000, 100}), kLeft);
    // Points and windows have separate caches, so the first window question is still worked out:
    // its top-left corner (1500, 800) is on kRight.
    EXPECT_EQ(engine.screen(window(1500, 800, 400, 300)), kRight);
    // A window on kLeft now gets the cached kRight, and so does the no-window question below,
    // which shares the window cache.
    EXPECT_EQ(engine.screen(window(100, 800, 400, 300)), kRight);
    EXPECT_EQ(engine.screen(std::optional<FocusedWindow>()), kRight);

    engine.resetCaches();
    EXPECT_EQ(engine.screen(CGPoint{2000, 100}), kRight);
    EXPECT_EQ(engine.screen(window(100, 800, 400, 300)), kLeft);
}

TEST_F(ScreenSelection, AWindowAcrossTheSeamOfSeparateSpacesLandsOnTheMainScreen) {
    loadFixture("display-two-screens.json");
    // The fixture's frontmost window is (1000, 500, 800, 300). Its top edge at y 800 runs from x
    // 1000 to 1800 and crosses the seam at 1440, so with separate spaces it falls to the main
    // screen, kRight.
    auto spanning = engine.frontmostMainWindow();
    ASSERT_TRUE(spanning);
    EXPECT_EQ(spanning->frame(), platform::CGRect(1000, 500, 800, 300));
    EXPECT_EQ(engine.screen(spanning), kRight);

    desktop().separateSpaces = false;
    engine.resetCaches();
    // With shared spaces, the top-left corner (1000, 800) lies on kLeft and decides the answer.
    EXPECT_EQ(engine.screen(engine.frontmostMainWindow()), kLeft);  // its top-left corner decides
}

TEST_F(ScreenSelection, AScreenAboveThePrimaryHoldsWindowsWithANegativeAccessibilityY) {
    loadFixture("display-screen-above.json");
    const Screen above(0, 1080, 1920, 1080);
    auto up = engine.frontmostMainWindow();
    ASSERT_TRUE(up);
    // maxY 1980 is the frame's bottom 1380 plus its height 600. That lies inside the screen above,
    // which spans y 1080 to 2160.
    EXPECT_EQ(up->maxY(), 1980);
    EXPECT_EQ(up->frame(), platform::CGRect(100, 1380, 800, 600));
    EXPECT_EQ(up->number(), 4294967295);
    EXPECT_EQ(engine.screen(up), above);

    const FocusedMouse mouse = engine.focusedMouse();
    EXPECT_EQ(mouse.maxY(), 1580);
    // The mouse's y of 1580 also lies in 1080..2160, so the point goes to the screen above.
    EXPECT_EQ(engine.screen(CGPoint{mouse.minX(), mouse.maxY()}), above);

    // The primary screen's top edge is its own, not the bottom of the one above.
    engine.resetCaches();
    // y 1080 is both the primary screen's top edge and the upper screen's bottom edge. Tops are
    // included and bottoms are not, so the point goes to the primary screen.
    EXPECT_EQ(engine.screen(CGPoint{100, 1080}), Screen(0, 0, 1920, 1080));
}

TEST_F(ScreenSelection, AreaOriginsOnTheOverlay) {
    loadDesktop(R"({"screens": [[0, 0, 1920, 1080]], "apps": [{"pid": 10, "frontmost": true,
                    "windows": [{"AXWindow": [100, 50, 800, 600]}]}]})");
    // The overlay takes the window's frame; an area in the window's top-left
    // corner lands in the overlay's top-left corner.
    auto window = engine.frontmostMainWindow();
    ASSERT_TRUE(window);
    const AccessibilityElement area(AccessibilityElementRole::scrollArea, {100, 50}, {300, 200});
    // The window spans accessibility y 50..650 on a 1080-high screen, so its bottom-left frame
    // origin is (100, 1080 - 50 - 600 = 430). The area's bottom is at 1080 - 50 - 200 = 830, which
    // is 400 above the overlay's origin, giving (0, 400).
    EXPECT_EQ(appKitOrigin(area, engine, window->frame().origin.x, window->frame().origin.y),
              (CGPoint{0, 400}));
    // Role and width play no part.
    const AccessibilityElement wide(AccessibilityElementRole::table, {100, 50}, {9999, 200});
    EXPECT_EQ(appKitOrigin(wide, engine, 100, 430), (CGPoint{0, 400}));
    // With an origin of (0, 0), the result is the area's bottom-left point in screen coordinates,
    // (100, 830).
    EXPECT_EQ(appKitOrigin(area, engine, 0, 0), (CGPoint{100, 830}));
}
