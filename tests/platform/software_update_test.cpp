/*
 * Tests the updater's can-check observation, its timed flips, the record of update checks and the
 * automatic-checks setting, all against the simulated desktop that the DesktopTest fixture
 * provides. An observer hears the current value when it subscribes and after that only real
 * changes, until its observation ends or the controller is destroyed. sim::setUpdaterCanCheck and
 * sim::setUpdaterCanCheckAt drive these changes.
 */
#include "platform/services/software_update.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/sim/timed_changes.h"
#include "support/desktop_fixture.h"

namespace platform {
namespace {

class SoftwareUpdateTest : public testing_support::DesktopTest {};

TEST_F(SoftwareUpdateTest, ObserversHearTheValueAtOnceThenEachChange) {
    StandardUpdateController controller;
    EXPECT_TRUE(controller.updater().isStarted());
    std::vector<bool> heard;
    // Heard at once: a controller that starts its updater by default can check.
    Observation observation = controller.updater().observeCanCheck([&](bool v) { heard.push_back(v); });
    EXPECT_EQ(heard, std::vector<bool>{true});

    sim::setUpdaterCanCheck(false);
    sim::setUpdaterCanCheck(false);  // no change, nothing heard
    sim::setUpdaterCanCheck(true);
    EXPECT_EQ(heard, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(observation.isActive());

    observation.end();
    sim::setUpdaterCanCheck(false);
    EXPECT_EQ(heard.size(), 3u);
    EXPECT_FALSE(observation.isActive());
}

TEST_F(SoftwareUpdateTest, AnUpdaterNotStartedCannotCheckUntilStarted) {
    StandardUpdateController controller(/*startingUpdater=*/false);
    std::vector<bool> heard;
    auto observation = controller.updater().observeCanCheck([&](bool v) { heard.push_back(v); });
    // Only the first start is heard; starting a second time changes nothing.
    controller.updater().start();
    controller.updater().start();
    EXPECT_EQ(heard, (std::vector<bool>{false, true}));
}

TEST_F(SoftwareUpdateTest, FlipsAtTimesReachObserversThen) {
    StandardUpdateController controller;
    std::vector<std::pair<double, bool>> heard;
    auto observation = controller.updater().observeCanCheck(
        [&](bool v) { heard.emplace_back(RunLoop::main().nowSeconds(), v); });
    sim::setUpdaterCanCheckAt(1.25, false);
    sim::setUpdaterCanCheckAt(3, true);
    // 1.2 s stops short of the flip at 1.25 s, so only the first value has been heard; each entry
    // pairs the run-loop time with the value.
    RunLoop::main().advance(1.2);
    EXPECT_EQ(heard.size(), 1u);
    RunLoop::main().advance(5);
    EXPECT_EQ(heard, (std::vector<std::pair<double, bool>>{{0, true}, {1.25, false}, {3, true}}));
}

TEST_F(SoftwareUpdateTest, AnObservationOutlivingItsUpdaterEndsQuietly) {
    Observation observation;
    {
        auto controller = std::make_unique<StandardUpdateController>();
        observation = controller->updater().observeCanCheck([](bool) {});
        EXPECT_TRUE(observation.isActive());
    }
    // The controller was destroyed at the closing brace, which ends the observation; the flip
    // after it has nothing left to call.
    EXPECT_FALSE(observation.isActive());
    sim::setUpdaterCanCheck(false);
}

TEST_F(SoftwareUpdateTest, ChecksAreRecordedWithTheirTimeAndWhetherTheyCouldStart) {
    StandardUpdateController controller;
    RunLoop::main().advance(2);
    controller.checkForUpdates();
    // Each check is recorded with the run-loop time and whether the updater could check then, so
    // turning can-check off leaves the second check unstarted.
    sim::setUpdaterCanCheck(false);
    controller.checkForUpdates();
    const auto& checks = desktop().updates.checks;
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_EQ(checks[0].time, secondsToNanoseconds(2));
    EXPECT_TRUE(checks[0].started);
    EXPECT_FALSE(checks[1].started);
}

TEST_F(SoftwareUpdateTest, AutomaticChecksAreOnUntilTheUserSwitchesThemOff) {
    SoftwareUpdater updater;
    EXPECT_TRUE(updater.automaticChecks());
    // With no stored value the answer is on; switching it off stores false under the key whose
    // text is "updates.automaticChecks".
    EXPECT_FALSE(UserDefaults::standard().hasValue(SoftwareUpdater::kAutomaticChecksKey));
    updater.setAutomaticChecks(false);
    EXPECT_EQ(UserDefaults::standard().boolValue("updates.automaticChecks"), false);
    EXPECT_FALSE(updater.automaticChecks());

    // Once the stored value is gone, the bundle's default decides, and a stored value of the wrong
    // type is passed over for that default.
    UserDefaults::standard().removeObject(SoftwareUpdater::kAutomaticChecksKey);
    desktop().updates.automaticChecksDefault = false;  // the bundle's own default
    EXPECT_FALSE(updater.automaticChecks());
    UserDefaults::standard().set(SoftwareUpdater::kAutomaticChecksKey, "yes");  // wrong type: the default
    EXPECT_FALSE(updater.automaticChecks());
}

}  // namespace
}  // namespace platform
