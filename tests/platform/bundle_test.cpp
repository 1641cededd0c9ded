/*
 * Tests the main bundle and the process info against the simulated desktop. Our bundle identifier
 * must be the same constant whether it is read from the bundle, the running application or the
 * user defaults domain. The desktop's bundle version, app icon and platform version are changed in
 * place, and each change is read back at once through the bundle or process-info calls.
 */
#include "platform/foundation/bundle.h"

#include <gtest/gtest.h>

#include "platform/foundation/process_info.h"
#include "platform/foundation/user_defaults.h"
#include "platform/appkit/workspace.h"
#include "support/desktop_fixture.h"

namespace platform {
namespace {

class BundleTest : public testing_support::DesktopTest {
protected:
    NSBundle& bundle() { return NSBundle::mainBundle(); }
};

TEST_F(BundleTest, OurIdentifierIsTheOneConstantEverywhere) {
    EXPECT_EQ(bundle().bundleIdentifier(), kPagroveBundleIdentifier);
    EXPECT_EQ(bundle().stringForInfoDictionaryKey("CFBundleIdentifier"), kPagroveBundleIdentifier);
    EXPECT_EQ(NSRunningApplication::currentApplication().bundleIdentifier(), kPagroveBundleIdentifier);
    EXPECT_EQ(UserDefaults::standard().domain(), kPagroveBundleIdentifier);
}

TEST_F(BundleTest, TheVersionIsTheBuildsUnlessTheDesktopLeavesItOutOrMakesItNoText) {
    EXPECT_EQ(bundle().stringForInfoDictionaryKey("CFBundleShortVersionString"), PAGROVE_VERSION);
    EXPECT_FALSE(bundle().objectForInfoDictionaryKey("CFBundleVersionOfSomethingElse"));

    // With the version removed the key is absent; set to a number, the key exists but the string
    // lookup is empty because the value is not text.
    desktop().bundle.version.reset();
    EXPECT_FALSE(bundle().objectForInfoDictionaryKey("CFBundleShortVersionString"));
    desktop().bundle.version = std::int64_t{3};
    EXPECT_TRUE(bundle().objectForInfoDictionaryKey("CFBundleShortVersionString"));
    EXPECT_FALSE(bundle().stringForInfoDictionaryKey("CFBundleShortVersionString"));
}

TEST_F(BundleTest, TheAppIconIsThereUnlessTheDesktopTakesItAway) {
    EXPECT_TRUE(bundle().hasImageNamed("AppIcon"));
    // Image names match case-sensitively.
    EXPECT_FALSE(bundle().hasImageNamed("appicon"));
    desktop().bundle.hasAppIcon = false;
    EXPECT_FALSE(bundle().hasImageNamed("AppIcon"));
}

TEST_F(BundleTest, PlatformVersionChecksComparePartByPart) {
    auto& info = NSProcessInfo::processInfo();
    EXPECT_EQ(info.operatingSystemVersion().major, 14);
    struct Case {
        std::pair<int, int> running;
        OperatingSystemVersion atLeast;
        bool expected;
    };
    // The running version gives only major and minor, so its patch counts as 0: 13.0 against
    // 13.0.1 is false, while 15.0 against 13.9.9 is decided by the major part alone.
    const Case cases[] = {
        {{14, 0}, {14, 0, 0}, true}, {{13, 6}, {14, 0, 0}, false}, {{13, 0}, {13, 0, 0}, true},
        {{12, 7}, {13, 0, 0}, false}, {{15, 0}, {13, 9, 9}, true}, {{13, 0}, {13, 0, 1}, false},
    };
    for (const auto& c : cases) {
        desktop().platformVersion = c.running;
        EXPECT_EQ(info.isOperatingSystemAtLeast(c.atLeast), c.expected)
            << c.running.first << "." << c.running.second << " vs " << c.atLeast.major << "." << c.atLeast.minor;
    }
}

}  // namespace
}  // namespace platform
