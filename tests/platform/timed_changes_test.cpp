/*
 * Tests scheduled changes to accessibility trust. Each change takes effect at its run-loop time
 * and posts the "com.apple.accessibility.api" distributed notification. Changes listed on the
 * desktop are scheduled in time order, and only prompts made while untrusted are counted. The
 * fixture's observer records, for each notification, the time and whether the process was trusted
 * at that moment.
 */
#include "platform/sim/timed_changes.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/ax/ax.h"
#include "platform/foundation/notifications.h"
#include "platform/foundation/run_loop.h"
#include "support/desktop_fixture.h"

namespace platform {
namespace {

class AccessibilityPermissionTest : public testing_support::DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        observer = DistributedNotificationCenter::defaultCenter().addObserver(
            "com.apple.accessibility.api",
            [this](const Notification&) { heard.emplace_back(RunLoop::main().nowSeconds(), AXIsProcessTrusted()); });
    }
    // Removed so that the callback, which captures this fixture, is not called after the test
    // ends.
    void TearDown() override { DistributedNotificationCenter::defaultCenter().removeObserver(observer); }
    NotificationObserver observer;
    std::vector<std::pair<double, bool>> heard;  // when, and whether trusted by then
};

TEST_F(AccessibilityPermissionTest, EachChangeHappensAtItsTimeAndPostsTheNotification) {
    sim::setAccessibilityTrustedAt(2.5, false);
    sim::setAccessibilityTrustedAt(4, true);
    sim::setAccessibilityTrustedAt(4, true);  // an edit that changes nothing for us still posts
    // 2.4 s falls short of the change at 2.5 s, so the process is still trusted and nothing has
    // been heard; 0.1 s more applies the change.
    RunLoop::main().advance(2.4);
    EXPECT_TRUE(AXIsProcessTrusted());
    EXPECT_TRUE(heard.empty());
    RunLoop::main().advance(0.1);
    EXPECT_FALSE(AXIsProcessTrusted());
    RunLoop::main().advance(10);
    EXPECT_EQ(heard, (std::vector<std::pair<double, bool>>{{2.5, false}, {4, true}, {4, true}}));

    const auto& posts = desktop().distributedPosts;
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(posts[0].name, "com.apple.accessibility.api");
    EXPECT_EQ(posts[0].time, secondsToNanoseconds(2.5));
    EXPECT_FALSE(posts[0].hasObject || posts[0].hasUserInfo);
}

TEST_F(AccessibilityPermissionTest, ADesktopsListedChangesAreScheduledInTimeOrder) {
    // The changes are listed out of order, yet the 1 s change still comes first. The can-check
    // change at 2 s posts no accessibility notification, so only two are heard.
    desktop().trustChanges = {{secondsToNanoseconds(3), true}, {secondsToNanoseconds(1), false}};
    desktop().canCheckChanges = {{secondsToNanoseconds(2), false}};
    sim::scheduleTimedChanges(desktop());
    RunLoop::main().advance(1.5);
    EXPECT_FALSE(AXIsProcessTrusted());
    RunLoop::main().advance(1);
    EXPECT_FALSE(desktop().updates.canCheck);
    RunLoop::main().advance(1);
    EXPECT_EQ(heard, (std::vector<std::pair<double, bool>>{{1, false}, {3, true}}));
}

TEST_F(AccessibilityPermissionTest, OnlyAPromptWhileUntrustedIsCounted) {
    // A prompt while trusted is not counted, nor a call that does not prompt; the two prompting
    // calls made while untrusted give 2.
    EXPECT_TRUE(AXIsProcessTrustedWithOptions(true));
    sim::setAccessibilityTrusted(false);
    EXPECT_FALSE(AXIsProcessTrustedWithOptions(false));
    EXPECT_FALSE(AXIsProcessTrustedWithOptions(true));
    EXPECT_FALSE(AXIsProcessTrustedWithOptions(true));
    EXPECT_EQ(desktop().trustPrompts, 2);
}

}  // namespace
}  // namespace platform
