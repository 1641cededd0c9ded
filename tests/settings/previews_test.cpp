// The Looks pane's live previews on the virtual clock, with Pagrove launched
// through its entry on the simulated desktop, so the overlay, the engine and
// the keyboard routing are the program's own.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/app_core.h"
#include "app/pagrove_app.h"
#include "app/settings_window.h"
#include "engine/pagrove_engine.h"
#include "engine/the_canvas.h"
#include "platform/appkit/application.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/program_state.h"
#include "platform/sim/desktop.h"
#include "platform/sim/desktop_file.h"
#include "platform/sim/events.h"
#include "platform/sim/keyboard.h"
#include "platform/sim/render.h"
#include "platform/ui/hosting_view.h"
#include "settings/previews.h"

namespace {

using namespace platform;

constexpr CGKeyCode kSpace = 49, kEscape = 53;
constexpr CGEventFlags kControlCommand = kCGEventFlagMaskControl | kCGEventFlagMaskCommand;

// A reader in front with three scroll areas, the last without a scroll bar.
const char* kReader = R"({"screens": [[0, 0, 1440, 900]], "pointer": [5, 5], "apps": [
  {"pid": 800, "bundleId": "org.example.Reader", "name": "Reader", "frontmost": true, "windows": [
    {"AXWindow": [100, 50, 800, 600], "number": 7, "title": "Reader", "children": [
      {"AXScrollArea": [100, 80, 250, 570], "bars": "v"},
      {"AXScrollArea": [350, 80, 300, 570], "bars": "vh"},
      {"AXScrollArea": [650, 80, 250, 570]}]}]}]})";

class Previews : public ::testing::Test {
protected:
    void SetUp() override {
        resetProgramState();
        UserDefaults::useVolatileStorage();
    }
    void TearDown() override { resetProgramState(); }

    void launch(const std::string& desktopJson = kReader, bool trusted = true) {
        sim::loadDesktopJson(sim::Desktop::current(), desktopJson, "previews test desktop");
        sim::Desktop::current().trusted = trusted;
        PagroveApp::main();
    }

    static AppCore& core() { return AppCore::shared(); }
    static PagroveEngine& engine() { return *core().pagroveEngine; }
    static TheCanvasProtocol& canvas() { return *core().theCanvas; }
    static bool shown() { return core().theCanvas && core().theCanvas->isVisible(); }
    static void advance(double seconds) { RunLoop::main().advance(seconds); }
    static std::size_t posts(const std::string& name) {
        std::size_t n = 0;
        for (const auto& post : sim::Desktop::current().distributedPosts) n += post.name == name;
        return n;
    }
    static std::size_t engages() { return posts("PagroveDidEngage"); }
    static std::size_t disengages() { return posts("PagroveDidDisengage"); }
    static std::size_t outlines() { return canvas().contentView()->subviews().size(); }
    static NSWindow* settingsWindow() {
        for (NSWindow* w : WindowServer::shared().windows())
            if (w->title() == SettingsScene::kTitle) return w;
        return nullptr;
    }
    // Whether the overlay is up just before and comes down exactly at `at`
    // seconds from now.
    static void expectEndsIn(double at) {
        advance(at - 0.001);
        EXPECT_TRUE(shown()) << "gone before " << at << " s";
        advance(0.001);
        EXPECT_FALSE(shown()) << "still up at " << at << " s";
    }
};

}  // namespace

