/*
 * Tests for the dimming panel that the engine keeps behind the focused window. Each test loads a
 * simulated desktop, starts the core, clears display caches and asks the panel to show behind the
 * focused window. It then checks the panel's frame, level, opacity and place in the desktop's
 * stacking order. The cases cover which screen is dimmed, the stored opacity, the branches that
 * skip dimming and the rule for one bundle identifier. They also cover how a later show that takes
 * such a branch treats a panel placed by an earlier one.
 */
#include "engine/engine_fixture.h"

using namespace platform;
using namespace testing_support;

namespace {

class Dimming : public EngineTest {
protected:
    // Caches are cleared after startCore so the show reads the screens of the desktop just loaded.
    // Passing false asks for the stored opacity rather than full opacity.
    void show(const std::string& json) {
        loadDesktop(json);
        startCore();
        DisplayEngine().resetCaches();
        haze().showBehindFocusedWindow(false);
    }
    HazeOverWindow& haze() { return engine().hazeOverWindow(); }
    // Where a window stands in the stacking order (0 = front).
    std::size_t place(std::uint32_t number) {
        const auto& windows = desktop().windows;
        for (std::size_t i = 0; i < windows.size(); ++i)
            if (windows[i].number == number) return i;
        return windows.size();
    }
    // True only when the panel sits at the very next index. For example, window at 2 and panel at
    // 3.
    bool directlyBelow(std::uint32_t number) { return place(haze().windowNumber()) == place(number) + 1; }
};

// Two screens side by side; the reader's window on the second.
const char* kTwoScreens = R"({
  "screens": [[0, 0, 1440, 900], [1440, 0, 1920, 1080]], "mainScreen": 0,
  "apps": [
    {"pid": 1, "bundleId": "org.example.Reader", "frontmost": true,
     "windows": [{"AXWindow": [1600, 100, 800, 600], "number": 30, "id": "w"}]},
    {"pid": 2, "bundleId": "org.example.Other", "windows": [{"AXWindow": [1500, 50, 900, 800], "number": 31}]}]})";

}  // namespace

TEST_F(Dimming, OnlyTheWindowsScreenIsDimmedRightBehindTheWindow) {
    // Window 30 starts at x 1600, inside the second screen (x 1440 to 3360), so the panel takes
    // that screen's frame and not the main screen's. No opacity is stored here, so 0.7 is used.
    show(kTwoScreens);
    EXPECT_TRUE(haze().isVisible());
    EXPECT_EQ(haze().frame(), CGRect(1440, 0, 1920, 1080));
    EXPECT_EQ(haze().level(), 0);
    EXPECT_DOUBLE_EQ(haze().alphaValue(), 0.7);
    EXPECT_TRUE(directlyBelow(30));
    EXPECT_LT(place(haze().windowNumber()), place(31));  // the window behind is darkened
}

TEST_F(Dimming, TheStoredOpacityIsUsedAndFullOpacityOverridesIt) {
    // A stored 0 is honoured. Passing true forces 1 whatever is stored. A stored NaN falls back to
    // 0.7.
    UserDefaults::standard().set("hazeOverWindowOpacity", 0.0);
    show(kTwoScreens);
    EXPECT_TRUE(haze().isVisible());
    EXPECT_EQ(haze().alphaValue(), 0);
    haze().showBehindFocusedWindow(true);
    EXPECT_EQ(haze().alphaValue(), 1);
    UserDefaults::standard().set("hazeOverWindowOpacity", std::numeric_limits<double>::quiet_NaN());
    haze().showBehindFocusedWindow(false);
    EXPECT_DOUBLE_EQ(haze().alphaValue(), 0.7);
}

TEST_F(Dimming, NothingHappensWithoutABundleIdentifierOrForFullScreenWindows) {
    // The cases are no bundle identifier, a full-screen window, and a full-screen value that is
    // not a plain boolean. Each one leaves the panel hidden with a zero frame.
    const char* cases[] = {
        R"({"apps": [{"pid": 1, "frontmost": true, "windows": [{"AXWindow": [0, 0, 100, 100]}]}]})",
        R"({"apps": [{"pid": 1, "bundleId": "a", "frontmost": true,
            "windows": [{"AXWindow": [0, 0, 100, 100], "fullScreen": true}]}]})",
        R"({"apps": [{"pid": 1, "bundleId": "a", "frontmost": true,
            "windows": [{"AXWindow": [0, 0, 100, 100], "fullScreen": {"code": 0}}]}]})",
    };
    for (const char* json : cases) {
        // Each case reloads the desktop and restarts the core, so no state carries from one case
        // to the next.
        show(json);
        EXPECT_FALSE(haze().isVisible()) << json;
        EXPECT_EQ(haze().frame(), CGRect(0, 0, 0, 0)) << json;
    }
}

