/*
 * Tests the process-wide launch-at-login facility against the simulated desktop. Toggling it
 * registers and unregisters a login item. A migration moves a legacy helper registration over,
 * runs only on platform version 13 or later, and runs at most once. Whether it ran is kept in user
 * defaults, not in the facility, so resetting the facility does not make it run again.
 */
#include "platform/services/launch_at_login.h"

#include <gtest/gtest.h>

#include "platform/foundation/user_defaults.h"
#include "support/desktop_fixture.h"

namespace platform {
namespace {

class LaunchAtLoginTest : public testing_support::DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        // shared() hands every test the same object, so it is reset after the desktop or an
        // earlier test's state would leak in.
        facility().reset();
    }
    static LaunchAtLogin& facility() { return LaunchAtLogin::shared(); }
};

TEST_F(LaunchAtLoginTest, TheToggleRegistersAndUnregisters) {
    EXPECT_FALSE(facility().isEnabled());
    facility().setEnabled(true);
    EXPECT_TRUE(desktop().loginItem.registered);
    EXPECT_TRUE(facility().isEnabled());
    facility().setEnabled(false);
    EXPECT_FALSE(facility().isEnabled());
    EXPECT_STREQ(LaunchAtLogin::kToggleLabel, "Launch at login");
}

TEST_F(LaunchAtLoginTest, TheMigrationRunsOnceAndOnlyOn13OrLater) {
    struct Case {
        std::pair<int, int> version;
        bool legacy;
        bool migrates;
    };
    // 12.7 with a legacy helper does not migrate; 13.0 with one migrates and carries it over; 14.0
    // without one still migrates and records the key, but registers nothing.
    for (const Case& c : {Case{{12, 7}, true, false}, Case{{13, 0}, true, true}, Case{{14, 0}, false, true}}) {
        SCOPED_TRACE(c.version.first);
        // Fresh defaults, desktop and facility for each case, so the previous case's migrated key
        // and counter do not decide this one.
        UserDefaults::useVolatileStorage();
        desktop().reset();
        facility().reset();
        desktop().platformVersion = c.version;
        desktop().loginItem.legacyHelper = c.legacy;

        EXPECT_EQ(facility().migrateIfNeeded(), c.migrates);
        EXPECT_EQ(facility().migrateIfNeeded(), false) << "the second launch does nothing";
        EXPECT_EQ(facility().migrationsPerformed(), c.migrates ? 1u : 0u);
        EXPECT_EQ(UserDefaults::standard().hasValue(LaunchAtLogin::kMigratedKey), c.migrates);
        // An old registration moves over; without one nothing gets registered.
        EXPECT_EQ(facility().isEnabled(), c.migrates && c.legacy);
        // The legacy helper is gone only where the migration ran.
        EXPECT_EQ(desktop().loginItem.legacyHelper, c.legacy && !c.migrates);
    }

    // Remembered in the defaults, not in the process: a later launch on an
    // upgraded system migrates once, and never again after that.
    desktop().platformVersion = {12, 7};
    // Only the defaults are cleared here; the facility keeps the last case's state, which shows
    // that the stored key alone decides.
    UserDefaults::useVolatileStorage();
    EXPECT_FALSE(facility().migrateIfNeeded());
    desktop().platformVersion = {13, 1};
    EXPECT_TRUE(facility().migrateIfNeeded());
    facility().reset();
    EXPECT_FALSE(facility().migrateIfNeeded());
    // The counter lives in the facility and reset() clears it; the key stays in the defaults, so
    // this call does no migration.
    EXPECT_EQ(facility().migrationsPerformed(), 0u);
}

}  // namespace
}  // namespace platform
