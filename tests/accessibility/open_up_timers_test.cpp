/*
 * Drives, on the simulated main run loop, the engine's timers that repeatedly write accessibility
 * attributes into another process. Each test builds a desktop, starts one routine and advances the
 * clock. It then checks the recorded writes and reads and their times. A routine stops early once
 * the answer it waits for comes back, and otherwise after a fixed number of ticks.
 */
#include <gtest/gtest.h>

#include "accessibility/ax_engine.h"
#include "support/desktop_fixture.h"

using namespace testing_support;
using platform::RunLoop;
using platform::sim::AXCall;

namespace {

class OpenUpTimers : public DesktopTest {
protected:
    // Times, in seconds, of the writes of one attribute into process `pid`.
    // Every write must switch the attribute on.
    std::vector<double> writeTimes(const char* attribute, pid_t pid = 1) {
        std::vector<double> out;
        // Only writes that reached a process are listed here, filtered by attribute name and pid;
        // any whose value is not Boolean true fails the test.
        for (const auto& w : desktop().writes)
            if (platform::sim::attrName(w.attribute) == attribute && w.pid == pid) {
                const bool* on = w.value.boolean();
                EXPECT_TRUE(on && *on) << attribute << " written without the Boolean true";
                out.push_back(platform::nanosecondsToSeconds(w.time));
            }
        return out;
    }
    // Loads one frontmost application with pid 1 and one window, and splices the argument in as
    // the JSON of its attributes.
    void app(const std::string& attributes) {
        loadDesktop(R"({"apps": [{"pid": 1, "bundleId": "org.example.App", "frontmost": true,
            "windows": [{"AXWindow": [0, 0, 100, 100]}], "attributes": )" +
                    attributes + "}]}");
    }
    AXEngine3 engine;
};

// every(0.28, 3) gives 0, 0.28 and 0.56: the times of count ticks that are step seconds apart,
// starting at zero.
std::vector<double> every(double step, int count) {
    std::vector<double> out;
    for (int i = 0; i < count; ++i) out.push_back(i * step);
    return out;
}

void expectTimes(const std::vector<double>& actual, const std::vector<double>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    // The 1e-9 tolerance absorbs rounding from the nanosecond-to-second conversion and from the
    // multiplication in every().
    for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << i;
}

}  // namespace

TEST_F(OpenUpTimers, EnhancedUserInterfaceAlreadyOnStopsAtOnceWithoutWriting) {
    app(R"({"AXEnhancedUserInterface": true})");
    engine.openUpAXTreeWithEnhancedUserInterface(1);
    // An attribute that is already true leaves no pending timer and no write right after the call.
    EXPECT_EQ(RunLoop::main().pendingTimers(), 0u);
    EXPECT_TRUE(desktop().writes.empty());
}

TEST_F(OpenUpTimers, EnhancedUserInterfaceNeverOnWritesTwelveTimesAndEndsAt336) {
    app(R"({"AXEnhancedUserInterface": {"code": -25205}})");
    engine.openUpAXTreeWithEnhancedUserInterface(1);
    // Twelve writes 0.28 s apart land at 0 through 3.08. The timer is still pending at 3.35 and
    // gone by 3.36 (12 × 0.28), and the 13 reads are one more than the writes.
    RunLoop::main().advance(3.35);
    EXPECT_EQ(RunLoop::main().pendingTimers(), 1u);
    RunLoop::main().advance(0.01);
    EXPECT_EQ(RunLoop::main().pendingTimers(), 0u);
    RunLoop::main().advance(10);
    expectTimes(writeTimes("AXEnhancedUserInterface"), every(0.28, 12));
    EXPECT_EQ(desktop().countCalls(AXCall::Op::read, "AXEnhancedUserInterface"), 13u);
}