TEST_F(Dimming, WithoutAWindowTheMainScreenIsDimmedInFrontOfNormalWindows) {
    // A null main window gives no window frame, so the panel covers main screen 1 (the second
    // rectangle) and stands in front of window 5.
    show(R"({"screens": [[0, 0, 1440, 900], [1440, 0, 1920, 1080]], "mainScreen": 1,
        "apps": [{"pid": 1, "bundleId": "a", "frontmost": true, "mainWindow": null,
                  "windows": [{"AXWindow": [0, 0, 100, 100], "number": 5}]}]})");
    EXPECT_EQ(haze().frame(), CGRect(1440, 0, 1920, 1080));
    EXPECT_LT(place(haze().windowNumber()), place(5));
}

TEST_F(Dimming, WithoutAPrimaryScreenThereIsNoWindowFrameSoTheMainScreenIsDimmed) {
    // With an empty screen list, the panel takes the main screen's own rectangle of 1280 by 800
    // and again stands in front of window 5.
    show(R"({"screens": [], "mainScreen": [0, 0, 1280, 800],
        "apps": [{"pid": 1, "bundleId": "a", "frontmost": true,
                  "windows": [{"AXWindow": [0, 0, 100, 100], "number": 5}]}]})");
    EXPECT_EQ(haze().frame(), CGRect(0, 0, 1280, 800));
    EXPECT_LT(place(haze().windowNumber()), place(5));
}

TEST_F(Dimming, AWindowOnNoScreenWithoutAMainScreenLeavesThePanelAlone) {
    // The window at -5000, -5000 is on neither screen, and with no main screen to fall back to,
    // nothing is shown and the frame stays zero.
    show(R"({"screens": [[0, 0, 1440, 900], [1440, 0, 1920, 1080]], "mainScreen": null,
        "apps": [{"pid": 1, "bundleId": "a", "frontmost": true,
                  "windows": [{"AXWindow": [-5000, -5000, 100, 100], "number": 5}]}]})");
    EXPECT_FALSE(haze().isVisible());
    EXPECT_EQ(haze().frame(), CGRect(0, 0, 0, 0));
}

TEST_F(Dimming, ZarnetGetsThePanelBelowItsBackMostWindow) {
    // Windows 41 and 43 are on layer 25, so the back-most of this app's other windows is 42,
    // listed after 40, and the panel goes right below it.
    const std::string zarnet = R"({"apps": [
        {"pid": 1, "bundleId": "app.zarnet.Zarnet", "frontmost": true, "windows": [
          {"AXWindow": [100, 100, 600, 400], "number": 40},
          {"AXWindow": [0, 0, 50, 50], "number": 41, "layer": 25},
          {"AXWindow": [200, 200, 600, 400], "number": 42},
          {"AXWindow": [300, 300, 600, 400], "number": 43, "layer": 25}]},
        {"pid": 2, "bundleId": "b", "windows": [{"AXWindow": [0, 0, 900, 900], "number": 50}]}]})";
    show(zarnet);
    EXPECT_TRUE(directlyBelow(42));

    // When the back-most entry cannot be used, the panel is sized and dimmed
    // but keeps its place.
    for (auto fault : {sim::WindowInfoFault::notARecord, sim::WindowInfoFault::numberNotInteger}) {
        // Each fault gets a fresh desktop. The frame still becomes the 1440 by 900 screen, but the
        // panel stays hidden because the entry for 42 gives no usable number to order below.
        loadDesktop(zarnet);
        startCore();
        DisplayEngine().resetCaches();
        desktop().windowInfoFaults[42] = fault;
        haze().showBehindFocusedWindow(false);
        EXPECT_FALSE(haze().isVisible());
        EXPECT_EQ(haze().frame(), CGRect(0, 0, 1440, 900));
        DisplayEngine().resetCaches();
    }
    loadDesktop(zarnet);
    startCore();
    DisplayEngine().resetCaches();
    // A failing window list leaves the panel hidden as well.
    desktop().windowListFails = true;
    haze().showBehindFocusedWindow(false);
    EXPECT_FALSE(haze().isVisible());
}

