/*
 * Tests the notification centers against a simulated desktop. Posts to the distributed center
 * reach listeners in other simulated processes before the post returns, and each post is logged
 * with whether it carried an object or user info. Observers added to the distributed center hear
 * matching names until removed. An in-process center skips observers removed during a delivery,
 * and passes user info both to observers of one name and to observers of every name.
 */
#include "platform/foundation/notifications.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/desktop.h"

namespace platform {
namespace {

class NotificationsTest : public ::testing::Test {
protected:
    // Resetting the shared simulated desktop before each test keeps the distributed post log from
    // carrying over, so the three-entry log checked below holds only this test's posts.
    void SetUp() override { sim::Desktop::current().reset(); }
};

TEST_F(NotificationsTest, DistributedPostsReachOtherProcessesAtOnceWithNothingAttached) {
    sim::DistributedListener other({"PagroveDidEngage", "PagroveDidDisengage"});
    // Made with no names, this listener hears every post, so it reaches three while the filtered
    // one stops at two.
    sim::DistributedListener everything;
    auto& center = DistributedNotificationCenter::defaultCenter();

    center.postNotificationName("PagroveDidEngage", std::nullopt, std::nullopt, true);
    // Synchronous: heard before the post returned.
    ASSERT_EQ(other.count("PagroveDidEngage"), 1u);
    const Notification& heard = other.received().front();
    EXPECT_FALSE(heard.object.has_value());
    EXPECT_FALSE(heard.userInfo.has_value());

    center.postNotificationName("PagroveDidDisengage", std::nullopt, std::nullopt, true);
    // This name is not one the first listener asked for, and unlike the first two posts it carries
    // both an object and user info, which log[2] records.
    center.postNotificationName("SomethingElse", std::string("sender"), NotificationUserInfo{{"k", 1}}, false);
    EXPECT_EQ(other.received().size(), 2u);
    EXPECT_EQ(everything.received().size(), 3u);
    EXPECT_EQ(std::any_cast<std::string>(everything.received().back().object), "sender");

    const auto& log = sim::Desktop::current().distributedPosts;
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].name, "PagroveDidEngage");
    EXPECT_TRUE(log[0].deliverImmediately);
    EXPECT_FALSE(log[0].hasObject || log[0].hasUserInfo);
    EXPECT_TRUE(log[2].hasObject && log[2].hasUserInfo);
}

TEST_F(NotificationsTest, OurOwnObserversHearUntilRemoved) {
    auto& center = DistributedNotificationCenter::defaultCenter();
    int heard = 0;
    const auto token = center.addObserver("com.apple.accessibility.api", [&](const Notification&) { ++heard; });
    center.postNotificationName("com.apple.accessibility.api");
    center.postNotificationName("unrelated");
    EXPECT_EQ(heard, 1);
    center.removeObserver(token);
    center.postNotificationName("com.apple.accessibility.api");
    EXPECT_EQ(heard, 1);
}

TEST_F(NotificationsTest, ObserversRemovedDuringADeliveryAreNotCalled) {
    NotificationCenter center;
    std::vector<std::string> calls;
    NotificationObserver second;
    center.addObserver("x", [&](const Notification&) {
        calls.push_back("first");
        // Removing second during first's delivery keeps it from running on this post, and the
        // observer added next only hears the following post, giving first, first, added.
        center.removeObserver(second);
        center.addObserver("x", [&](const Notification&) { calls.push_back("added"); });
    });
    second = center.addObserver("x", [&](const Notification&) { calls.push_back("second"); });
    center.postNotificationName("x");
    EXPECT_EQ(calls, std::vector<std::string>{"first"});
    center.postNotificationName("x");
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "first", "added"}));
}

TEST_F(NotificationsTest, InProcessNotificationsCarryTheirUserInfo) {
    NotificationCenter center;
    std::vector<Notification> got;
    center.addObserver("NSWorkspaceDidActivateApplicationNotification",
                       [&](const Notification& n) { got.push_back(n); });
    // With no name this observer hears every post, so the first post is delivered twice and got
    // holds three entries, the last being Other.
    center.addObserver(std::nullopt, [&](const Notification& n) { got.push_back(n); });
    center.postNotificationName("NSWorkspaceDidActivateApplicationNotification", {},
                                NotificationUserInfo{{"NSWorkspaceApplicationKey", 42}});
    center.postNotificationName("Other");
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(std::any_cast<int>(got[0].userInfo->at("NSWorkspaceApplicationKey")), 42);
    EXPECT_EQ(got[2].name, "Other");
    EXPECT_FALSE(got[2].userInfo.has_value());
}

}  // namespace
}  // namespace platform
