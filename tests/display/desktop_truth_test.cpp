// The simulated desktop keeps one truth and each facade answers in its own
// convention; the display engine relies on both views agreeing.

#include <gtest/gtest.h>

#include <optional>

#include "display_test.h"
#include "platform/appkit/screen.h"

using namespace testing_support;
using display_testing::DisplayTest;
using platform::CGPoint;
using platform::CGRect;

namespace {

class DesktopTruth : public DisplayTest {};

// Reads AXPosition through the accessibility facade and records a failed or mistyped read as a
// test failure; EXPECT is used because ASSERT cannot be used in a function that returns a value,
// and the starting point {-1, -1} is what comes back in that case.
CGPoint axPosition(const platform::AXUIElement& element) {
    std::optional<platform::AXValue> value;
    CGPoint point{-1, -1};
    EXPECT_EQ(platform::AXUIElementCopyAttributeValue(element, "AXPosition", value), platform::kAXErrorSuccess);
    EXPECT_TRUE(value && platform::AXValueGetValue(*value, &point));
    return point;
}

// Same as axPosition, for AXSize.
platform::CGSize axSize(const platform::AXUIElement& element) {
    std::optional<platform::AXValue> value;
    platform::CGSize size{-1, -1};
    EXPECT_EQ(platform::AXUIElementCopyAttributeValue(element, "AXSize", value), platform::kAXErrorSuccess);
    EXPECT_TRUE(value && platform::AXValueGetValue(*value, &size));
    return size;
}

}  // namespace

// The pointer is stored top-left and read back flipped against the first screen's height of 900:
// 100 becomes 900 - 100 = 800, 890 becomes 10, and -450 on the screen above becomes 900 + 450 =
// 1350.
TEST_F(DesktopTruth, APointerMovedInTopLeftCoordinatesReadsBackBottomLeft) {
    loadDesktop(R"({"screens": [[0, 0, 1440, 900], [0, 900, 1440, 900]], "pointer": [300, 100]})");
    EXPECT_EQ(platform::NSEventMouseLocation(), (CGPoint{300, 800}));
    desktop().pointer = {10, 890};
    EXPECT_EQ(platform::NSEventMouseLocation(), (CGPoint{10, 10}));
    desktop().pointer = {700, -450};  // on the screen above
    EXPECT_EQ(platform::NSEventMouseLocation(), (CGPoint{700, 1350}));
}

TEST_F(DesktopTruth, AWindowsFrameReadsTheSameThroughAccessibilityAndTheWindowList) {
    loadFixture("display-two-screens.json");
    const platform::AXUIElement spanning = element("spanning");
    const platform::sim::Window& listed = desktop().windows.front();
    EXPECT_EQ(listed.bounds, CGRect(1000, 100, 800, 300));
    // Accessibility reports the window list's top-left origin and size unchanged.
    EXPECT_EQ(axPosition(spanning), listed.bounds.origin);
    EXPECT_EQ(axSize(spanning), listed.bounds.size);

    // Moving the window in the list moves it for accessibility too.
    desktop().windows.front().bounds = CGRect(-200, 40, 640, 480);
    EXPECT_EQ(axPosition(spanning), (CGPoint{-200, 40}));
    EXPECT_EQ(axSize(spanning), (platform::CGSize{640, 480}));
    auto window = engine.frontmostMainWindow();
    ASSERT_TRUE(window);
    // The engine flips the same frame to bottom-left: 900 - 40 - 480 = 380.
    EXPECT_EQ(window->frame(), CGRect(-200, 380, 640, 480));
    EXPECT_EQ(window->number(), desktop().windows.front().number);
}
