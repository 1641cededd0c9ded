/*
 * Tests the scroll-area search of AXEngine3 against a simulated accessibility desktop, which is
 * loaded from JSON fixtures or built element by element. Each test loads a desktop, asks the
 * engine for the scroll areas of the frontmost or focused application, and compares the areas'
 * rectangles, in order, with the expected list. Passing true as the flag asks the search to drop
 * areas without a scroll bar. If no area qualifies, the window itself is expected. Some tests also
 * count the simulator's logged accessibility calls to check which elements the walk touched.
 */
#include <gtest/gtest.h>

#include "accessibility/ax_engine.h"
#include "support/desktop_fixture.h"

using namespace testing_support;
using platform::CGPoint;
using platform::CGSize;
using platform::sim::AXCall;
using Role = AccessibilityElementRole;

namespace {

// DesktopTest supplies the simulated desktop and the loadFixture, loadDesktop, desktop() and
// element() helpers. Each test gets its own fixture, so each engine starts fresh.
class ScrollAreaSearch : public DesktopTest {
protected:
    // Forwards the flag unchanged. With true, areas that show neither scroll bar are expected to
    // be left out.
    UniqueList<AccessibilityElement> frontmost(bool ignoring = false) {
        return engine.scrollAreasOfFrontmostApplication(ignoring);
    }
    AXEngine3 engine;
};

// The areas as (x, y, width, height) in order.
std::vector<std::vector<double>> rects(const UniqueList<AccessibilityElement>& areas) {
    // Keeps the engine's order. Two lists with the same areas in a different order compare
    // unequal, which is how the depth-first and ordering cases are checked.
    std::vector<std::vector<double>> out;
    // Each area becomes four numbers: x, y, width, height. A window at (100, 50) sized 800 by 600
    // gives {100, 50, 800, 600}.
    for (const auto& a : areas) out.push_back({a.position().x, a.position().y, a.size().width, a.size().height});
    return out;
}

using Rects = std::vector<std::vector<double>>;

}  // namespace

TEST_F(ScrollAreaSearch, WorkedExampleFindsBothAreasInOrder) {
    loadFixture("worked-example.json");
    auto areas = frontmost(false);
    // Both areas start at y 91 with height 559. The first spans x 100 to 350 and the second starts
    // exactly at 350, so they touch without overlapping.
    EXPECT_EQ(rects(areas), (Rects{{100, 91, 250, 559}, {350, 91, 550, 559}}));
    for (const auto& a : areas) EXPECT_EQ(a.role(), Role::scrollArea);
    // The divider, one point high, is read once by its parent and never walked.
    const auto divider = element("divider").id;
    std::size_t dividerCalls = 0;
    // The bool comparison adds 1 for each logged call made on the divider. This counts reads from
    // any caller, not only from its parent.
    for (const auto& call : desktop().calls) dividerCalls += call.element == divider;
    // Exactly one call: the divider's geometry is read, and nothing below it is walked.
    EXPECT_EQ(dividerCalls, 1u);
}

TEST_F(ScrollAreaSearch, WorkedExampleWithTheFlagKeepsOnlyTheAreaWithAScrollBar) {
    loadFixture("worked-example.json");
    EXPECT_EQ(rects(frontmost(true)), (Rects{{100, 91, 250, 559}}));
}

TEST_F(ScrollAreaSearch, WithoutAnyScrollBarTheWindowIsTheOneArea) {
    loadFixture("worked-example.json");
    // Replaces S1's vertical scroll bar with a successful but empty value, so that with the flag
    // no area is expected to count as having a bar.
    desktop().element(element("S1").id).set(platform::sim::attrs::verticalScrollBar, {platform::kAXErrorSuccess, {}});
    auto areas = frontmost(true);
    ASSERT_EQ(areas.count(), 1u);
    // The single result is the window element, so its role is not scrollArea.
    EXPECT_EQ(areas[0].role(), Role::someOtherShit);
    // This is the window's own rectangle, 800 by 600 at (100, 50), not any area's.
    EXPECT_EQ(rects(areas), (Rects{{100, 50, 800, 600}}));
}

