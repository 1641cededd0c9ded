/*
 * Exercises the display engine's lookups of the focused window, the frontmost main window, the
 * focused input, the caret and the mouse against simulated desktops built from JSON by oneWindow
 * and textDesktop. Each test checks the bottom-left results against the top-left fixture frames,
 * and many also check the exact sequence of accessibility calls. A lookup stops at its first
 * failed or mistyped read and then gives nothing; only successful answers are cached, and they
 * stand until resetCaches, except the caret, which is read afresh each time.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "accessibility/ax_engine.h"
#include "display/display_engine.h"
#include "display/focus_helpers.h"
#include "display_test.h"

using namespace testing_support;
using display_testing::DisplayTest;
using platform::CGRect;
using ::testing::ElementsAre;

namespace {

class FocusLookups : public DisplayTest {};

// One application with one window, on a primary screen 1080 points high;
// `window` adds fields to the window node.
std::string oneWindow(const std::string& window, const std::string& app = "") {
    // The window sits at top-left (100, 50), 800 by 600, on a 1080-high screen, so its bottom-left
    // y is 1080 - 50 - 600 = 430 and its maxY is 1030. Both arguments are spliced into the JSON
    // after an existing field, so a non-empty one must start with a comma.
    return R"({"screens": [[0, 0, 1920, 1080]], "apps": [{"pid": 10, "bundleId": "a", "frontmost": true)" + app +
           R"(, "windows": [{"AXWindow": [100, 50, 800, 600], "id": "w")" + window + "}]}]}";
}

// A window with a scrolled text area inside a scroll area, and a text field,
// on a screen 900 points high. `focused` is the JSON of "focusedElement".
std::string textDesktop(const std::string& focused, const std::string& textAttributes = "{}",
                        const std::string& fieldAttributes = "{}") {
    // `focused` is spliced in raw: a quoted id names an element, null means nothing is focused,
    // and an object gives an answer code. The text area is taller than its scroll area and starts
    // above it, at top-left y 40 against 100.
    return R"({"screens": [[0, 0, 1440, 900]], "apps": [{"pid": 10, "bundleId": "a", "frontmost": true,
        "focusedElement": )" +
           focused + R"(, "windows": [{"AXWindow": [100, 50, 800, 600], "children": [
          {"AXScrollArea": [100, 100, 400, 300], "id": "scroll", "children": [
            {"AXTextArea": [110, 40, 380, 900], "id": "text", "attributes": )" +
           textAttributes + R"(}]},
          {"AXTextField": [100, 420, 200, 24], "id": "field", "attributes": )" +
           fieldAttributes + "}]}]}]}";
}

}  // namespace

// --- windows -------------------------------------------------------------------

TEST_F(FocusLookups, WindowFrameTurnsIntoBottomLeftCoordinates) {
    // The focused window costs seven calls in this order: focused application, its process
    // identifier, its focused window, position, size, the window number and the full-screen state.
    loadDesktop(oneWindow(R"(, "number": 7)"));
    auto window = engine.focusedWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->number(), 7);
    EXPECT_EQ(window->minX(), 100);
    EXPECT_EQ(window->maxY(), 1030);
    EXPECT_EQ(window->width(), 800);
    EXPECT_EQ(window->height(), 600);
    EXPECT_EQ(window->frame(), CGRect(100, 430, 800, 600));
    EXPECT_EQ(window->isInFullScreenMode(), false);
    EXPECT_THAT(trace(), ElementsAre("read AXFocusedApplication", "getPid", "read AXFocusedWindow",
                                     "read AXPosition", "read AXSize", "getWindow", "read AXFullScreen"));

    forgetCalls();
    // The main window is read straight from the frontmost application, without the
    // focused-application and process-identifier reads.
    auto main = engine.frontmostMainWindow();
    ASSERT_TRUE(main);
    EXPECT_EQ(main->frame(), window->frame());
    EXPECT_THAT(trace(), ElementsAre("read AXMainWindow", "read AXPosition", "read AXSize", "getWindow",
                                     "read AXFullScreen"));
}

// Numbers above 2^31 - 1 come back as unsigned values up to 2^32 - 1, and a refused number,
// whatever its error code here, becomes 0 while the window is still found.
TEST_F(FocusLookups, WindowNumbersAreWidenedWithoutSignAndRefusedOnesGiveZero) {
    struct Case {
        const char* window;
        std::int64_t number;
    } cases[] = {
        {R"(, "number": 2147483647)", 2147483647},
        {R"(, "number": 2147483648)", 2147483648},
        {R"(, "number": 4294967295)", 4294967295},
        {R"(, "number": 12, "windowNumberError": -25200)", 0},
        {R"(, "number": 12, "windowNumberError": -25204)", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        loadDesktop(oneWindow(c.window));
        // Each case empties the caches, since a kept focused window would answer the next case
        // without reading its desktop.
        engine.resetCaches();
        auto window = engine.focusedWindow();
        ASSERT_TRUE(window);  // a refused number does not lose the window
        EXPECT_EQ(window->number(), c.number);
        EXPECT_EQ(window->frame(), CGRect(100, 430, 800, 600));
    }
}

// Only a successful Boolean read gives true or false; success with no value gives no state, and
// any error code or non-Boolean value counts as false.
TEST_F(FocusLookups, FullScreenStateIsABooleanOrFalseOrAbsent) {
    struct Case {
        const char* fullScreen;
        std::optional<bool> state;
    } cases[] = {
        {"true", true},
        {"false", false},
        {R"({"code": -25204})", false},
        {R"({"code": -25204, "value": true})", false},  // a failed read, whatever it carries
        {R"({"code": 0})", std::nullopt},                // answered without a value
        {R"({"code": -25212})", false},
        {"1", false},                                    // not a Boolean: counts as a failed read
        {R"("true")", false},
        {R"({"point": [1, 0]})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fullScreen);
        loadDesktop(oneWindow(std::string(R"(, "fullScreen": )") + c.fullScreen));
        engine.resetCaches();
        auto window = engine.focusedWindow();
        ASSERT_TRUE(window);
        EXPECT_EQ(window->isInFullScreenMode(), c.state);
    }
}

TEST_F(FocusLookups, AFailedOrMistypedReadEndsTheWindowLookupThere) {
    struct Case {
        const char* name;
        std::string desktop;
        std::vector<std::string> trace;
    } cases[] = {
        {"position read fails", oneWindow(R"(, "attributes": {"AXPosition": {"code": -25204}})"),
         {"read AXFocusedApplication", "getPid", "read AXFocusedWindow", "read AXPosition"}},
        {"position answered without a value", oneWindow(R"(, "attributes": {"AXPosition": {"code": 0}})"),
         {"read AXFocusedApplication", "getPid", "read AXFocusedWindow", "read AXPosition"}},
        {"position is a size", oneWindow(R"(, "attributes": {"AXPosition": {"size": [100, 50]}})"),
         {"read AXFocusedApplication", "getPid", "read AXFocusedWindow", "read AXPosition"}},
        {"size is a point", oneWindow(R"(, "attributes": {"AXSize": {"point": [800, 600]}})"),
         {"read AXFocusedApplication", "getPid", "read AXFocusedWindow", "read AXPosition", "read AXSize"}},
        {"size is a text", oneWindow(R"(, "attributes": {"AXSize": "800x600"})"),
         {"read AXFocusedApplication", "getPid", "read AXFocusedWindow", "read AXPosition", "read AXSize"}},
        {"focused window is a text", oneWindow("", R"(, "focusedWindow": {"value": "w"})"),
         {"read AXFocusedApplication", "getPid", "read AXFocusedWindow"}},
        {"no focused window", oneWindow("", R"(, "focusedWindow": null)"),
         {"read AXFocusedApplication", "getPid", "read AXFocusedWindow"}},
        {"focused application is a text",
         R"({"focusedApplication": {"value": "a"}, "apps": [{"pid": 10, "frontmost": true,
             "windows": [{"AXWindow": [0, 0, 10, 10]}]}]})",
         {"read AXFocusedApplication"}},
        {"focused application answers no value, even with one",
         R"({"focusedApplication": {"code": -25212, "value": {"app": 10}}, "apps": [{"pid": 10, "frontmost": true,
             "windows": [{"AXWindow": [0, 0, 10, 10]}]}]})",
         {"read AXFocusedApplication"}},
        {"process identifier refused", oneWindow("", R"(, "pidError": -25204)"),
         {"read AXFocusedApplication", "getPid"}},
        {"application does not answer", oneWindow("", R"(, "vanished": true)"),
         {"read AXFocusedApplication", "getPid", "read AXFocusedWindow"}},
    };
    // Each trace ends at the read that failed or had the wrong kind, so nothing after it is asked;
    // an application that no longer answers fails at its focused-window read.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        loadDesktop(c.desktop);
        engine.resetCaches();
        EXPECT_FALSE(engine.focusedWindow());
        EXPECT_EQ(trace(), c.trace);
        // A failed lookup leaves nothing in the cache.
        EXPECT_FALSE(engine.focusedWindowCache());
    }
}

TEST_F(FocusLookups, ValuesOfTheWrongKindCountAsFailedReads) {
    loadFixture("display-wrong-types.json");
    EXPECT_FALSE(engine.focusedWindow());  // its position is a size
    EXPECT_FALSE(engine.focusedInput());   // the text area's parent is a text
    EXPECT_FALSE(engine.focusedCaret());   // the selection's bounds are a point
    auto main = engine.frontmostMainWindow();
    ASSERT_TRUE(main);
    EXPECT_EQ(main->number(), 31);
    EXPECT_EQ(main->frame(), CGRect(200, 320, 640, 480));
    EXPECT_EQ(main->isInFullScreenMode(), false);  // the number 1 is not a Boolean

    // Element-valued reads of the wrong kind.
    loadDesktop(oneWindow("", R"(, "mainWindow": {"value": 3})"));
    // A main-window answer that is a number is no element, so both the helper and the lookup give
    // nothing; the same holds below for a focused element given as a string.
    engine.resetCaches();
    EXPECT_FALSE(frontmostMainWindowElement());
    EXPECT_FALSE(engine.frontmostMainWindow());
    loadDesktop(textDesktop(R"({"value": "text"})"));
    EXPECT_FALSE(focusedUIElement());
    EXPECT_FALSE(engine.focusedInput());
}

// The focused window comes from the application holding accessibility focus (pid 20), the main
// window from the frontmost application (pid 10) and its named main window. On the 900-high screen
// the panel flips to 900 - 200 - 60 = 640 and the main window to 900 - 50 - 600 = 250.
TEST_F(FocusLookups, FocusedAndFrontmostMainWindowsComeFromDifferentApplicationsAndCaches) {
    loadDesktop(R"({"screens": [[0, 0, 1440, 900]], "apps": [
        {"pid": 10, "bundleId": "org.example.Front", "frontmost": true, "mainWindow": "second", "windows": [
          {"AXWindow": [0, 0, 400, 300], "id": "first"}, {"AXWindow": [100, 50, 800, 600], "id": "second"}]},
        {"pid": 20, "bundleId": "com.apple.Spotlight", "accessibilityFocused": true, "windows": [
          {"AXWindow": [300, 200, 600, 60], "id": "panel"}]}]})");
    auto focused = engine.focusedWindow();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->frame(), CGRect(300, 640, 600, 60));
    // Filling the focused-window cache leaves the frontmost-main-window cache empty.
    EXPECT_FALSE(engine.frontmostMainWindowCache());

    auto main = engine.frontmostMainWindow();
    ASSERT_TRUE(main);
    EXPECT_EQ(main->frame(), CGRect(100, 250, 800, 600));
    EXPECT_EQ(engine.focusedWindow()->frame(), CGRect(300, 640, 600, 60));

    // No frontmost application: no main window, and nothing is read.
    engine.resetCaches();
    desktop().frontmost.reset();
    forgetCalls();
    EXPECT_FALSE(engine.frontmostMainWindow());
    EXPECT_TRUE(trace().empty());
}

// A failed lookup is not cached, so the next call makes all seven reads again; a successful one is
// returned unchanged, with no calls, after the window moves, until resetCaches lets the next call
// read the new frame: 1080 - 0 - 200 = 880.
TEST_F(FocusLookups, OnlyASuccessfulWindowLookupIsKeptUntilTheReset) {
    loadDesktop(oneWindow(R"(, "number": 7)"));
    desktop().apps.front().vanished = true;
    EXPECT_FALSE(engine.focusedWindow());

    desktop().apps.front().vanished = false;
    forgetCalls();
    auto second = engine.focusedWindow();
    ASSERT_TRUE(second);
    EXPECT_EQ(trace().size(), 7u);  // read afresh: the failure was not kept

    // The window moves; until the reset the first frame stands, with no call.
    desktop().windows.front().bounds = CGRect(0, 0, 300, 200);
    const auto before = desktop().callCount;
    auto third = engine.focusedWindow();
    EXPECT_EQ(desktop().callCount, before);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->frame(), CGRect(100, 430, 800, 600));

    engine.resetCaches();
    auto fresh = engine.focusedWindow();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->frame(), CGRect(0, 880, 300, 200));
    EXPECT_GT(desktop().callCount, before);
}

TEST_F(FocusLookups, TheDisplayEnginesOwnFocusedApplicationReadWantsSuccessWithAnElement) {
    // The accessibility engine accepts a "no value" answer that carries an
    // application; the display engine's helper does not.
    loadDesktop(R"({"focusedApplication": {"code": -25212, "value": {"app": 10}},
                    "apps": [{"pid": 10, "bundleId": "a"}]})");
    EXPECT_EQ(AXEngine3().focusedApplicationPID(), 10);
    EXPECT_FALSE(focusedApplicationPID());

    loadDesktop(R"({"focusedApplication": 10, "apps": [{"pid": 10, "bundleId": "a"}]})");
    EXPECT_EQ(focusedApplicationPID(), 10);
    // A process that refuses its identifier gives no pid even though the focused application
    // itself is found.
    loadDesktop(R"({"focusedApplication": 10, "apps": [{"pid": 10, "bundleId": "a", "pidError": -25204}]})");
    EXPECT_FALSE(focusedApplicationPID());
}

// --- no screen -------------------------------------------------------------------

TEST_F(FocusLookups, WithoutAScreenEveryPointAndWindowIsAbsentAfterTheReadsBeforeIt) {
    // With no screen, each window lookup stops after position and size, before the number and
    // full-screen reads, and the caret lookup still makes its three reads before giving nothing.
    loadFixture("display-no-screen.json");
    EXPECT_FALSE(engine.focusedWindow());
    EXPECT_THAT(trace(), ElementsAre("read AXFocusedApplication", "getPid", "read AXFocusedWindow",
                                     "read AXPosition", "read AXSize"));
    forgetCalls();
    EXPECT_FALSE(engine.frontmostMainWindow());
    EXPECT_THAT(trace(), ElementsAre("read AXMainWindow", "read AXPosition", "read AXSize"));
    forgetCalls();
    EXPECT_FALSE(engine.focusedInput());
    EXPECT_THAT(trace(), ElementsAre("read AXFocusedUIElement"));
    forgetCalls();
    EXPECT_FALSE(engine.focusedCaret());
    EXPECT_THAT(trace(), ElementsAre("read AXFocusedUIElement", "read AXSelectedTextRange",
                                     "parameterizedRead AXBoundsForRange"));
}

// --- single points ---------------------------------------------------------------

TEST_F(FocusLookups, FocusedInputIsTheElementsCornerOrATextAreasParents) {
    // A focused text area reports its parent scroll area's corner, minX 100 and maxY 900 - 100 =
    // 800; a text field reports its own, 900 - 420 = 480. A text area whose role fails, is no text
    // or has no value gives its own corner, 110 and 900 - 40 = 860. A parent that fails or is no
    // element, or a bad position, gives nothing.
    struct Case {
        const char* name;
        std::string desktop;
        std::optional<platform::CGPoint> corner;
    } cases[] = {
        {"text area: its parent's corner", textDesktop(R"("text")"), platform::CGPoint{100, 800}},
        {"text field: its own corner", textDesktop(R"("field")"), platform::CGPoint{100, 480}},
        {"text area whose role cannot be read", textDesktop(R"("text")", R"({"AXRole": {"code": -25204}})"),
         platform::CGPoint{110, 860}},
        {"text area whose role is no text", textDesktop(R"("text")", R"({"AXRole": 5})"),
         platform::CGPoint{110, 860}},
        {"text area whose role answers without a value", textDesktop(R"("text")", R"({"AXRole": {"code": 0}})"),
         platform::CGPoint{110, 860}},
        {"text area whose parent cannot be read", textDesktop(R"("text")", R"({"AXParent": {"code": -25204}})"),
         std::nullopt},
        {"text area whose parent is a text", textDesktop(R"("text")", R"({"AXParent": "scroll"})"), std::nullopt},
        {"position cannot be read", textDesktop(R"("field")", "{}", R"({"AXPosition": {"code": -25204}})"),
         std::nullopt},
        {"position is a size", textDesktop(R"("field")", "{}", R"({"AXPosition": {"size": [1, 2]}})"),
         std::nullopt},
        {"nothing focused", textDesktop("null"), std::nullopt},
        {"focus answered with an error", textDesktop(R"({"code": -25204})"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        loadDesktop(c.desktop);
        engine.resetCaches();
        auto input = engine.focusedInput();
        // Presence must match before the corner is compared, and absent cases skip the comparison.
        ASSERT_EQ(input.has_value(), c.corner.has_value());
        if (!input) continue;
        EXPECT_EQ(input->minX(), c.corner->x);
        EXPECT_EQ(input->maxY(), c.corner->y);
    }
}

// The caret's maxY is 900 - 160 = 740. After the scroll area moves to the top, a fresh input would
// have maxY 900, but the kept one still reports 800 with no calls, while the caret reads the new
// bounds.
TEST_F(FocusLookups, FocusedInputIsKeptAndTheCaretIsNot) {
    loadDesktop(textDesktop(R"("text")", R"({"AXSelectedTextRange": {"range": [4, 3]},
                                             "AXBoundsForRange": {"rect": [150, 160, 30, 18]}})"));
    ASSERT_TRUE(engine.focusedInput());
    auto caret = engine.focusedCaret();
    ASSERT_TRUE(caret);
    EXPECT_EQ(caret->minX(), 150);
    EXPECT_EQ(caret->maxY(), 740);

    // The scroll area moves and the selection changes.
    auto scroll = desktop().elementNamed("scroll");
    desktop().element(*scroll).set(platform::sim::attrs::position,
                                   {platform::kAXErrorSuccess, platform::AXValue(platform::CGPoint{0, 0})});
    desktop().element(*desktop().elementNamed("text"))
        .set(platform::sim::attrs::boundsForRange,
             {platform::kAXErrorSuccess, platform::AXValue(CGRect(300, 200, 30, 18))});
    forgetCalls();
    EXPECT_EQ(engine.focusedInput()->maxY(), 800);  // kept
    EXPECT_TRUE(trace().empty());
    EXPECT_EQ(engine.focusedCaret()->minX(), 300);  // read again
}

// The caret is the minX and bottom-left maxY of the selection bounds; a negative height is folded,
// so [150, 178, 30, -18] becomes origin y 160, height 18 and maxY 900 - 160 = 740. No selection, a
// failed bounds read whatever it carries, or bounds of the wrong kind give nothing.
TEST_F(FocusLookups, CaretIsTheTopLeftCornerOfTheSelectionBounds) {
    struct Case {
        const char* name;
        const char* attributes;
        std::optional<platform::CGPoint> caret;
    } cases[] = {
        {"bounds as given", R"({"AXSelectedTextRange": {"range": [4, 3]}, "AXBoundsForRange": {"rect": [150, 160, 30, 18]}})",
         platform::CGPoint{150, 740}},
        {"bounds with a negative height are read standardised",
         R"({"AXSelectedTextRange": {"range": [4, 3]}, "AXBoundsForRange": {"rect": [150, 178, 30, -18]}})",
         platform::CGPoint{150, 740}},
        {"no selection", R"({"AXBoundsForRange": {"rect": [150, 160, 30, 18]}})", std::nullopt},
        {"a selection that is no range is handed on and refused",
         R"({"AXSelectedTextRange": "4-7", "AXBoundsForRange": {"rect": [150, 160, 30, 18]}})", std::nullopt},
        {"bounds read fails even with a value",
         R"({"AXSelectedTextRange": {"range": [4, 3]}, "AXBoundsForRange": {"code": -25204, "value": {"rect": [1, 2, 3, 4]}}})",
         std::nullopt},
        {"bounds are a size", R"({"AXSelectedTextRange": {"range": [4, 3]}, "AXBoundsForRange": {"size": [30, 18]}})",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        loadDesktop(textDesktop(R"("text")", c.attributes));
        // No reset between cases is needed, because caret answers are never kept.
        auto caret = engine.focusedCaret();
        ASSERT_EQ(caret.has_value(), c.caret.has_value());
        if (!caret) continue;
        EXPECT_EQ(caret->minX(), c.caret->x);
        EXPECT_EQ(caret->maxY(), c.caret->y);
    }
    // Without a focused element there are no selection bounds.
    EXPECT_FALSE(selectedTextBounds(std::nullopt));
}

// The pointer at top-left (300, 100) reads as maxY 900 - 100 = 800 and stays so after it moves,
// for this and any other DisplayEngine value, until resetCaches lets (10, 890) read as 10 and 900
// - 890 = 10.
TEST_F(FocusLookups, MouseLocationIsKeptUntilTheReset) {
    loadDesktop(R"({"screens": [[0, 0, 1440, 900]], "pointer": [300, 100]})");
    const FocusedMouse first = engine.focusedMouse();
    EXPECT_EQ(first.minX(), 300);
    EXPECT_EQ(first.maxY(), 800);

    desktop().pointer = {10, 890};
    EXPECT_EQ(engine.focusedMouse().minX(), 300);
    EXPECT_EQ(DisplayEngine().focusedMouse().maxY(), 800);  // every value shares the caches
    engine.resetCaches();
    EXPECT_EQ(engine.focusedMouse().minX(), 10);
    EXPECT_EQ(engine.focusedMouse().maxY(), 10);
}