TEST_F(Previews, AChangeOutlinesEveryAreaWithoutTakingTheKeyboardOrThePointer) {
    launch();
    // The Extra pane's filter is on; a preview shows the area without a bar all the same.
    UserDefaults::standard().set("ignoreAreasWithoutScrollBars", true);
    const CGPoint pointer = sim::Desktop::current().pointer;

    previewColorChange(AreasColor::accent);
    ASSERT_TRUE(shown());
    EXPECT_FALSE(canvas().isKeyWindow());
    EXPECT_EQ(canvas().frame(), CGRect(100, 250, 800, 600));
    ASSERT_EQ(engine().targets().count(), 3u);
    EXPECT_EQ(outlines(), 3u);
    EXPECT_TRUE(engine().targets()[0].view->isPrimary);
    EXPECT_FALSE(engine().targets()[2].view->isPrimary);
    EXPECT_EQ(engine().targets()[2].element.position().x, 650);
    EXPECT_EQ(sim::Desktop::current().pointer, pointer);
    EXPECT_EQ(sim::countPostedEvents(sim::Desktop::current(), kCGEventMouseMoved), 0u);
    EXPECT_EQ(engages(), 1u);

    expectEndsIn(1.28);
    EXPECT_EQ(disengages(), 1u);
    EXPECT_EQ(engine().targets().count(), 0u);
    // A timer that has fired stays in its slot; the other slots were never written.
    ASSERT_TRUE(colorPreviewTimer.has_value());
    EXPECT_FALSE((*colorPreviewTimer)->isValid());
    EXPECT_FALSE(opacityPreviewTimer.has_value());
    EXPECT_FALSE(hazeOverPreviewTimer.has_value());
}

