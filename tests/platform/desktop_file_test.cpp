#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <string>
#include <variant>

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

// `levels` arrays nested in one another as an attribute value; the document
// adds four levels around them.
std::string nestedArrays(std::size_t levels, const std::string& fieldsBefore = "") {
    return "{" + fieldsBefore + R"("apps": [{"pid": 1, "attributes": {"AXValue": )" + std::string(levels, '[') +
           std::string(levels, ']') + "}}]}";
}

// "line L, column C" of the `k`th bracket (from 0) of the longest run of
// opening brackets in `text`.
std::string placeInRun(const std::string& text, std::size_t k) {
    const std::size_t at = text.find(std::string(platform::sim::kDesktopFileMaxNesting - 4, '[')) + k;
    const std::size_t lineStart = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
    const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n');
    return "line " + std::to_string(line) + ", column " + std::to_string(at - lineStart + 1);
}

// A window with a tree `levels` groups deep; the innermost has the id
// "deepest" and the `innermost` fields.
std::string deepTree(std::size_t levels, const std::string& innermost = "") {
    std::string json = R"({"apps": [{"pid": 1, "windows": [{"AXWindow": [0, 0, 100, 100], "children": [)";
    for (std::size_t i = 1; i < levels; ++i) json += R"({"AXGroup": [0, 0, 1, 1], "children": [)";
    json += R"({"AXGroup": [0, 0, 1, 1], "id": "deepest")" + innermost + "}";
    for (std::size_t i = 1; i < levels; ++i) json += "]}";
    return json + "]}]}]}";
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
        // Pagrove's own identifier, given to it or taken by default, is
        // refused to an application alike.
        {R"({"apps": [{"pid": 7}], "self": {"pid": 7}})", "at /self/pid: process identifier 7 is used twice"},
        {R"({"apps": [{"pid": 1}, {"pid": 4242}]})",
         "at /apps/1/pid: process identifier 4242 is Pagrove's own; give the application another, or give \"self\" "
         "another \"pid\""},
        {R"({"apps": [{"pid": 1, "windows": [{"children": []}]}]})", "at /apps/0/windows/0: a node needs a role"},
        {R"({"apps": [{"pid": 1, "windows": [{"AXWindow": [0, 0, 1, 1], "children": [{"ref": "nope"}]}]}]})",
         "at /apps/0/windows/0/children/0/ref: no node has the id \"nope\""},
        {R"({"apps": [{"pid": 1, "windows": [{"AXWindow": [0,0,1,1], "children": [{"AXGroup": [0,0,1,1], "bars": "v"}]}]}]})",
         "at /apps/0/windows/0/children/0/bars: only a scroll area has scroll bars"},
        {R"({"screens": [[0, 0, 10, 10]], "mainScreen": 3})", "at /mainScreen: number out of range"},
        // A desktop that cannot be: a screen of no finite size, or none at
        // all; an application that quits before it has launched.
        {R"({"screens": [[0, 0, 100, "-inf"], [0, 0, 200, 200]]})",
         "at /screens/0: a screen's frame is finite numbers"},
        {R"({"screens": [[0, 0, 200, 200], {"frame": ["nan", 0, 100, 100]}]})",
         "at /screens/1/frame: a screen's frame is finite numbers"},
        {R"({"screens": [[0, 0, "inf", 100]]})", "at /screens/0: a screen's frame is finite numbers"},
        {R"({"screens": [[0, 0, 0, 900]]})", "at /screens/0: a screen's width and height are more than 0"},
        {R"({"screens": [[0, 0, 1440, -900]]})", "at /screens/0: a screen's width and height are more than 0"},
        {R"({"screens": [], "mainScreen": [0, 0, 1280, "nan"]})", "at /mainScreen: a screen's frame is finite"},
        {R"({"apps": [{"pid": 1, "launchAt": 3, "quitAt": 3}]})",
         "at /apps/0/quitAt: the application would never run: it quits at 3 s, at or before its launch at 3 s"},
        {R"({"apps": [{"pid": 1, "launchAt": 5, "quitAt": 2.5}]})",
         "at /apps/0/quitAt: the application would never run: it quits at 2.5 s, at or before its launch at 5 s"},
        {R"({"apps": [{"pid": 1, "quitAt": 0}]})",
         "at /apps/0/quitAt: the application would never run: it quits at 0 s, at or before its launch at 0 s"},
        {R"({"keyboardLayout": "dvorak"})", "at /keyboardLayout: unknown keyboard layout"},
        {R"({"apps": [{"pid": 1, "frontmost": true}, {"pid": 2, "frontmost": true}]})",
         "at /apps/1/frontmost: two applications are frontmost"},
        {"{\"apps\": [\n  {\"pid\": 1,}\n]}", "test desktop: at line 2, column 13: not valid JSON"},
        {R"([1, 2])", "at /: expected an object"},
        // Values beyond what the desktop can hold.
        {R"({"pointer": [1e400, 0]})", "test desktop: at line 1, column 14: the number 1e400 is too large to hold"},
        {"{\"pointer\": [0,\n -1e400]}", "at line 2, column 2: the number -1e400 is too large to hold"},
        {R"({"apps": [{"pid": 1, "launchAt": 1e300}]})",
         "at /apps/0/launchAt: a time later than the clock can count (at most 9223372036 seconds)"},
        {R"({"apps": [{"pid": 1, "quitAt": 9223372037}]})", "at /apps/0/quitAt: a time later than the clock"},
        {R"({"apps": [{"pid": 1, "attributes": {"AXValue": {"stages": [{"from": 1e10}]}}}]})",
         "at /apps/0/attributes/AXValue/stages/0/from: a time later than the clock"},
        // A message quoting the bytes last read stays text: a byte that is
        // not UTF-8 shows as \xHH, as in every message.
        {"{\"apps\": [{\"pid\": 1, \"name\": \"\xff\"}]}",
         "at line 1, column 31: not valid JSON (syntax error while parsing value - invalid string: ill-formed UTF-8 "
         "byte; last read: '\"\\xff')"},
        // Keys are escaped in the place, as JSON pointers have them.
        {R"({"apps": [{"pid": 1, "attributes": {"a/b~c": {"ref": "x"}}}]})",
         "at /apps/0/attributes/a~1b~0c/ref: no node has the id \"x\""},
        // Places after earlier siblings and their subtrees are read, and in
        // what is read last (attributes, references).
        {R"({"apps": [{"pid": 1, "windows": [{"AXWindow": [0,0,1,1], "children": [
            {"AXGroup": [0,0,1,1], "children": [{"AXGroup": [0,0,1,1]}]}, {"AXGroup": [0,0,"x",1]}]}]}]})",
         "at /apps/0/windows/0/children/1/AXGroup/2: expected a number"},
        {R"({"apps": [{"pid": 1, "windows": [{"AXWindow": [0,0,1,1], "children": [
            {"AXGroup": [0,0,1,1], "children": [{"AXGroup": [0,0,1,1]}], "content": [1, 1]}]}]}]})",
         "at /apps/0/windows/0/children/0/content: only a scroll area has content"},
        {R"({"apps": [{"pid": 1, "windows": [{"AXWindow": [0,0,1,1], "children": [{"AXGroup": [0,0,1,1]},
            {"AXGroup": [0,0,1,1], "attributes": {"AXTitle": {"ref": "nope"}}}, {"AXGroup": [0,0,1,1]}]}]}]})",
         "at /apps/0/windows/0/children/1/attributes/AXTitle/ref: no node has the id \"nope\""},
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

