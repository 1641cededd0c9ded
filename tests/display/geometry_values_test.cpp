#include <gtest/gtest.h>

#include <limits>

#include "display/geometry_values.h"

using platform::CGRect;

TEST(FocusedWindowValue, FrameFollowsFromTheTopLeftCornerAndSize) {
    const FocusedWindow window(7, 100, 800, 300, 200, false);
    EXPECT_EQ(window.frame(), CGRect(100, 600, 300, 200));
    const FocusedObject& focused = window;
    EXPECT_EQ(focused.minX(), 100);
    EXPECT_EQ(focused.maxY(), 800);

    // The numbers are not checked: the rule holds for any of them.
    EXPECT_EQ(FocusedWindow(7, 100, 800, 300, 0, false).frame(), CGRect(100, 800, 300, 0));
    EXPECT_EQ(FocusedWindow(7, 100, 800, 300, -200, std::nullopt).frame(), CGRect(100, 1000, 300, -200));
}

TEST(ScreenValue, FromAPlatformScreenReadsTheStandardisedFrameAndKeepsItAsReported) {
    EXPECT_EQ(Screen(platform::NSScreen(CGRect(0, 0, 1440, 900))), Screen(0, 0, 1440, 900));

    // A frame given with a negative width: the numbers are those of the
    // standardised rectangle, the frame stays as the platform gave it.
    const Screen flipped(platform::NSScreen(CGRect(1500, 0, -60, 900)));
    EXPECT_EQ(flipped.minX(), 1440);
    EXPECT_EQ(flipped.width(), 60);
    EXPECT_EQ(flipped.frame(), CGRect(1500, 0, -60, 900));
    EXPECT_FALSE(flipped == Screen(1440, 0, 60, 900));
}

TEST(ScreenValue, EqualityNeedsTheNumbersAndTheFrame) {
    // Same four numbers, different frames.
    const Screen numbers(1440, 0, 60, 900);
    const Screen other(platform::NSScreen(CGRect(1500, 0, -60, 900)));
    EXPECT_EQ(numbers.minX(), other.minX());
    EXPECT_EQ(numbers.width(), other.width());
    EXPECT_FALSE(numbers == other);
    EXPECT_TRUE(numbers != other);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Screen withNaN(0, nan, 1440, 900);
    EXPECT_FALSE(withNaN == withNaN);
    EXPECT_TRUE(Screen(-0.0, 0, 1440, 900) == Screen(0, 0, 1440, 900));
}