// As in real use: the panel was shown and placed by an earlier engagement.
// A later show that takes a branch without ordering leaves it at that place,
// in front of nothing it was behind.
TEST_F(Dimming, ABranchThatDoesNotOrderKeepsAShownPanelInItsPlace) {
    const std::string reader = R"({"screens": [[0, 0, 1440, 900], [1440, 0, 1920, 1080]], "mainScreen": 0,
        "apps": [
          {"pid": 1, "bundleId": "org.example.Reader", "frontmost": true,
           "windows": [{"AXWindow": [100, 100, 800, 600], "number": 30}]},
          {"pid": 2, "bundleId": "org.example.Other", "windows": [{"AXWindow": [50, 50, 900, 800], "number": 31}]}]})";
    const std::string zarnet = R"({"apps": [
        {"pid": 1, "bundleId": "app.zarnet.Zarnet", "frontmost": true, "windows": [
          {"AXWindow": [100, 100, 600, 400], "number": 40},
          {"AXWindow": [0, 0, 50, 50], "number": 41, "layer": 25},
          {"AXWindow": [200, 200, 600, 400], "number": 42},
          {"AXWindow": [300, 300, 600, 400], "number": 43, "layer": 25}]},
        {"pid": 2, "bundleId": "b", "windows": [{"AXWindow": [0, 0, 900, 900], "number": 50}]}]})";
    // Reaches the accessibility element of a window by its number, so a case can change the
    // attributes the engine reads from it.
    auto windowElement = [this](std::uint32_t number) -> sim::Element& {
        return desktop().element(desktop().windowNumbered(number)->element);
    };
    struct Case {
        const char* what;
        const std::string& json;
        std::function<void()> spoil;
        bool prepared;  // sized and dimmed anew before the branch returned
    };
    // The first five cases use the reader desktop and return before sizing, so the opacity stays
    // at the 0.7 from the first show. The rest take the bundle-specific path, which sizes and dims
    // with the new 0.4 before it gives up on ordering.
    const Case cases[] = {
        {"no bundle identifier", reader, [&] { desktop().app(1)->bundleIdentifier.reset(); }, false},
        {"no window and no main screen", reader,
         [&] {
             // A no-value error for the main window means there is no window frame, and removing
             // the main screen leaves no fallback.
             desktop().element(desktop().app(1)->element).set(sim::attrs::mainWindow, {kAXErrorNoValue, {}});
             desktop().mainScreen.reset();
         },
         false},
        {"a full-screen window", reader,
         [&] { windowElement(30).set(sim::attrs::fullScreen, {kAXErrorSuccess, AXValue(true)}); }, false},
        {"an unknown full-screen state", reader,
         [&] { windowElement(30).set(sim::attrs::fullScreen, {kAXErrorSuccess, std::nullopt}); }, false},
        {"a window on no screen and no main screen", reader,
         [&] {
             desktop().windowNumbered(30)->bounds.origin = CGPoint{-5000, -5000};
             desktop().mainScreen.reset();
         },
         false},
        {"Zarnet, the window list fails", zarnet, [&] { desktop().windowListFails = true; }, true},
        {"Zarnet, no window outside layer 25", zarnet,
         [&] {
             desktop().windowNumbered(40)->layer = 25;
             desktop().windowNumbered(42)->layer = 25;
         },
         true},
        {"Zarnet, the back-most entry is not a record", zarnet,
         [&] { desktop().windowInfoFaults[42] = sim::WindowInfoFault::notARecord; }, true},
        {"Zarnet, its number is not an integer", zarnet,
         [&] { desktop().windowInfoFaults[42] = sim::WindowInfoFault::numberNotInteger; }, true},
        {"Zarnet, it has no number", zarnet,
         [&] { desktop().windowInfoFaults[42] = sim::WindowInfoFault::numberMissing; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With nothing stored, the first show uses 0.7, so the 0.4 stored later shows whether the
        // second show dimmed anew.
        UserDefaults::standard().removeObject("hazeOverWindowOpacity");
        show(c.json);
        // The first show must have placed the panel behind some window, or an unchanged order
        // would prove nothing.
        ASSERT_TRUE(haze().isVisible());
        ASSERT_NE(place(haze().windowNumber()), 0u);  // behind a window, not at the front
        // Only on-screen windows are recorded, so the panel's place among visible windows is what
        // gets compared.
        std::vector<std::uint32_t> order;
        for (const auto& w : desktop().windows)
            if (w.onScreen) order.push_back(w.number);

        UserDefaults::standard().set("hazeOverWindowOpacity", 0.4);
        c.spoil();
        DisplayEngine().resetCaches();
        haze().showBehindFocusedWindow(false);

        std::vector<std::uint32_t> after;
        for (const auto& w : desktop().windows)
            if (w.onScreen) after.push_back(w.number);
        // An equal on-screen order means the second show did not move the panel.
        EXPECT_EQ(after, order);
        EXPECT_EQ(haze().level(), 0);
        EXPECT_DOUBLE_EQ(haze().alphaValue(), c.prepared ? 0.4 : 0.7);
    }
}