// Trees are walked recursively, so the nesting of a file is bounded where it
// is read: up to the limit everything loads, one level more is a mistake
// with its line and column, however deep the file goes.
TEST_F(DesktopFile, NestingIsBoundedAndTheFirstLevelTooDeepIsNamed) {
    const std::size_t limit = platform::sim::kDesktopFileMaxNesting;
    loadDesktop(nestedArrays(limit - 4));
    loadDesktop(deepTree((limit - 6) / 2));   // the innermost frame is at the limit
    std::size_t depth = 0;
    for (auto id = *desktop().elementNamed("deepest"); id != platform::sim::kNoElement; id = desktop().element(id).parent)
        ++depth;
    EXPECT_EQ(depth, (limit - 6) / 2 + 3);    // the groups, the window, the application, the system-wide element
    // A mistake at the bottom names its whole place.
    std::string place = "/apps/0/windows/0";
    for (std::size_t i = 0; i < (limit - 6) / 2; ++i) place += "/children/0";
    EXPECT_NE(errorOf(deepTree((limit - 6) / 2, R"(, "bogus": 1)")).find("at " + place + "/bogus: unknown field"),
              std::string::npos);

    const std::string tooDeep = nestedArrays(limit - 3);
    EXPECT_EQ(errorOf(tooDeep),
              "test desktop: at " + placeInRun(tooDeep, limit - 4) + ": arrays and objects nested deeper than 1000 levels");
    EXPECT_NE(errorOf(deepTree((limit - 6) / 2 + 1)).find("nested deeper than 1000 levels"), std::string::npos);
    EXPECT_NE(errorOf(nestedArrays(100000)).find("nested deeper than 1000 levels"), std::string::npos);
    // Brackets in texts and comments before the place do not count.
    const std::string behind = nestedArrays(limit - 3, "\"comment\": \"[[\\\"{{\", /* [[[ */ // {{{\n");
    EXPECT_NE(errorOf(behind).find("at " + placeInRun(behind, limit - 4) + ": arrays and objects"), std::string::npos)
        << errorOf(behind);
}