TEST_F(ScrollAreaSearch, ScrollAreasInsideScrollAreas) {
    loadFixture("nested-scroll-areas.json");
    // The split view's two inner areas replace the outer one; the area behind
    // a group inside a scroll area is not found, its holder is.
    EXPECT_EQ(rects(frontmost(false)), (Rects{{0, 0, 250, 800}, {250, 0, 250, 800}, {500, 0, 500, 800}}));
    // Neither inner area shows a bar, the outer one does; the holder shows none.
    EXPECT_EQ(rects(frontmost(true)), (Rects{{0, 0, 500, 800}}));
}

TEST_F(ScrollAreaSearch, EdgesOfTheWalk) {
    // One row of the table. The children text is spliced in as the window's children. The window
    // is always (0, 0, 800, 600), so an expected {{0, 0, 800, 600}} means nothing qualified and
    // the window came back.
    struct Case {
        const char* name;
        const char* children;  // the window's children
        Rects expected;
        bool ignoring = false;  // ignore areas without scroll bars
    } cases[] = {
        {"two areas with the same position and size appear once",
         R"([{"AXScrollArea": [0, 0, 100, 100]}, {"AXScrollArea": [0, 0, 100, 100]}])", {{0, 0, 100, 100}}},
        {"a child outside the window is not walked, even if it holds areas inside the window",
         R"([{"AXGroup": [900, 0, 100, 100], "children": [{"AXScrollArea": [0, 0, 50, 50]}]},
             {"AXScrollArea": [10, 10, 20, 20]}])",
         {{10, 10, 20, 20}}},
        {"a child that only touches the window's edge is not walked",
         R"([{"AXScrollArea": [800, 0, 100, 100]}, {"AXScrollArea": [0, 0, 30, 30]}])", {{0, 0, 30, 30}}},
        {"the second child's geometry fails: the first stays, the third is never visited",
         R"([{"AXScrollArea": [0, 0, 100, 100]}, {"AXGroup": [0, 0, 10, 10], "multipleReadError": -25204},
             {"AXScrollArea": [200, 0, 100, 100]}])",
         {{0, 0, 100, 100}}},
        {"a geometry read failing inside a group ends only the group's scan; the window's next child is walked",
         R"([{"AXGroup": [0, 0, 400, 400], "children": [
              {"AXScrollArea": [0, 0, 50, 50]}, {"AXGroup": [0, 0, 10, 10], "multipleReadError": -25204},
              {"AXScrollArea": [100, 0, 50, 50]}]},
             {"AXScrollArea": [500, 0, 50, 50]}])",
         {{0, 0, 50, 50}, {500, 0, 50, 50}}},
        {"a group's children are tested against the window, not against the group",
         R"([{"AXGroup": [0, 0, 1000, 100], "children": [
              {"AXScrollArea": [300, 300, 50, 50]}, {"AXScrollArea": [900, 0, 50, 50]}]}])",
         {{300, 300, 50, 50}}},
        {"depth first: an area inside an earlier child comes before a later child's",
         R"([{"AXGroup": [0, 0, 400, 400], "children": [{"AXGroup": [0, 0, 400, 400], "children": [
              {"AXScrollArea": [0, 0, 50, 50]}]}]},
             {"AXScrollArea": [500, 0, 50, 50]}])",
         {{0, 0, 50, 50}, {500, 0, 50, 50}}},
        {"a child whose size fails is too low to walk",
         R"([{"AXScrollArea": [0, 0, 100, 100], "attributes": {"AXSize": {"code": -25204}}},
             {"AXScrollArea": [300, 0, 10, 10]}])",
         {{300, 0, 10, 10}}},
        {"a child whose position fails is placed at the origin",
         R"([{"AXScrollArea": [5000, 5000, 100, 100], "attributes": {"AXPosition": {"code": -25204}}}])",
         {{0, 0, 100, 100}}},
        {"a table with no visible rows is not looked into",
         R"([{"AXTable": [0, 0, 400, 400], "attributes": {"AXVisibleRows": []},
              "children": [{"AXScrollArea": [0, 0, 50, 50]}]}])",
         {{0, 0, 800, 600}}},
        {"a table whose visible rows answer noValue is walked through its rows",
         R"([{"AXTable": [0, 0, 400, 400], "attributes": {"AXVisibleRows": {"code": -25212}},
              "children": [{"AXScrollArea": [0, 0, 50, 50]}]}])",
         {{0, 0, 50, 50}}},
        {"a table whose visible rows fail otherwise is not looked into, its rows not read",
         R"([{"AXTable": [0, 0, 400, 400], "attributes": {"AXVisibleRows": {"code": -25204}},
              "children": [{"AXScrollArea": [0, 0, 50, 50]}]}])",
         {{0, 0, 800, 600}}},
        {"an outline reads its rows like a table",
         R"([{"AXOutline": [0, 0, 400, 400], "attributes": {"AXVisibleRows": {"code": -25212}},
              "children": [{"AXScrollArea": [0, 0, 50, 50]}]}])",
         {{0, 0, 50, 50}}},
        {"an empty list of visible children falls back to the navigation order",
         R"([{"AXGroup": [0, 0, 400, 400], "attributes": {"AXVisibleChildren": []},
              "children": [{"AXScrollArea": [0, 0, 60, 60]}]}])",
         {{0, 0, 60, 60}}},
        {"visible children that are not a list give nothing",
         R"([{"AXGroup": [0, 0, 400, 400], "attributes": {"AXVisibleChildren": "nope"},
              "children": [{"AXScrollArea": [0, 0, 60, 60]}]}])",
         {{0, 0, 800, 600}}},
        {"children of a scroll area are read one role at a time; a text role is needed",
         R"([{"AXScrollArea": [0, 0, 400, 400], "children": [
              {"AXScrollArea": [0, 0, 10, 10], "attributes": {"AXRole": {"code": -25204}}},
              {"AXScrollArea": [20, 0, 10, 10], "attributes": {"AXRole": 3}},
              {"AXScrollArea": [40, 0, 10, 10]}]}])",
         {{40, 0, 10, 10}}},
        {"a nested area whose snapshot fails ends the scan without the fallback",
         R"([{"AXScrollArea": [0, 0, 400, 400], "children": [
              {"AXScrollArea": [0, 0, 10, 10], "multipleReadError": -25204},
              {"AXScrollArea": [40, 0, 10, 10]}]}, {"AXScrollArea": [500, 0, 10, 10]}])",
         {{500, 0, 10, 10}}},
        {"with the flag, a horizontal scroll bar alone counts as a bar",
         R"([{"AXScrollArea": [0, 0, 100, 100], "bars": "h"}, {"AXScrollArea": [200, 0, 100, 100]}])",
         {{0, 0, 100, 100}},
         true},
        {"with the flag, an error reading either scroll bar counts as no bar",
         R"([{"AXScrollArea": [0, 0, 100, 100], "bars": "h", "attributes": {"AXVerticalScrollBar": {"code": -25204}}},
             {"AXScrollArea": [100, 0, 100, 100], "attributes": {"AXHorizontalScrollBar": {"code": -25204}}},
             {"AXScrollArea": [200, 0, 100, 100], "bars": "v"}])",
         {{200, 0, 100, 100}},
         true},
        {"with the flag, nested areas: a bar read error is no bar, a horizontal bar is one",
         R"([{"AXScrollArea": [0, 0, 400, 400], "children": [
              {"AXScrollArea": [0, 0, 10, 10], "bars": "h", "attributes": {"AXVerticalScrollBar": {"code": -25204}}},
              {"AXScrollArea": [20, 0, 10, 10], "bars": "h"}]}])",
         {{20, 0, 10, 10}},
         true},
        {"with the flag, a nested area whose snapshot fails still ends the scan without the fallback",
         R"([{"AXScrollArea": [0, 0, 400, 400], "bars": "v", "children": [
              {"AXScrollArea": [0, 0, 10, 10], "multipleReadError": -25204},
              {"AXScrollArea": [40, 0, 10, 10], "bars": "v"}]}, {"AXScrollArea": [500, 0, 10, 10], "bars": "v"}])",
         {{500, 0, 10, 10}},
         true},
    };
    // Each case rebuilds the whole desktop: one frontmost app (pid 1) with one window. Nothing is
    // carried over between cases.
    for (const auto& c : cases) {
        // Tags any failure inside this iteration with the case's name.
        SCOPED_TRACE(c.name);
        // The raw strings open the window object and its children key. After the case's children,
        // "}]}]}" closes the window, the windows array, the app, the apps array and the root
        // object, in that order.
        loadDesktop(std::string(R"({"apps": [{"pid": 1, "bundleId": "a", "frontmost": true, "windows": [
            {"AXWindow": [0, 0, 800, 600], "children": )") +
                    c.children + "}]}]}");
        // Compares the ordered rectangles, with the case's own flag.
        EXPECT_EQ(rects(frontmost(c.ignoring)), c.expected);
    }
}