TEST_F(Previews, EachSlotEndsItsPreviewAfterItsOwnDelay) {
    struct Case {
        const char* what;
        void (*change)();
        double delay;
        std::optional<TimerRef>* slot;
    } cases[] = {
        {"colour", [] { previewColorChange(AreasColor::highlight); }, 1.28, &colorPreviewTimer},
        {"hue", [] { previewHueChange(0.9); }, 1.28, &colorPreviewTimer},
        {"opacity", [] { previewOpacityChange(0.3); }, 1.28, &opacityPreviewTimer},
        {"dimming opacity", [] { previewHazeOverOpacityChange(0.5); }, 0.28, &hazeOverPreviewTimer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        resetProgramState();
        launch();
        c.change();
        ASSERT_TRUE(c.slot->has_value());
        EXPECT_DOUBLE_EQ((**c.slot)->timeInterval(), c.delay);
        EXPECT_FALSE((**c.slot)->repeats());
        expectEndsIn(c.delay);
        EXPECT_EQ(disengages(), 1u);
    }
}

TEST_F(Previews, ChangesInARowKeepOnePreviewWithOneOutlinePerArea) {
    launch();
    // Hue steps 0.5 s apart: each re-arms the same slot.
    for (int i = 0; i < 5; ++i) {
        if (i) advance(0.5);
        previewHueChange(0.1 * i);
        EXPECT_EQ(engine().targets().count(), 3u);
        EXPECT_EQ(outlines(), 3u);
    }
    EXPECT_EQ(engages(), 5u);
    EXPECT_EQ(disengages(), 0u);
    expectEndsIn(1.28);
    EXPECT_EQ(disengages(), 1u);
    EXPECT_EQ(outlines(), 0u);
}

TEST_F(Previews, ColourAndHueShareTheirSlot) {
    launch();
    previewColorChange(AreasColor::voiceOver);
    const TimerRef first = *colorPreviewTimer;
    advance(1);
    previewHueChange(0.7);
    // The colour's timer was stopped and replaced.
    EXPECT_FALSE(first->isValid());
    EXPECT_NE(*colorPreviewTimer, first);
    expectEndsIn(1.28);
    EXPECT_EQ(engages(), 2u);
    EXPECT_EQ(disengages(), 1u);
}

TEST_F(Previews, TheEarliestSlotTakesTheOverlayDownAndTheLaterTimerDoesNothing) {
    launch();
    previewOpacityChange(0.2);
    advance(1);
    previewColorChange(AreasColor::pellamPastelPink);
    // 1.28 s after the opacity change, 0.28 s after the colour change.
    expectEndsIn(0.28);
    EXPECT_EQ(disengages(), 1u);
    ASSERT_TRUE((*colorPreviewTimer)->isValid());
    advance(1);
    EXPECT_FALSE((*colorPreviewTimer)->isValid());
    EXPECT_FALSE(shown());
    EXPECT_EQ(disengages(), 1u);
}

TEST_F(Previews, CustomShowsNothingAndLeavesAPreviewOnScreenAlone) {
    launch();
    previewColorChange(AreasColor::custom);
    EXPECT_FALSE(shown());
    EXPECT_FALSE(colorPreviewTimer.has_value());
    EXPECT_EQ(engages(), 0u);

    previewHueChange(0.4);
    advance(1);
    const TimerRef armed = *colorPreviewTimer;
    previewColorChange(AreasColor::custom);
    EXPECT_EQ(*colorPreviewTimer, armed);
    EXPECT_EQ(outlines(), 3u);
    EXPECT_EQ(engages(), 1u);
    // Not extended: it ends 1.28 s after the hue change.
    expectEndsIn(0.28);
}

TEST_F(Previews, DimmingPreviewsShowThePanelBehindTheWindowAtEachNewOpacity) {
    launch();
    auto& haze = engine().hazeOverWindow();
    for (double opacity : {0.4, 0.9, 0.15}) {
        UserDefaults::standard().set("hazeOverWindowOpacity", opacity);
        previewHazeOverOpacityChange(opacity);
        EXPECT_TRUE(haze.isVisible());
        EXPECT_DOUBLE_EQ(haze.alphaValue(), opacity);
        EXPECT_EQ(outlines(), 3u);
        // Right behind the reader's window.
        const auto& windows = sim::Desktop::current().windows;
        std::size_t reader = 0, dimming = 0;
        for (std::size_t i = 0; i < windows.size(); ++i) {
            if (windows[i].number == 7) reader = i;
            if (windows[i].number == haze.windowNumber()) dimming = i;
        }
        EXPECT_EQ(dimming, reader + 1);
        advance(0.2);
    }
    expectEndsIn(0.08);
    EXPECT_EQ(haze.targetAlphaValue(), 0);
    EXPECT_EQ(engages(), 3u);
    EXPECT_EQ(disengages(), 1u);
}

TEST_F(Previews, WithDimmingOffOnlyTheOutlinesShow) {
    launch();
    UserDefaults::standard().set("toggleHazeOverWindow", false);
    previewOpacityChange(0.5);
    EXPECT_TRUE(shown());
    EXPECT_EQ(outlines(), 3u);
    EXPECT_FALSE(engine().hazeOverWindow().isVisible());
}

TEST_F(Previews, NoBundleIdentifierGivesAnEmptyOverlayWithoutDimmingButBothNotifications) {
    launch(R"({"screens": [[0, 0, 1440, 900]], "apps": [
      {"pid": 900, "bundleId": null, "name": "Anonymous", "frontmost": true, "windows": [
        {"AXWindow": [300, 100, 400, 300], "children": [{"AXScrollArea": [300, 100, 400, 300], "bars": "v"}]}]}]})");
    const CGRect before = canvas().frame();
    previewHueChange(0.2);
    EXPECT_TRUE(shown());
    EXPECT_EQ(canvas().frame(), before);
    EXPECT_EQ(outlines(), 0u);
    EXPECT_FALSE(engine().hazeOverWindow().isVisible());
    EXPECT_EQ(engages(), 1u);
    expectEndsIn(1.28);
    EXPECT_EQ(disengages(), 1u);
}

TEST_F(Previews, AnEmptyAreaListWithABundleIdentifierStillDims) {
    // A reader with no window: nothing to outline, the main screen dimmed.
    launch(R"({"screens": [[0, 0, 1440, 900]], "apps": [
      {"pid": 800, "bundleId": "org.example.Reader", "frontmost": true}]})");
    previewOpacityChange(0.6);
    EXPECT_TRUE(shown());
    EXPECT_EQ(outlines(), 0u);
    EXPECT_TRUE(engine().hazeOverWindow().isVisible());
    EXPECT_EQ(engine().hazeOverWindow().frame(), CGRect(0, 0, 1440, 900));
    EXPECT_EQ(engages(), 1u);
    expectEndsIn(1.28);
    EXPECT_EQ(disengages(), 1u);
}