TEST_F(DesktopFile, WindowNumbersNeverWrapToZeroOrRepeat) {
    struct Case {
        std::vector<std::uint32_t> given;   // 0 for none
        std::vector<std::uint32_t> expected;
    } cases[] = {
        {{4294967295u, 0, 2, 0}, {4294967295u, 1, 2, 3}},
        {{0, 4294967294u, 0}, {4294967295u, 4294967294u, 1}},
        {{0, 5, 0}, {6, 5, 7}},
    };
    for (const auto& c : cases) {
        std::string windows;
        for (auto n : c.given) {
            windows += windows.empty() ? "" : ", ";
            windows += R"({"AXWindow": [0, 0, 1, 1])" + (n ? ", \"number\": " + std::to_string(n) : "") + "}";
        }
        loadDesktop(R"({"apps": [{"pid": 1, "windows": [)" + windows + "]}]}");
        std::vector<std::uint32_t> numbers;
        for (const auto& w : desktop().windows) numbers.push_back(w.number);
        EXPECT_EQ(numbers, c.expected) << windows;
    }
    // A window made later takes a free number too.
    loadDesktop(R"({"apps": [{"pid": 1, "windows": [{"AXWindow": [0, 0, 1, 1], "number": 4294967295},
                                                    {"AXWindow": [0, 0, 1, 1], "number": 4294967294},
                                                    {"AXWindow": [0, 0, 1, 1], "number": 1}]}]})");
    EXPECT_EQ(desktop().nextWindowNumber(), 2u);
}

TEST_F(DesktopFile, TheLatestTimeTheClockCountsIsAccepted) {
    loadDesktop(R"({"apps": [{"pid": 1, "launchAt": 9223372032, "quitAt": 9223372036},
                             {"pid": 2, "launchAt": 9223372036}]})");
    EXPECT_EQ(desktop().app(1)->launchAt, 9223372032000000000);
    EXPECT_EQ(desktop().app(1)->quitAt, 9223372036000000000);
    EXPECT_EQ(desktop().app(2)->launchAt, 9223372036000000000);
}

TEST_F(DesktopFile, AFolderIsReportedAsAFolder) {
    try {
        platform::sim::loadDesktopFile(desktop(), PAGROVE_FIXTURES);
        ADD_FAILURE() << "a folder loaded";
    } catch (const DesktopFileError& e) {
        EXPECT_EQ(std::string(e.what()), std::string(PAGROVE_FIXTURES) + ": is a folder, not a desktop file");
    }
}