TEST_F(OpenUpTimers, EnhancedUserInterfaceStopsOnceTheAttributeReadsTrue) {
    app(R"({"AXEnhancedUserInterface": {"code": -25212, "stages": [{"afterWrites": 3, "value": true}]}})");
    engine.openUpAXTreeWithEnhancedUserInterface(1);
    RunLoop::main().advance(10);
    expectTimes(writeTimes("AXEnhancedUserInterface"), every(0.28, 3));
}

TEST_F(OpenUpTimers, EnhancedUserInterfaceStopsOnlyOnAValueOfTrue) {
    // The answer code is not looked at; only a value that reads true stops.
    struct Case {
        const char* answer;
        std::size_t writes;
    } cases[] = {
        {"false", 12},
        {R"({"code": 0})", 12},
        {R"({"code": -25204, "value": true})", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        app(std::string(R"({"AXEnhancedUserInterface": )") + c.answer + "}");
        engine.openUpAXTreeWithEnhancedUserInterface(1);
        RunLoop::main().advance(10);
        EXPECT_EQ(writeTimes("AXEnhancedUserInterface").size(), c.writes);
        EXPECT_EQ(RunLoop::main().pendingTimers(), 0u);
    }
}

TEST_F(OpenUpTimers, ManualAccessibility) {
    // Success at once, even without a value: one write, stopped during the start.
    app(R"({"AXManualAccessibility": {"settable": true}})");
    engine.openUpAXTreeWithManualAccessibility(1);
    EXPECT_EQ(RunLoop::main().pendingTimers(), 0u);
    EXPECT_EQ(writeTimes("AXManualAccessibility").size(), 1u);

    // The focused window answers only after the third write: noValue goes on.
    loadDesktop(R"({"apps": [{"pid": 1, "bundleId": "org.example.App", "focusedWindow": {"code": -25212,
        "stages": [{"afterWrites": {"AXManualAccessibility": 3}, "code": 0}]}}]})");
    engine.openUpAXTreeWithManualAccessibility(1);
    RunLoop::main().advance(10);
    // The window answers after the third write, so three writes 0.44 s apart happen.
    expectTimes(writeTimes("AXManualAccessibility"), every(0.44, 3));

    // Never: sixteen writes, the last at 6.6 s.
    loadDesktop(R"({"apps": [{"pid": 1, "bundleId": "org.example.App", "focusedWindow": null}]})");
    engine.openUpAXTreeWithManualAccessibility(1);
    RunLoop::main().advance(20);
    // Sixteen writes 0.44 s apart put the last one at 15 × 0.44 = 6.6 s.
    expectTimes(writeTimes("AXManualAccessibility"), every(0.44, 16));
}

TEST_F(OpenUpTimers, BothAttributesNeverAnsweredMakeTwelveWritesInSixTicks) {
    app(R"({"AXFocusedUIElement": {"code": -25212}})");
    engine.openUpAXTreeWithBothAttributes(1);
    RunLoop::main().advance(20);
    // Each of the six ticks, 0.88 s apart, writes both attributes, so the two time lists match and
    // the total is 12.
    expectTimes(writeTimes("AXEnhancedUserInterface"), every(0.88, 6));
    expectTimes(writeTimes("AXManualAccessibility"), every(0.88, 6));
    EXPECT_EQ(desktop().writes.size(), 12u);
}

TEST_F(OpenUpTimers, AProcessThatHasGoneAwayRunsToTheLimit) {
    loadDesktop(R"({"apps": [{"pid": 1, "bundleId": "org.example.App", "vanished": true}]})");
    engine.openUpAXTreeWithManualAccessibility(1);
    RunLoop::main().advance(20);
    // The call record holds all 16 write calls, but since none reached the vanished process the
    // writes list stays empty.
    EXPECT_EQ(desktop().countCalls(AXCall::Op::write, "AXManualAccessibility"), 16u);
    EXPECT_TRUE(writeTimes("AXManualAccessibility").empty());  // nothing reached the process
}

