#include "engine/engine_fixture.h"

using namespace platform;
using namespace testing_support;

namespace {

class Dimming : public EngineTest {
protected:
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
    show(kTwoScreens);
    EXPECT_TRUE(haze().isVisible());
    EXPECT_EQ(haze().frame(), CGRect(1440, 0, 1920, 1080));
    EXPECT_EQ(haze().level(), 0);
    EXPECT_DOUBLE_EQ(haze().alphaValue(), 0.7);
    EXPECT_TRUE(directlyBelow(30));
    EXPECT_LT(place(haze().windowNumber()), place(31));  // the window behind is darkened
}

TEST_F(Dimming, TheStoredOpacityIsUsedAndFullOpacityOverridesIt) {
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
    const char* cases[] = {
        R"({"apps": [{"pid": 1, "frontmost": true, "windows": [{"AXWindow": [0, 0, 100, 100]}]}]})",
        R"({"apps": [{"pid": 1, "bundleId": "a", "frontmost": true,
            "windows": [{"AXWindow": [0, 0, 100, 100], "fullScreen": true}]}]})",
        R"({"apps": [{"pid": 1, "bundleId": "a", "frontmost": true,
            "windows": [{"AXWindow": [0, 0, 100, 100], "fullScreen": {"code": 0}}]}]})",
    };
    for (const char* json : cases) {
        show(json);
        EXPECT_FALSE(haze().isVisible()) << json;
        EXPECT_EQ(haze().frame(), CGRect(0, 0, 0, 0)) << json;
    }
}

TEST_F(Dimming, WithoutAWindowTheMainScreenIsDimmedInFrontOfNormalWindows) {
    show(R"({"screens": [[0, 0, 1440, 900], [1440, 0, 1920, 1080]], "mainScreen": 1,
        "apps": [{"pid": 1, "bundleId": "a", "frontmost": true, "mainWindow": null,
                  "windows": [{"AXWindow": [0, 0, 100, 100], "number": 5}]}]})");
    EXPECT_EQ(haze().frame(), CGRect(1440, 0, 1920, 1080));
    EXPECT_LT(place(haze().windowNumber()), place(5));
}

TEST_F(Dimming, WithoutAPrimaryScreenThereIsNoWindowFrameSoTheMainScreenIsDimmed) {
    show(R"({"screens": [], "mainScreen": [0, 0, 1280, 800],
        "apps": [{"pid": 1, "bundleId": "a", "frontmost": true,
                  "windows": [{"AXWindow": [0, 0, 100, 100], "number": 5}]}]})");
    EXPECT_EQ(haze().frame(), CGRect(0, 0, 1280, 800));
    EXPECT_LT(place(haze().windowNumber()), place(5));
}

TEST_F(Dimming, AWindowOnNoScreenWithoutAMainScreenLeavesThePanelAlone) {
    show(R"({"screens": [[0, 0, 1440, 900], [1440, 0, 1920, 1080]], "mainScreen": null,
        "apps": [{"pid": 1, "bundleId": "a", "frontmost": true,
                  "windows": [{"AXWindow": [-5000, -5000, 100, 100], "number": 5}]}]})");
    EXPECT_FALSE(haze().isVisible());
    EXPECT_EQ(haze().frame(), CGRect(0, 0, 0, 0));
}

TEST_F(Dimming, ZarnetGetsThePanelBelowItsBackMostWindow) {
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
    desktop().windowListFails = true;
    haze().showBehindFocusedWindow(false);
    EXPECT_FALSE(haze().isVisible());
}