// Attribute names are interned for the whole program, and there is room for
// only so many. Run apart, as using them all up would spoil the next test.
TEST_F(DesktopFile, RunningOutOfAttributeNamesIsAMistakeNotACrash) {
    std::string json = R"({"apps": [{"pid": 1, "attributes": {)";
    for (int i = 0; i < 70000; ++i) json += (i ? ", \"AXMade" : "\"AXMade") + std::to_string(i) + "\": 1";
    json += "}}]}";
    EXPECT_EXIT(
        {
            std::cerr << errorOf(json);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "at /apps/0/attributes/AXMade[0-9]+: too many different attribute names");
}

// A node's children answer under each name the platform gives the list (the
// rows, for a table), and writing one of them, which the node does not
// allow, leaves every name answering the list as before.
TEST_F(DesktopFile, EachFormOfTheChildrenListAnswersAlsoAfterAWrite) {
    loadDesktop(R"({"apps": [{"pid": 9, "bundleId": "a", "frontmost": true, "windows": [
        {"AXWindow": [0, 0, 300, 200], "children": [
          {"AXGroup": [0, 0, 100, 100], "id": "group", "children": [
            {"AXButton": [0, 0, 10, 10]}, {"AXButton": [10, 0, 10, 10]}]},
          {"AXTable": [100, 0, 100, 100], "id": "table", "children": [
            {"AXRow": [100, 0, 100, 10]}, {"AXRow": [100, 10, 100, 10]}, {"AXRow": [100, 20, 100, 10]}]}]}]}]})");
    struct Case {
        const char* id;
        std::vector<const char*> forms;
        std::size_t count;
    } cases[] = {
        {"group", {"AXChildren", "AXVisibleChildren", "AXChildrenInNavigationOrder"}, 2},
        {"table", {"AXChildren", "AXRows", "AXVisibleRows"}, 3},
    };
    for (const auto& c : cases) {
        const auto node = element(c.id);
        const auto counts = [&] {
            std::vector<std::size_t> out;
            for (const char* form : c.forms) {
                std::optional<platform::AXValue> value;
                EXPECT_EQ(platform::AXUIElementCopyAttributeValue(node, form, value), platform::kAXErrorSuccess)
                    << c.id << " " << form;
                out.push_back(value && value->list() ? value->list()->size() : 0);
            }
            return out;
        };
        const std::vector<std::size_t> expected(c.forms.size(), c.count);
        EXPECT_EQ(counts(), expected) << c.id;
        for (const char* form : c.forms) platform::AXUIElementSetAttributeValue(node, form, platform::AXValue(true));
        EXPECT_EQ(counts(), expected) << c.id << " after the writes";
    }
}

