#include <gtest/gtest.h>

#include "platform/ax/ax.h"
#include "platform/services/key_mapper.h"
#include "support/desktop_fixture.h"

using namespace testing_support;
using platform::sim::DesktopFileError;

namespace {

class DesktopFile : public DesktopTest {};

std::string errorOf(const std::string& json) {
    try {
        loadDesktop(json);
    } catch (const DesktopFileError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST_F(DesktopFile, MistakesNameTheFileThePlaceAndTheProblem) {
    struct Case {
        const char* json;
        const char* message;
    } cases[] = {
        {R"({"apps": [{"pid": 1, "windows": [{"AXWindow": [0, 0, "x", 1]}]}]})",
         "test desktop: at /apps/0/windows/0/AXWindow/2: expected a number"},
        {R"({"apps": [{"pid": 1, "windows": [{"AXWindow": [0, 0, 1, 1], "chidlren": []}]}]})",
         "at /apps/0/windows/0/chidlren: unknown field \"chidlren\""},
        {R"({"apps": [{"bundleId": "a"}]})", "at /apps/0: missing \"pid\""},
        {R"({"apps": [{"pid": 1}, {"pid": 1}]})", "at /apps/1/pid: process identifier 1 is used twice"},
        {R"({"apps": [{"pid": 1, "windows": [{"children": []}]}]})", "at /apps/0/windows/0: a node needs a role"},
        {R"({"apps": [{"pid": 1, "windows": [{"AXWindow": [0, 0, 1, 1], "children": [{"ref": "nope"}]}]}]})",
         "at /apps/0/windows/0/children/0/ref: no node has the id \"nope\""},
        {R"({"apps": [{"pid": 1, "windows": [{"AXWindow": [0,0,1,1], "children": [{"AXGroup": [0,0,1,1], "bars": "v"}]}]}]})",
         "at /apps/0/windows/0/children/0/bars: only a scroll area has scroll bars"},
        {R"({"screens": [[0, 0, 10, 10]], "mainScreen": 3})", "at /mainScreen: number out of range"},
        {R"({"keyboardLayout": "dvorak"})", "at /keyboardLayout: unknown keyboard layout"},
        {R"({"apps": [{"pid": 1, "frontmost": true}, {"pid": 2, "frontmost": true}]})",
         "at /apps/1/frontmost: two applications are frontmost"},
        {"{\"apps\": [\n  {\"pid\": 1,}\n]}", "test desktop: at line 2, column 13: not valid JSON"},
        {R"([1, 2])", "at /: expected an object"},
    };
    for (const auto& c : cases) {
        const std::string message = errorOf(c.json);
        EXPECT_NE(message.find(c.message), std::string::npos) << "got: " << message;
    }
}

TEST_F(DesktopFile, ABadFileLeavesTheDesktopAsItWas) {
    loadFixture("worked-example.json");
    EXPECT_THROW(loadDesktop(R"({"apps": [{"pid": "one"}]})"), DesktopFileError);
    EXPECT_TRUE(desktop().elementNamed("S1"));
    EXPECT_THROW(platform::sim::loadDesktopFile(desktop(), "/no/such/desktop.json"), DesktopFileError);
}

TEST_F(DesktopFile, DefaultsAndShortForms) {
    loadDesktop(R"({"keyboardLayout": "jis", "apps": [{"pid": 9, "bundleId": "a", "frontmost": true, "windows": [
        {"AXWindow": [10, 20, 300, 200], "number": 4294967295, "children": [
          {"AXScrollArea": [10, 40, 300, 180], "id": "area", "bars": "vh", "content": [300, 900]}]}]}]})");
    auto& d = desktop();
    ASSERT_EQ(d.screens.size(), 1u);
    EXPECT_EQ(d.screens[0].frame, platform::CGRect(0, 0, 1440, 900));
    EXPECT_EQ(d.mainScreen, 0u);
    EXPECT_EQ(platform::KeyMapper::shared().currentLayout(), "jis");
    ASSERT_EQ(d.windows.size(), 1u);
    EXPECT_EQ(d.windows[0].number, 4294967295u);
    EXPECT_NE(d.app(platform::sim::kDefaultSelfPid), nullptr);

    std::optional<platform::AXValue> value;
    const auto area = element("area");
    EXPECT_EQ(platform::AXUIElementCopyAttributeValue(area, "AXVerticalScrollBar", value), platform::kAXErrorSuccess);
    ASSERT_TRUE(value && value->element());
    EXPECT_EQ(platform::AXUIElementCopyAttributeValue(*value->element(), "AXRole", value), platform::kAXErrorSuccess);
    EXPECT_EQ(*value->text(), "AXScrollBar");
    EXPECT_EQ(platform::AXUIElementCopyAttributeValue(area, "AXChildren", value), platform::kAXErrorSuccess);
    EXPECT_EQ(value->list()->size(), 2u);  // the two bars
    EXPECT_EQ(platform::AXUIElementCopyAttributeValue(area, "AXDescription", value),
              platform::kAXErrorAttributeUnsupported);
}

TEST_F(DesktopFile, TheBuiltInSampleDesktopLoads) {
    platform::sim::loadDesktopJson(desktop(), platform::sim::builtInSampleDesktop(), "sample");
    EXPECT_EQ(desktop().screens.size(), 2u);
    EXPECT_TRUE(desktop().frontmostApp());
}
