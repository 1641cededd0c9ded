/*
 * Checks how AXEngine3 answers focus questions against simulated desktops written as JSON. Each
 * test loads a desktop into the fixture. It then asks the engine for the focused application's
 * bundle identifier and PID, a focused window, or an element's frame. The cases cover a focused
 * application that is not the frontmost one, every way a read can come back without a usable
 * answer, failures inside one multiple read, and an empty element.
 */
#include <gtest/gtest.h>

#include "accessibility/ax_engine.h"
#include "support/desktop_fixture.h"

using namespace testing_support;
using platform::sim::AXCall;
using Role = AccessibilityElementRole;

namespace {

class FocusedQueries : public DesktopTest {
protected:
    AXEngine3 engine;
};

// The frontmost application and the one holding accessibility focus are different processes here,
// so the focused and frontmost queries each have a distinct right answer.
const char* kTwoApps = R"({
  "apps": [
    {"pid": 10, "bundleId": "org.example.Front", "frontmost": true,
     "windows": [{"AXWindow": [100, 50, 800, 600], "id": "front"}]},
    {"pid": 20, "bundleId": "com.apple.Spotlight", "accessibilityFocused": true,
     "windows": [{"AXWindow": [300, 200, 600, 60], "id": "panel"}]}
  ]
})";

}  // namespace

TEST_F(FocusedQueries, FocusedAndFrontmostApplicationsAreTold) {
    loadDesktop(kTwoApps);
    EXPECT_EQ(engine.focusedApplicationBundleIdentifier(), "com.apple.Spotlight");
    EXPECT_EQ(engine.focusedApplicationPID(), 20);
    auto panel = engine.focusedWindowOfFocusedApplication();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->position().x, 300);
    EXPECT_EQ(panel->role(), Role::someOtherShit);  // the window role names no case
    // The frontmost application's window is asked for separately; its width of 800 is the third
    // number of its frame array.
    auto front = engine.focusedWindowOfFrontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->size().width, 800);
}

TEST_F(FocusedQueries, MissingAnswersGiveAbsentResults) {
    struct Case {
        const char* name;
        const char* desktop;
        // An error code that carries a value still counts as an answer, while a success without a
        // value, or a value that is not an element, counts as absent; an untrusted process gets no
        // answers at all.
        bool bundleIdentifier, pid, window;
    } cases[] = {
        {"no application holds focus",
         R"({"focusedApplication": {"code": -25212}, "apps": [{"pid": 1, "bundleId": "a", "frontmost": true}]})",
         false, false, false},
        {"focused application that answers noValue with a value still counts",
         R"({"focusedApplication": {"code": -25212, "value": {"app": 1}},
             "apps": [{"pid": 1, "bundleId": "a", "windows": [{"AXWindow": [0, 0, 10, 10]}]}]})",
         true, true, true},
        {"the process identifier cannot be had",
         R"({"apps": [{"pid": 1, "bundleId": "a", "frontmost": true, "pidError": -25204}]})", false, false, false},
        {"an application without a bundle identifier",
         R"({"apps": [{"pid": 1, "frontmost": true, "windows": [{"AXWindow": [0, 0, 10, 10]}]}]})", false, true, true},
        {"no focused window", R"({"apps": [{"pid": 1, "bundleId": "a", "frontmost": true, "focusedWindow": null}]})",
         true, true, false},
        {"focused window answers success without a value",
         R"({"apps": [{"pid": 1, "bundleId": "a", "frontmost": true, "focusedWindow": {"code": 0}}]})", true, true,
         false},
        {"focused window is not an element",
         R"({"apps": [{"pid": 1, "bundleId": "a", "frontmost": true, "focusedWindow": {"value": "window"}}]})", true,
         true, false},
        {"an untrusted process reads nothing",
         R"({"trusted": false, "apps": [{"pid": 1, "bundleId": "a", "frontmost": true}]})", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        loadDesktop(c.desktop);
        EXPECT_EQ(engine.focusedApplicationBundleIdentifier().has_value(), c.bundleIdentifier);
        EXPECT_EQ(engine.focusedApplicationPID().has_value(), c.pid);
        EXPECT_EQ(engine.focusedWindowOfFocusedApplication().has_value(), c.window);
    }
}

TEST_F(FocusedQueries, AFailedAttributeInsideTheSnapshotGivesZeroNotAbsent) {
    loadDesktop(R"({"apps": [{"pid": 1, "bundleId": "a", "frontmost": true, "windows": [
        {"AXWindow": [100, 50, 800, 600], "attributes": {"AXSize": {"code": -25204}, "AXRole": 7}}]}]})");
    auto window = engine.focusedWindowOfFrontmostApplication();
    ASSERT_TRUE(window);
    // The position comes through from the frame array, while the failed AXSize leaves a zero size
    // and the role given as the number 7 falls to the catch-all role.
    EXPECT_EQ(window->position(), (platform::CGPoint{100, 50}));
    EXPECT_EQ(window->size(), (platform::CGSize{0, 0}));
    EXPECT_EQ(window->role(), Role::someOtherShit);

    // A failure of the whole read makes the snapshot and the frame absent.
    loadDesktop(R"({"apps": [{"pid": 1, "bundleId": "a", "frontmost": true, "windows": [
        {"AXWindow": [100, 50, 800, 600], "id": "w", "multipleReadError": -25204}]}]})");
    EXPECT_FALSE(engine.focusedWindowOfFrontmostApplication());
    // frame() of the same window is absent too, because it reads position and size through the
    // same failing multiple read.
    EXPECT_FALSE(engine.frame(element("w")));
}

TEST_F(FocusedQueries, FrameOfNoElementMakesNoPlatformCall) {
    loadFixture("worked-example.json");
    // The count is taken after loading, so only calls made by the next line would change it.
    const auto before = desktop().callCount;
    EXPECT_FALSE(engine.frame(std::nullopt));
    EXPECT_EQ(desktop().callCount, before);
    auto frame = engine.frame(element("S1"));
    ASSERT_TRUE(frame);
    EXPECT_EQ(*frame, platform::CGRect(100, 91, 250, 559));
}
