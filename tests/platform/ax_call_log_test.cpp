// The simulated desktop's log of accessibility calls, which tests read to
// see what the system asked of other applications.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ax/ax.h"
#include "support/desktop_fixture.h"

namespace platform {
namespace {

using sim::AXCall;

// Fixture adding a helper that turns a logged call's attribute ids back into names through
// sim::attrName.
class AXCallLog : public testing_support::DesktopTest {
protected:
    std::vector<std::string> names(const AXCall& call) {
        std::vector<std::string> out;
        for (auto a : call.attributes) out.push_back(sim::attrName(a));
        return out;
    }
};

TEST_F(AXCallLog, AMultipleReadRecordsEveryAttributeItAskedFor) {
    // Two windows: "w" answers normally, and "broken" fails every multiple-attribute read with the
    // error given in its multipleReadError field.
    testing_support::loadDesktop(R"({"apps": [{"pid": 1, "bundleId": "a", "frontmost": true, "windows": [
        {"AXWindow": [0, 0, 100, 100], "id": "w"},
        {"AXWindow": [0, 0, 100, 100], "id": "broken", "multipleReadError": -25204}]}]})");
    std::optional<AXValue::List> values;
    std::optional<AXValue> value;
    ASSERT_EQ(AXUIElementCopyMultipleAttributeValues(testing_support::element("w"), {"AXRole", "AXPosition", "AXSize"},
                                                     0, values),
              kAXErrorSuccess);
    // A failed read is recorded the same way, stopping on an error or not.
    EXPECT_EQ(AXUIElementCopyMultipleAttributeValues(testing_support::element("broken"), {"AXSize", "AXTitle"}, 0,
                                                     values),
              kAXErrorCannotComplete);
    // With stop-on-error, the unsupported first attribute fails the call, yet both requested names
    // are still logged.
    EXPECT_EQ(AXUIElementCopyMultipleAttributeValues(testing_support::element("w"), {"AXNothing", "AXRole"},
                                                     kAXCopyMultipleAttributeOptionStopOnError, values),
              kAXErrorAttributeUnsupported);
    // A single-attribute read is logged too, as the fourth call, with its attributes list left
    // empty.
    AXUIElementCopyAttributeValue(testing_support::element("w"), "AXSize", value);

    const auto& calls = desktop().calls;
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(names(calls[0]), (std::vector<std::string>{"AXRole", "AXPosition", "AXSize"}));
    // A multiple read also records its first requested attribute in the single attribute field.
    EXPECT_EQ(sim::attrName(calls[0].attribute), "AXRole");
    EXPECT_EQ(names(calls[1]), (std::vector<std::string>{"AXSize", "AXTitle"}));
    EXPECT_EQ(calls[1].code, kAXErrorCannotComplete);
    EXPECT_EQ(names(calls[2]), (std::vector<std::string>{"AXNothing", "AXRole"}));
    EXPECT_TRUE(calls[3].attributes.empty());
    // Counted under each attribute asked for.
    EXPECT_EQ(desktop().countCalls(AXCall::Op::multipleRead, "AXRole"), 2u);
    EXPECT_EQ(desktop().countCalls(AXCall::Op::multipleRead, "AXPosition"), 1u);
    EXPECT_EQ(desktop().countCalls(AXCall::Op::multipleRead, "AXTitle", 1), 1u);
    EXPECT_EQ(desktop().countCalls(AXCall::Op::multipleRead, "AXParent"), 0u);
    EXPECT_EQ(desktop().countCalls(AXCall::Op::read, "AXSize"), 1u);
}

}  // namespace
}  // namespace platform
