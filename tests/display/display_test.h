#pragma once
// Shared set-up for the display engine's tests: a fresh simulated desktop and
// empty display caches for every test, and a readable record of the
// accessibility calls the engine made.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/display_engine.h"
#include "support/desktop_fixture.h"

namespace display_testing {

class DisplayTest : public testing_support::DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        DisplayEngine().resetCaches();
    }
    void TearDown() override { DisplayEngine().resetCaches(); }

    // The accessibility calls logged so far, in order, as "read AXSize",
    // "getPid", "getWindow", "parameterizedRead AXBoundsForRange",
    // "multipleRead AXPosition AXSize", ...
    std::vector<std::string> trace() const {
        using platform::sim::AXCall;
        std::vector<std::string> out;
        for (const AXCall& call : platform::sim::Desktop::current().calls) {
            switch (call.op) {
                case AXCall::Op::read: out.push_back("read " + platform::sim::attrName(call.attribute)); break;
                case AXCall::Op::parameterizedRead:
                    out.push_back("parameterizedRead " + platform::sim::attrName(call.attribute));
                    break;
                case AXCall::Op::getPid: out.push_back("getPid"); break;
                case AXCall::Op::getWindow: out.push_back("getWindow"); break;
                case AXCall::Op::multipleRead: {
                    std::string read = "multipleRead";
                    for (auto a : call.attributes) read += " " + platform::sim::attrName(a);
                    out.push_back(read);
                    break;
                }
                case AXCall::Op::write: out.push_back("write " + platform::sim::attrName(call.attribute)); break;
            }
        }
        return out;
    }
    void forgetCalls() { platform::sim::Desktop::current().calls.clear(); }

    DisplayEngine engine;
};

}  // namespace display_testing