TEST_F(ScrollAreaSearch, NoFocusedWindowGivesNothingNotTheWindow) {
    // With focusedWindow null there is no window to fall back to, so the result is empty rather
    // than the window's rectangle.
    loadDesktop(R"({"apps": [{"pid": 1, "bundleId": "a", "frontmost": true, "focusedWindow": null,
        "windows": [{"AXWindow": [0, 0, 800, 600]}]}]})");
    EXPECT_TRUE(frontmost().isEmpty());
    // A noValue answer for the focused application is also expected to give an empty list, this
    // time through the focused-application entry.
    loadDesktop(R"({"focusedApplication": {"code": -25212}, "apps": [{"pid": 1, "bundleId": "a"}]})");
    EXPECT_TRUE(engine.scrollAreasOfFocusedApplication(false).isEmpty());
}

TEST_F(ScrollAreaSearch, TheFocusedApplicationsAreasComeFromItsOwnWindow) {
    // Two apps: pid 10 is frontmost and pid 20 holds accessibility focus, each with its own window
    // and area.
    loadDesktop(R"({"apps": [
        {"pid": 10, "bundleId": "org.example.Front", "frontmost": true,
         "windows": [{"AXWindow": [0, 0, 800, 600], "children": [{"AXScrollArea": [0, 0, 100, 100]}]}]},
        {"pid": 20, "bundleId": "com.apple.Spotlight", "accessibilityFocused": true,
         "windows": [{"AXWindow": [300, 200, 600, 300], "children": [{"AXScrollArea": [300, 260, 600, 240]}]}]}]})");
    // The focused search follows the accessibility-focused app (pid 20), while the frontmost
    // search on the next line follows pid 10.
    EXPECT_EQ(rects(engine.scrollAreasOfFocusedApplication(false)), (Rects{{300, 260, 600, 240}}));
    EXPECT_EQ(rects(frontmost()), (Rects{{0, 0, 100, 100}}));
}