TEST_F(Previews, AnEngageThatStopsEarlyStillArmsTheTimer) {
    // No screen: no area can be placed, so the engage ends before showing.
    launch(R"({"screens": [], "apps": [
      {"pid": 800, "bundleId": "org.example.Reader", "frontmost": true, "windows": [
        {"AXWindow": [100, 50, 800, 600], "children": [{"AXScrollArea": [100, 80, 250, 570], "bars": "v"}]}]}]})");
    previewColorChange(AreasColor::accent);
    EXPECT_FALSE(shown());
    EXPECT_EQ(engages(), 0u);
    ASSERT_TRUE(colorPreviewTimer.has_value());
    EXPECT_TRUE((*colorPreviewTimer)->isValid());
    advance(1.28);
    EXPECT_FALSE((*colorPreviewTimer)->isValid());
    EXPECT_EQ(disengages(), 0u);
}

TEST_F(Previews, EscapeAndTheShortcutEndAPreviewAtOnce) {
    launch();
    // The user works in our settings window: it is key and we are in front.
    NSApplication::shared().reopen();
    NSWindow* settings = settingsWindow();
    ASSERT_TRUE(settings && settings->isKeyWindow());
    const CGPoint pointer = sim::Desktop::current().pointer;

    previewOpacityChange(0.4);
    ASSERT_TRUE(shown());
    EXPECT_TRUE(settings->isKeyWindow());
    EXPECT_EQ(sim::Desktop::current().pointer, pointer);
    // The key reaches our key window, and the key monitor hands it to the
    // key-binding table since the overlay is up.
    sim::Keyboard::current().tap(kEscape);
    EXPECT_FALSE(shown());
    EXPECT_EQ(disengages(), 1u);
    advance(2);
    EXPECT_EQ(disengages(), 1u);

    previewHazeOverOpacityChange(0.4);
    ASSERT_TRUE(shown());
    sim::Keyboard::current().tap(kSpace, kControlCommand);
    EXPECT_FALSE(shown());
    EXPECT_EQ(disengages(), 2u);
    advance(1);
    EXPECT_FALSE(shown());
    EXPECT_EQ(disengages(), 2u);
}

TEST_F(Previews, NothingHappensBeforeTheCoreStarts) {
    // Without the permission the core waits: a change is only stored.
    launch(kReader, false);
    ASSERT_FALSE(core().pagroveEngine);
    previewColorChange(AreasColor::accent);
    previewHueChange(0.3);
    previewOpacityChange(0.3);
    previewHazeOverOpacityChange(0.3);
    EXPECT_FALSE(colorPreviewTimer.has_value());
    EXPECT_FALSE(opacityPreviewTimer.has_value());
    EXPECT_FALSE(hazeOverPreviewTimer.has_value());
    EXPECT_EQ(engages(), 0u);
    advance(2);
    EXPECT_EQ(disengages(), 0u);
}

TEST_F(Previews, TheSlotsAreEmptiedWithTheProgramState) {
    launch();
    previewHueChange(0.3);
    previewOpacityChange(0.3);
    previewHazeOverOpacityChange(0.3);
    const TimerRef armed = *colorPreviewTimer;
    resetProgramState();
    EXPECT_FALSE(colorPreviewTimer.has_value());
    EXPECT_FALSE(opacityPreviewTimer.has_value());
    EXPECT_FALSE(hazeOverPreviewTimer.has_value());
    EXPECT_FALSE(armed->isValid());
}

TEST_F(Previews, InTheSettingsWindowTheLooksPaneOutlinesItsOwnSampleAreas) {
    launch();
    NSApplication::shared().reopen();
    NSWindow* settings = settingsWindow();
    ASSERT_TRUE(settings && settings->isKeyWindow());
    auto* host = dynamic_cast<ui::NSHostingView*>(settings->contentView().get());
    ASSERT_TRUE(host);
    ASSERT_TRUE(host->selectTab("Looks"));
    ASSERT_TRUE(host->pick("Color:", "VoiceOver"));

    ASSERT_TRUE(shown());
    EXPECT_TRUE(settings->isKeyWindow());
    // The overlay lies over the settings window, and the areas are its scroll views.
    EXPECT_EQ(canvas().frame(), settings->frame());
    // The pane's two samples, side by side within the window.
    ASSERT_EQ(engine().targets().count(), 2u);
    const CGRect window = settings->frame();
    for (const auto& target : engine().targets()) {
        EXPECT_EQ(target.element.role(), AccessibilityElementRole::scrollArea);
        EXPECT_GE(target.element.position().x, window.origin.x);
        EXPECT_LE(target.element.position().x + target.element.size().width, window.origin.x + window.size.width);
    }
    EXPECT_LT(engine().targets()[0].element.position().x, engine().targets()[1].element.position().x);
    EXPECT_TRUE(engine().targets()[0].view->isPrimary);
    expectEndsIn(1.28);
}

