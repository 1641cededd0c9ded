// Which attributes go into one read: an element's role, position and size
// come together, and so do a child's position and size during the search.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accessibility/ax_engine.h"
#include "support/desktop_fixture.h"

using namespace testing_support;
using platform::sim::AXCall;

namespace {

class MultipleReads : public DesktopTest {
protected:
    // Each multiple read so far as "element: attribute attribute ...".
    std::vector<std::string> multipleReads() {
        std::vector<std::string> out;
        for (const AXCall& call : desktop().calls) {
            if (call.op != AXCall::Op::multipleRead) continue;
            std::string text = desktop().element(call.element).name.str() + ":";
            for (auto a : call.attributes) text += " " + platform::sim::attrName(a);
            out.push_back(text);
        }
        return out;
    }

    AXEngine3 engine;
};

TEST_F(MultipleReads, TheSearchReadsFramesAndSnapshotsInOneCallEach) {
    loadDesktop(R"({"apps": [{"pid": 1, "bundleId": "a", "frontmost": true, "windows": [
        {"AXWindow": [0, 0, 400, 300], "id": "w", "children": [
          {"AXGroup": [0, 0, 400, 300], "id": "g", "children": [
            {"AXScrollArea": [0, 0, 200, 300], "id": "s", "bars": "v"}]}]}]}]})");
    desktop().calls.clear();
    const auto areas = engine.scrollAreasOfFrontmostApplication(false);
    ASSERT_EQ(areas.count(), 1u);
    const std::vector<std::string> expected = {
        "w: AXPosition AXSize",         // the window's frame
        "w: AXRole AXPosition AXSize",  // its snapshot
        "g: AXPosition AXSize",         // a child's frame, tested against the window's
        "g: AXRole AXPosition AXSize",
        "s: AXPosition AXSize",
        "s: AXRole AXPosition AXSize",
    };
    EXPECT_EQ(multipleReads(), expected);
}

}  // namespace