TEST_F(OpenUpTimers, TeamsHelper) {
    // No helper: twelve ticks, nothing read.
    loadDesktop(R"({"apps": [{"pid": 1, "bundleId": "org.example.App", "frontmost": true}]})");
    engine.openUpAXTreeOfNewTeamsHelper();
    // These checks fit ticks 0.88 s apart: the twelfth tick falls at 11 × 0.88 = 9.68, between
    // 9.67 and 9.69.
    RunLoop::main().advance(9.67);
    EXPECT_EQ(RunLoop::main().pendingTimers(), 1u);
    RunLoop::main().advance(0.02);
    EXPECT_EQ(RunLoop::main().pendingTimers(), 0u);
    EXPECT_EQ(desktop().countCalls(AXCall::Op::read, "AXRole"), 0u);

    // Two helpers: only the first listed is read, and its role stops the timer.
    loadDesktop(R"({"apps": [{"pid": 7, "bundleId": "com.microsoft.teams2.helper"},
                             {"pid": 8, "bundleId": "com.microsoft.teams2.helper"}]})");
    engine.openUpAXTreeOfNewTeamsHelper();
    EXPECT_EQ(RunLoop::main().pendingTimers(), 0u);
    // Only pid 7, the first listed helper, was read; its role came back, so no timer was left
    // pending.
    EXPECT_EQ(desktop().countCalls(AXCall::Op::read, "AXRole", 7), 1u);
    EXPECT_EQ(desktop().countCalls(AXCall::Op::read, "AXRole", 8), 0u);

    // Only a value coming back stops it, whatever the code: an error that
    // brings a role stops at once, a success without one goes on to the end.
    loadDesktop(R"({"apps": [{"pid": 7, "bundleId": "com.microsoft.teams2.helper",
                              "attributes": {"AXRole": {"code": -25204, "value": "AXApplication"}}}]})");
    engine.openUpAXTreeOfNewTeamsHelper();
    EXPECT_EQ(RunLoop::main().pendingTimers(), 0u);
    EXPECT_EQ(desktop().countCalls(AXCall::Op::read, "AXRole", 7), 1u);
    loadDesktop(R"({"apps": [{"pid": 7, "bundleId": "com.microsoft.teams2.helper",
                              "attributes": {"AXRole": {"code": 0}}}]})");
    engine.openUpAXTreeOfNewTeamsHelper();
    RunLoop::main().advance(20);
    EXPECT_EQ(desktop().countCalls(AXCall::Op::read, "AXRole", 7), 12u);

    // A helper that starts late is found on a later tick.
    loadDesktop(R"({"apps": [{"pid": 7, "bundleId": "com.microsoft.teams2.helper", "launchAt": 2.0}]})");
    engine.openUpAXTreeOfNewTeamsHelper();
    RunLoop::main().advance(20);
    EXPECT_EQ(desktop().countCalls(AXCall::Op::read, "AXRole", 7), 1u);
    ASSERT_EQ(desktop().calls.size(), 1u);
    // The helper launches at 2.0, so the first tick after that, at 2.64 (3 × 0.88), makes the one
    // call.
    EXPECT_NEAR(platform::nanosecondsToSeconds(desktop().calls[0].time), 2.64, 1e-9);
}

TEST_F(OpenUpTimers, TwoActivationsRunTwoTimersEachWithItsOwnCounter) {
    app(R"({"AXEnhancedUserInterface": {"code": -25205}})");
    engine.openUpAXTreeWithEnhancedUserInterface(1);
    RunLoop::main().advance(0.5);
    // The second start comes 0.5 s into the first and keeps its own counter, so each reaches
    // twelve writes, 24 in all.
    engine.openUpAXTreeWithEnhancedUserInterface(1);
    RunLoop::main().advance(20);
    EXPECT_EQ(writeTimes("AXEnhancedUserInterface").size(), 24u);
    EXPECT_EQ(RunLoop::main().pendingTimers(), 0u);
}