// The settings window is centred on a screen whose middle falls between
// pixels, so the Looks pane's sample areas, and their outlines, start part
// of the way into a pixel, across and down. The pixel an outline's top or
// left edge runs through shows part of the outline: its drawing, kept in
// whole pixels of the view, is blended between pixels where it lands and
// cut by the view's rounded edge, so at least the square of the share of
// the pixel within the outline, and at most that share.
TEST_F(Previews, OutlinesStartingWithinAPixelShowTheirTopAndLeftEdgesInThePicture) {
    launch(R"({"screens": [[0, 0, 1441, 1200]], "pointer": [5, 5], "apps": [
      {"pid": 800, "bundleId": "org.example.Reader", "name": "Reader", "frontmost": true, "windows": [
        {"AXWindow": [100, 50, 800, 600], "title": "Reader"}]}]})");
    NSApplication::shared().reopen();
    NSWindow* settings = settingsWindow();
    ASSERT_TRUE(settings);
    auto* host = dynamic_cast<ui::NSHostingView*>(settings->contentView().get());
    ASSERT_TRUE(host && host->selectTab("Looks"));
    const sim::Picture before = sim::renderDesktop();
    // Hue 0.84 at full saturation and brightness: no green at all, so the
    // green left of the pane's grey tells how much of the outline shows.
    ASSERT_TRUE(host->pick("Color:", "Q.'s Flamboyant Fuchsia"));
    const sim::Picture after = sim::renderDesktop();

    ASSERT_EQ(engine().targets().count(), 2u);
    for (const auto& target : engine().targets()) {
        const CGPoint at = target.element.position();
        const CGSize size = target.element.size();
        SCOPED_TRACE(testing::Message() << "area at " << at.x << ", " << at.y);
        // Both edges fall within a pixel here, or the picture could not tell.
        ASSERT_NE(at.x, std::floor(at.x));
        ASSERT_NE(at.y, std::floor(at.y));
        // The primary outline is opaque, the other one at the default opacity.
        const double opacity = target.view->isPrimary ? 1 : 0.5;
        // How much of the outline the pixel at (x, y) shows, against the
        // pane's own grey there, lies between `least` and `most`.
        auto expectShows = [&](double x, double y, double least, double most, const char* where) {
            const double was = before.at(x, y).green, is = after.at(x, y).green;
            ASSERT_GT(was, 100) << where;
            const double shown = (was - is) / was / opacity;
            EXPECT_GE(shown, least - 0.03) << where;
            EXPECT_LE(shown, most + 0.03) << where;
        };
        const double left = std::floor(at.x), top = std::floor(at.y);
        const double midX = std::floor(at.x + size.width / 2) + 0.5, midY = std::floor(at.y + size.height / 2) + 0.5;
        const double leftShare = left + 1 - at.x, topShare = top + 1 - at.y;
        expectShows(left + 0.5, midY, leftShare * leftShare, leftShare, "the left edge's pixel");
        expectShows(left + 1.5, midY, 1, 1, "inside the left edge");
        expectShows(left - 0.5, midY, 0, 0, "outside the left edge");
        expectShows(midX, top + 0.5, topShare * topShare, topShare, "the top edge's pixel");
        expectShows(midX, top + 1.5, 1, 1, "inside the top edge");
        expectShows(midX, top - 0.5, 0, 0, "outside the top edge");
    }
}