// A node answers its frame, its children and (for a scroll area) its bars
// without being told; the file's own attributes override those answers, and
// a write the attribute does not take leaves them as they were.
TEST_F(DesktopFile, WhatANodeIsGivenAnswersUntilTheFileSaysOtherwise) {
    loadDesktop(R"({"apps": [{"pid": 9, "bundleId": "a", "frontmost": true, "windows": [
        {"AXWindow": [0, 0, 400, 300], "children": [
          {"AXScrollArea": [10, 20, 100, 50], "id": "plain"},
          {"AXScrollArea": [200, 20, 100, 50], "id": "barred", "bars": "v"},
          {"AXGroup": [0, 100, 40, 30], "id": "group", "children": [{"ref": "plain"}],
           "attributes": {"AXSize": {"code": -25204}, "AXChildren": ["mine"],
                          "AXVerticalScrollBar": {"code": -25212}}},
          {"role": "AXGroup", "id": "frameless"}]}]}]})");
    const auto answer = [&](const char* id, const char* attribute) {
        std::optional<platform::AXValue> value;
        const auto code = platform::AXUIElementCopyAttributeValue(element(id), attribute, value);
        return std::to_string(code) + (value ? " " + platform::describe(*value) : "");
    };
    const auto roleOfBar = [&](const char* id) {
        std::optional<platform::AXValue> bar, role;
        platform::AXUIElementCopyAttributeValue(element(id), "AXVerticalScrollBar", bar);
        if (!bar || !bar->element()) return std::string("no bar");
        platform::AXUIElementCopyAttributeValue(*bar->element(), "AXRole", role);
        std::optional<platform::AXValue> size;
        platform::AXUIElementCopyAttributeValue(*bar->element(), "AXSize", size);
        return (role && role->text() ? *role->text() : "?") + " " + (size ? platform::describe(*size) : "?");
    };
    struct Case {
        const char* id;
        const char* attribute;
        std::string expected;
    } cases[] = {
        {"plain", "AXPosition", "0 " + platform::describe(platform::AXValue(platform::CGPoint{10, 20}))},
        {"plain", "AXSize", "0 " + platform::describe(platform::AXValue(platform::CGSize{100, 50}))},
        {"plain", "AXVerticalScrollBar", "0"},
        {"plain", "AXHorizontalScrollBar", "0"},
        {"plain", "AXChildren", "0 " + platform::describe(platform::AXValue(platform::AXValue::List{}))},
        {"barred", "AXHorizontalScrollBar", "0"},
        {"group", "AXPosition", "0 " + platform::describe(platform::AXValue(platform::CGPoint{0, 100}))},
        {"group", "AXSize", "-25204"},
        {"group", "AXChildren", "0 " + platform::describe(platform::AXValue(platform::AXValue::List{"mine"}))},
        {"group", "AXVerticalScrollBar", "-25212"},
        {"group", "AXHorizontalScrollBar", "-25205"},
        {"frameless", "AXPosition", "-25205"},
        {"frameless", "AXSize", "-25205"},
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) EXPECT_EQ(answer(c.id, c.attribute), c.expected) << c.id << " " << c.attribute << " round " << round;
        EXPECT_EQ(roleOfBar("barred"), "AXScrollBar " + platform::describe(platform::AXValue(platform::CGSize{15, 50})));
        // Nothing here is settable: every write is refused in effect, and
        // what was given answers as before.
        for (const auto& c : cases)
            platform::AXUIElementSetAttributeValue(element(c.id), c.attribute, platform::AXValue(platform::CGPoint{1, 1}));
    }
}

// A file's objects are read in bytewise key order, whatever order the file
// writes them in, so the first of several mistakes is the same in every
// run; a key given twice keeps its last value; keys are compared whole,
// NUL bytes and all.
TEST_F(DesktopFile, KeysAreReadInByteOrderAndTheLastOfTwoCounts) {
    struct Case {
        const char* json;
        const char* message;
    } cases[] = {
        {R"({"apps": [{"pid": 1, "zeta": 1, "alpha": 2}]})", "at /apps/0/alpha: unknown field \"alpha\""},
        {R"({"apps": [{"pid": 1, "windows": [{"AXWindow": [0, 0, 1, 1], "AXButton": [0, 0, 1, 1]}]}]})",
         "at /apps/0/windows/0/AXWindow: a node has one role"},
        // Capitals before small letters, letters before bytes past ASCII.
        {R"({"apps": [{"pid": 1, "\u00e9t\u00e9": 1, "zz": 2, "Zed": 3}]})", "at /apps/0/Zed: unknown field"},
        {R"({"apps": [{"pid": 1, "\u00e9t\u00e9": 1, "zz": 2}]})", "at /apps/0/zz: unknown field"},
        {R"({"apps": [{"pid": 1, "pid\u0000": 2}]})", "at /apps/0/pid\\u0000: unknown field"},
        {R"({"apps": [{"pid": 1, "a\u0000": 1, "a": 2}]})", "at /apps/0/a: unknown field"},
        {R"({"apps": [{"pid": 1, "name": "x", "pid": "two"}]})", "at /apps/0/pid: expected a whole number"},
        {R"({"apps": [{"pid": 1, "pid": 2, "pid": [3]}]})", "at /apps/0/pid: expected a whole number"},
    };
    for (const auto& c : cases) {
        const std::string message = errorOf(c.json);
        EXPECT_NE(message.find(c.message), std::string::npos) << c.json << "\n  got: " << message;
    }

    // The value given last wins, with all it holds; the one before is gone.
    loadDesktop(R"({"apps": [{"pid": "one", "windows": [{"AXWindow": [0, 0, 1, 1], "id": "first"}],
                              "name": "A", "pid": 7, "windows": [{"AXWindow": [0, 0, 2, 2], "id": "second"}]}]})");
    ASSERT_NE(desktop().app(7), nullptr);
    EXPECT_EQ(desktop().app(7)->name, "A");
    EXPECT_FALSE(desktop().elementNamed("first"));
    EXPECT_TRUE(desktop().elementNamed("second"));
    EXPECT_EQ(desktop().windows.size(), 1u);
}

