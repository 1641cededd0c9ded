// The desktop-file fields for our own application's surroundings: platform
// version, bundle, permission changes, updater and login item.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ax/ax.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/process_info.h"
#include "platform/foundation/run_loop.h"
#include "platform/sim/desktop_file.h"
#include "support/desktop_fixture.h"

namespace platform {
namespace {

using testing_support::loadDesktop;

// Uses the shared desktop fixture unchanged; every test loads its own desktop file.
class DesktopSurroundingsTest : public testing_support::DesktopTest {};

// A file that gives none of the surrounding fields yields the defaults: platform 14.0, the build's
// version, an app icon, a checkable updater with automatic checks, no login item and no pending
// timers.
TEST_F(DesktopSurroundingsTest, WithoutTheFieldsTheUsualSurroundings) {
    loadDesktop(R"({"apps": []})");
    EXPECT_EQ(desktop().platformVersion, (std::pair{14, 0}));
    EXPECT_EQ(NSBundle::mainBundle().stringForInfoDictionaryKey("CFBundleShortVersionString"), PAGROVE_VERSION);
    EXPECT_TRUE(NSBundle::mainBundle().hasImageNamed("AppIcon"));
    EXPECT_TRUE(desktop().updates.canCheck);
    EXPECT_TRUE(desktop().updates.automaticChecksDefault);
    EXPECT_FALSE(desktop().loginItem.registered || desktop().loginItem.legacyHelper);
    EXPECT_EQ(RunLoop::main().pendingTimers(), 0u);
}

TEST_F(DesktopSurroundingsTest, EveryFieldReachesTheDesktopAndChangesHappenAtTheirTimes) {
    // The trust changes are listed out of order, at 3 s before 1.5 s, and must still apply in time
    // order.
    loadDesktop(R"({
        "platformVersion": "12.7", "bundleVersion": null, "appIcon": false, "trusted": false,
        "trustChanges": [{"at": 3, "trusted": false}, {"at": 1.5, "trusted": true, "comment": "granted"}],
        "updater": {"canCheck": false, "automaticChecks": false, "changes": [{"at": 2, "canCheck": true}]},
        "loginItem": {"legacyHelper": true}
    })");
    // Running 12.7 is below 13.0.0, and the minor part is read back as 7.
    EXPECT_FALSE(NSProcessInfo::processInfo().isOperatingSystemAtLeast({13, 0, 0}));
    EXPECT_EQ(NSProcessInfo::processInfo().operatingSystemVersion().minor, 7);
    // A null bundleVersion removes the key entirely.
    EXPECT_FALSE(NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleShortVersionString"));
    EXPECT_FALSE(NSBundle::mainBundle().hasImageNamed("AppIcon"));
    EXPECT_FALSE(desktop().updates.automaticChecksDefault);
    EXPECT_TRUE(desktop().loginItem.legacyHelper);

    std::vector<std::string> seen;
    // Records trust and updater state together, once before time moves and once after each change.
    auto look = [&] {
        seen.push_back(std::string(AXIsProcessTrusted() ? "trusted" : "untrusted") +
                       (desktop().updates.canCheck ? " can" : " cannot"));
    };
    look();
    for (double t : {1.5, 2.0, 3.0}) {
        RunLoop::main().advanceTo(secondsToNanoseconds(t));
        look();
    }
    // Trace: untrusted at start; trusted at 1.5 s; the updater can check from 2 s; trust is
    // withdrawn at 3 s.
    EXPECT_EQ(seen, (std::vector<std::string>{"untrusted cannot", "trusted cannot", "trusted can", "untrusted can"}));
    // There are two distributed posts in all, the first at the 1.5 s trust change.
    ASSERT_EQ(desktop().distributedPosts.size(), 2u);
    EXPECT_EQ(desktop().distributedPosts[0].time, secondsToNanoseconds(1.5));
    EXPECT_EQ(desktop().distributedPosts[1].name, "com.apple.accessibility.api");
}

TEST_F(DesktopSurroundingsTest, VersionsThatAreNoTextAndVersionNumbers) {
    // A numeric bundleVersion is kept as a non-text object, and a one-part platform version "13"
    // reads as 13.0.
    loadDesktop(R"({"bundleVersion": 3, "platformVersion": "13"})");
    EXPECT_TRUE(NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleShortVersionString"));
    EXPECT_FALSE(NSBundle::mainBundle().stringForInfoDictionaryKey("CFBundleShortVersionString"));
    EXPECT_EQ(desktop().platformVersion, (std::pair{13, 0}));
    // A version text with a space and a word is passed through unchanged.
    loadDesktop(R"({"bundleVersion": "2.0 beta"})");
    EXPECT_EQ(NSBundle::mainBundle().stringForInfoDictionaryKey("CFBundleShortVersionString"), "2.0 beta");
}

TEST_F(DesktopSurroundingsTest, ALoadedDesktopForgetsTheChangesOfTheOneBefore) {
    // Loading a second file drops the trust change scheduled by the first, so after 10 s the
    // process is still trusted and nothing has been posted.
    loadDesktop(R"({"trustChanges": [{"at": 5, "trusted": false}]})");
    loadDesktop(R"({})");
    RunLoop::main().advance(10);
    EXPECT_TRUE(AXIsProcessTrusted());
    EXPECT_TRUE(desktop().distributedPosts.empty());
}

TEST_F(DesktopSurroundingsTest, MistakesAreNamedWithTheirPlace) {
    struct Case {
        const char* json;
        const char* message;
    };
    // Messages are matched as substrings, so the real message may carry more text. Versions such
    // as "14.0.1", "14.", "0", "1000.0" and a word are all refused.
    const Case cases[] = {
        {R"({"platformVersion": 14})", "at /platformVersion: expected a text"},
        {R"({"platformVersion": "14.0.1"})", "at /platformVersion: expected a version"},
        {R"({"platformVersion": "0"})", "at /platformVersion: expected a version"},
        {R"({"platformVersion": "1000.0"})", "at /platformVersion: expected a version"},
        {R"({"platformVersion": "14."})", "at /platformVersion: expected a version"},
        {R"({"platformVersion": "fourteen"})", "at /platformVersion: expected a version"},
        {R"({"bundleVersion": ["1"]})", "at /bundleVersion: expected a text, null"},
        {R"({"appIcon": "no"})", "at /appIcon: expected true or false"},
        {R"({"trustChanges": {"at": 1}})", "at /trustChanges: expected an array"},
        {R"({"trustChanges": [{"at": -1, "trusted": true}]})", "at /trustChanges/0/at: expected a time"},
        {R"({"trustChanges": [{"trusted": true}]})", "at /trustChanges/0: missing \"at\""},
        {R"({"trustChanges": [{"at": 1}]})", "at /trustChanges/0: missing \"trusted\""},
        {R"({"trustChanges": [{"at": 1, "trusted": "yes"}]})", "at /trustChanges/0/trusted: expected true or false"},
        {R"({"trustChanges": [{"at": 1, "trusted": true, "canCheck": true}]})", "at /trustChanges/0/canCheck: unknown field"},
        {R"({"trustChanges": [{"at": 1e300, "trusted": true}]})", "at /trustChanges/0/at: a time later than"},
        {R"({"updater": true})", "at /updater: expected an object"},
        {R"({"updater": {"changes": [{"at": 1, "trusted": true}]}})", "at /updater/changes/0/trusted: unknown field"},
        {R"({"updater": {"canChek": true}})", "at /updater/canChek: unknown field"},
        {R"({"loginItem": {"registered": 1}})", "at /loginItem/registered: expected true or false"},
    };
    // A file that loads is recorded as a failure, and the loop goes on to the next case.
    for (const auto& c : cases) {
        try {
            loadDesktop(c.json);
            ADD_FAILURE() << "accepted: " << c.json;
        } catch (const sim::DesktopFileError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.json << "\n" << e.what();
        }
    }
}

}  // namespace
}  // namespace platform