TEST_F(ScrollAreaSearch, ATreeThatLeadsBackToAnAncestorEnds) {
    loadFixture("loops.json");
    // The group lists the window, itself and two entries that are not
    // elements; the walk skips them and still finds the area.
    EXPECT_EQ(rects(frontmost()), (Rects{{0, 0, 400, 600}}));
}

TEST_F(ScrollAreaSearch, AVeryDeepChainEndsCleanly) {
    using namespace platform;
    // Builds a chain of 100000 nested elements directly in the simulator instead of loading JSON.
    auto& d = desktop();
    sim::App& app = d.addApp(1);
    app.bundleIdentifier = "deep";
    d.frontmost = 1;
    const std::uint32_t appElement = app.element;
    // Turns off call logging so the long walk does not record a log entry for each read.
    d.logCalls = false;
    std::uint32_t parent = d.addElement(1, "AXWindow", appElement);
    const std::uint32_t window = parent;
    // Gives every element the same geometry, (0, 0) sized 500 by 500. This overlaps the window, so
    // no level is skipped for lying outside it.
    auto place = [&](std::uint32_t id) {
        d.element(id).set(sim::attrs::position, {kAXErrorSuccess, AXValue(CGPoint{0, 0})});
        d.element(id).set(sim::attrs::size, {kAXErrorSuccess, AXValue(CGSize{500, 500})});
    };
    place(window);
    // Levels 0 through 99998 are groups; only the last, level 99999, is a scroll area, at depth
    // 100000 below the window.
    for (int level = 0; level < 100000; ++level) {
        const std::uint32_t child = d.addElement(1, level == 99999 ? "AXScrollArea" : "AXGroup", parent);
        place(child);
        // Each parent's visible children are a one-element list holding its new child, which makes
        // the chain a single path.
        d.element(parent).set(sim::attrs::visibleChildren, {kAXErrorSuccess, AXValue(AXValue::List{AXValue(d.handle(child))})});
        parent = child;
    }
    // The window is made the app's focused window only after the chain exists, so the search
    // starts from a complete tree.
    d.element(appElement).set(sim::attrs::focusedWindow, {kAXErrorSuccess, AXValue(d.handle(window))});
    auto areas = frontmost();
    // The walk must reach the bottom and return exactly that one area.
    ASSERT_EQ(areas.count(), 1u);
    EXPECT_EQ(areas[0].role(), Role::scrollArea);
}