// Numbers reach the desktop as the file writes them: whole ones of any size
// as whole numbers (a negative zero too), others as fractions, each exact.
TEST_F(DesktopFile, NumbersKeepTheirKindAndValue) {
    loadDesktop(R"({"defaults": {"neg": -5, "pos": 5, "frac": 5.0, "negZero": -0, "tenth": 0.1, "half": 0.5,
        "tiny": 5e-324, "huge": 1.7976931348623157e308, "most": 9223372036854775807, "least": -9223372036854775808,
        "past": 18446744073709551615, "high": 2305843009213693952, "low": -1152921504606846977,
        "edge": 1152921504606846975, "negEdge": -1152921504606846976}})");
    using V = std::variant<bool, std::int64_t, double, std::string>;
    const std::pair<const char*, V> expected[] = {
        {"neg", std::int64_t{-5}},
        {"pos", std::int64_t{5}},
        {"frac", 5.0},
        {"negZero", std::int64_t{0}},
        {"tenth", 0.1},
        {"half", 0.5},
        {"tiny", 5e-324},
        {"huge", 1.7976931348623157e308},
        {"most", std::int64_t{9223372036854775807}},
        {"least", std::numeric_limits<std::int64_t>::min()},
        {"past", 18446744073709551615.0},
        {"high", std::int64_t{2305843009213693952}},
        {"low", std::int64_t{-1152921504606846977}},
        {"edge", std::int64_t{1152921504606846975}},
        {"negEdge", std::int64_t{-1152921504606846976}},
    };
    for (const auto& [key, value] : expected) EXPECT_EQ(desktop().initialDefaults.at(key), value) << key;
    EXPECT_EQ(desktop().initialDefaults.size(), std::size(expected));

    // Where a whole number is asked for, a fraction is none, even a round one.
    EXPECT_NE(errorOf(R"({"apps": [{"pid": 1.0}]})").find("at /apps/0/pid: expected a whole number"), std::string::npos);
    EXPECT_NE(errorOf(R"({"apps": [{"pid": 18446744073709551615}]})").find("at /apps/0/pid: number out of range"),
              std::string::npos);
}

// An object with thousands of keys, written in the reverse of their order
// and with one given again, loads whole.
TEST_F(DesktopFile, AHugeObjectKeepsEveryMember) {
    constexpr int count = 9'900;  // the most settings a desktop may give
    std::string json = R"({"defaults": {)";
    for (int i = count - 1; i >= 0; --i) json += "\"k" + std::to_string(100000 + i) + "\": " + std::to_string(i) + ", ";
    json += R"("k100000": -1}})";
    loadDesktop(json);
    const auto& defaults = desktop().initialDefaults;
    EXPECT_EQ(defaults.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(defaults.at("k100000"), (std::variant<bool, std::int64_t, double, std::string>(std::int64_t{-1})));
    EXPECT_EQ(defaults.at("k108000"), (std::variant<bool, std::int64_t, double, std::string>(std::int64_t{8000})));
    EXPECT_EQ(defaults.at("k109899"), (std::variant<bool, std::int64_t, double, std::string>(std::int64_t{9899})));
}
