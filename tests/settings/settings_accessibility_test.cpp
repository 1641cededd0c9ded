// The settings window as assistive programs and the engine see it: its
// scroll views are scroll areas of our own application, found by the same
// search as other applications' areas, and the "Try Me" text scrolls under
// the engine's wheel events with the view drawn from where it went.

#include <gtest/gtest.h>

#include <stdexcept>

#include "accessibility/ax_engine.h"
#include "app/app_core.h"
#include "app/pagrove_app.h"
#include "app/settings_window.h"
#include "engine/the_canvas.h"
#include "platform/appkit/window.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/program_state.h"
#include "platform/sim/desktop.h"
#include "platform/sim/desktop_file.h"
#include "platform/sim/keyboard.h"
#include "platform/ui/hosting_view.h"

namespace {

using namespace platform;
using namespace platform::ui;
using Rects = std::vector<std::vector<double>>;

constexpr CGKeyCode kSpace = 49, kJ = 38, kEscape = 53;
constexpr CGEventFlags kControlCommand = kCGEventFlagMaskControl | kCGEventFlagMaskCommand;

constexpr const char* kDesktop = R"({"screens": [[0, 0, 1440, 900]], "trusted": true, "apps": [
  {"pid": 500, "bundleId": "org.example.Notes", "name": "Notes", "frontmost": true, "windows": [
    {"AXWindow": [100, 50, 800, 600], "children": [
      {"AXScrollArea": [100, 50, 800, 600], "bars": "v", "content": [800, 5000]}]}]}]})";

class SettingsAccessibility : public ::testing::Test {
protected:
    void SetUp() override {
        resetProgramState();
        UserDefaults::useVolatileStorage();
        sim::loadDesktopJson(sim::Desktop::current(), kDesktop, "settings accessibility test desktop");
        PagroveApp::main();
        openSettingsWindow();
        for (NSWindow* w : WindowServer::shared().windows())
            if (w->title() == SettingsScene::kTitle) window = w;
        host = window ? dynamic_cast<NSHostingView*>(window->contentView().get()) : nullptr;
        if (!host) throw std::runtime_error("no settings window with a hosting view");
    }
    void TearDown() override { resetProgramState(); }

    // The scroll views as laid out, in screen coordinates (top-left).
    Rects laidOutAreas() {
        const CGRect frame = window->frame();
        const double top = sim::Desktop::current().primaryHeight() - (frame.origin.y + frame.size.height);
        Rects out;
        for (const LaidOutElement& e : host->elements()) {
            if (e.kind != LaidOutElement::Kind::scrollArea) continue;
            out.push_back({frame.origin.x + e.frame.origin.x, top + NSWindow::kTitleBarHeight + e.frame.origin.y,
                           e.frame.size.width, e.frame.size.height});
        }
        return out;
    }
    const LaidOutElement& tryMe() {
        for (const LaidOutElement& e : host->elements())
            if (e.kind == LaidOutElement::Kind::scrollArea) return e;
        throw std::runtime_error("no scroll view laid out");
    }
    static Rects rects(const UniqueList<AccessibilityElement>& areas) {
        Rects out;
        for (const auto& a : areas) out.push_back({a.position().x, a.position().y, a.size().width, a.size().height});
        return out;
    }

    NSWindow* window = nullptr;
    NSHostingView* host = nullptr;
    AXEngine3 engine;
};

}  // namespace

TEST_F(SettingsAccessibility, EachPanesScrollViewsAreTheSearchsAreas) {
    EXPECT_EQ(engine.focusedApplicationBundleIdentifier(), std::optional<std::string>(kPagroveBundleIdentifier));
    for (const char* tab : {"Scrolling", "Looks"}) {
        ASSERT_TRUE(host->selectTab(tab));
        // Asked at once, as the engine is between two events: nothing has
        // drawn the pane or asked for its layout.
        const Rects found = rects(engine.scrollAreasOfFrontmostApplication(false));
        const Rects shown = laidOutAreas();
        EXPECT_EQ(shown.size(), std::string(tab) == "Looks" ? 2u : 1u) << tab;
        EXPECT_EQ(found, shown) << tab;
        // Each shows its indicators: the scroll-bar filter keeps them all.
        EXPECT_EQ(rects(engine.scrollAreasOfFrontmostApplication(true)), shown) << tab;
    }
    // A pane without scroll views leaves the window itself as the one area.
    ASSERT_TRUE(host->selectTab("Extra"));
    auto areas = engine.scrollAreasOfFrontmostApplication(false);
    ASSERT_EQ(areas.count(), 1u);
    EXPECT_EQ(areas[0].role(), AccessibilityElementRole::someOtherShit);
}

TEST_F(SettingsAccessibility, TryMeScrollsUnderTheEngineAndTheViewFollows) {
    ASSERT_TRUE(host->selectTab("Scrolling"));
    ASSERT_EQ(tryMe().contentOffset, (CGPoint{0, 0}));
    auto& keyboard = sim::Keyboard::current();
    keyboard.tap(kSpace, kControlCommand);
    ASSERT_TRUE(AppCore::shared().theCanvas->isVisible());
    keyboard.press(kJ);
    RunLoop::main().advance(0.5);
    keyboard.release(kJ);
    const double scrolled = tryMe().contentOffset.y;
    EXPECT_GT(scrolled, 100);
    // Held "G" goes to the end, and no further than the content.
    keyboard.press(5, kCGEventFlagMaskShift);
    RunLoop::main().advance(1);
    keyboard.release(5, kCGEventFlagMaskShift);
    EXPECT_EQ(tryMe().contentOffset.y, tryMe().contentSize.height - tryMe().frame.size.height);
    keyboard.tap(kEscape);
    EXPECT_FALSE(AppCore::shared().theCanvas->isVisible());
}
