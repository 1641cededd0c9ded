// The settings window in the running application: its content, the
// menu-bar icon toggles on the live status item, the shortcut recorder with
// the keyboard, and the Looks pane's controls starting their previews.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/app_core.h"
#include "app/pagrove_app.h"
#include "app/settings_window.h"
#include "app/status_bar_controller.h"
#include "engine/the_canvas.h"
#include "platform/appkit/application.h"
#include "platform/appkit/status_bar.h"
#include "platform/appkit/window.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/program_state.h"
#include "platform/services/global_shortcuts.h"
#include "platform/sim/desktop.h"
#include "platform/sim/desktop_file.h"
#include "platform/sim/activation.h"
#include "platform/sim/events.h"
#include "platform/sim/keyboard.h"
#include "platform/ui/hosting_view.h"
#include "settings/looks_pane.h"
#include "settings/previews.h"
#include "settings/settings_view.h"

namespace {

using namespace platform;
using namespace platform::ui;

constexpr CGKeyCode kSpace = 49, kJ = 38, kEscape = 53, kDelete = 51;
constexpr CGEventFlags kControlCommand = kCGEventFlagMaskControl | kCGEventFlagMaskCommand;
constexpr CGEventFlags kOptionCommand = kCGEventFlagMaskAlternate | kCGEventFlagMaskCommand;

constexpr const char* kDesktop = R"({"screens": [[0, 0, 1440, 900]], "trusted": true, "apps": [
  {"pid": 500, "bundleId": "org.example.Notes", "name": "Notes", "frontmost": true, "windows": [
    {"AXWindow": [100, 50, 800, 600], "children": [
      {"AXScrollArea": [100, 50, 800, 600], "bars": "v", "content": [800, 5000],
       "children": [{"AXTextArea": [100, 50, 800, 5000]}]}]}]}]})";

class SettingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetProgramState();
        UserDefaults::useVolatileStorage();
        sim::loadDesktopJson(sim::Desktop::current(), kDesktop, "settings window test desktop");
    }
    void TearDown() override { resetProgramState(); }

    // Launches with the permission (the core starts), then opens the settings.
    NSHostingView& open() {
        PagroveApp::main();
        openSettingsWindow();
        NSWindow* window = settingsWindow();
        EXPECT_TRUE(window && window->isKeyWindow());
        auto* host = window ? dynamic_cast<NSHostingView*>(window->contentView().get()) : nullptr;
        if (!host) throw std::runtime_error("the settings window shows no hosting view");
        return *host;
    }
    NSWindow* settingsWindow() {
        for (NSWindow* w : WindowServer::shared().windows())
            if (w->title() == SettingsScene::kTitle) return w;
        return nullptr;
    }
    NSStatusItem& statusItem() { return *AppCore::shared().statusBarController->statusItem; }
    bool engaged() { return AppCore::shared().theCanvas && AppCore::shared().theCanvas->isVisible(); }
    sim::Keyboard& keyboard() { return sim::Keyboard::current(); }
    std::optional<Shortcut> shortcut() { return GlobalShortcuts::shared().shortcut(toggleWith); }
    std::string recorderText(NSHostingView& host) {
        for (const ControlInfo& c : host.controls())
            if (c.kind == ControlInfo::Kind::recorder) return c.value;
        return "(none)";
    }
};

TEST_F(SettingsWindowTest, TheWindowShowsTheTabsAndFitsThem) {
    NSHostingView& host = open();
    EXPECT_EQ(settingsWindow()->title(), "Pagrove Settings");
    EXPECT_EQ(host.selectedTab(), "General");
    // The window takes the size of its content; each pane is 388 pt wide
    // inside the tab view's paddings.
    const CGSize fitting = host.fittingSize();
    EXPECT_EQ(settingsWindow()->contentView()->frame().size, fitting);
    EXPECT_GE(fitting.width, kPaneWidth + 4 * kDefaultPadding);
    ASSERT_TRUE(host.selectTab("Scrolling"));
    EXPECT_GT(host.fittingSize().height, 588);
    EXPECT_EQ(settingsWindow()->contentView()->frame().size, host.fittingSize());
}

// Each icon toggle re-applies both settings to the live item at once.
TEST_F(SettingsWindowTest, MenuBarIconTogglesApplyToTheLiveItem) {
    NSHostingView& host = open();
    ASSERT_TRUE(host.selectTab("Looks"));
    ASSERT_TRUE(statusItem().isVisible());
    ASSERT_TRUE(host.setToggle("Hide it", true));
    EXPECT_FALSE(statusItem().isVisible());
    EXPECT_EQ(statusItem().behavior(), 0u);
    ASSERT_TRUE(host.setToggle("Allow for temporary removal", true));
    EXPECT_EQ(statusItem().behavior(), 2u);
    EXPECT_FALSE(statusItem().isVisible());
    ASSERT_TRUE(host.setToggle("Hide it", false));
    EXPECT_TRUE(statusItem().isVisible());
    EXPECT_EQ(statusItem().behavior(), 2u);

    // An outside write is no change; the next toggle applies it too.
    UserDefaults::standard().set("hideMenuBarIcon", true);
    EXPECT_TRUE(statusItem().isVisible());
    ASSERT_TRUE(host.setToggle("Allow for temporary removal", false));
    EXPECT_EQ(statusItem().behavior(), 0u);
    EXPECT_FALSE(statusItem().isVisible());
    // No icon toggle starts a preview.
    EXPECT_FALSE(colorPreviewTimer || opacityPreviewTimer || hazeOverPreviewTimer);
}

TEST_F(SettingsWindowTest, BeforeTheCoreStartsTheIconTogglesOnlyStore) {
    sim::Desktop::current().trusted = false;
    PagroveApp::main();
    ASSERT_FALSE(AppCore::shared().statusBarController);
    auto host = NSHostingView::make(SettingsView());
    ASSERT_TRUE(host->selectTab("Looks"));
    ASSERT_TRUE(host->setToggle("Hide it", true));
    ASSERT_TRUE(host->setToggle("Allow for temporary removal", true));
    EXPECT_EQ(UserDefaults::standard().boolValue("hideMenuBarIcon"), true);
    applyMenuBarIconSettings();  // still nothing to apply to
    EXPECT_FALSE(AppCore::shared().statusBarController);
}

// Recording suspends the shortcut, stores the chord, and the handler that
// the core registered answers to it at once.
TEST_F(SettingsWindowTest, ARecordedShortcutWorksAtOnce) {
    NSHostingView& host = open();
    EXPECT_EQ(recorderText(host), "\u2303\u2318Space");
    ASSERT_TRUE(host.beginRecording(""));
    EXPECT_TRUE(GlobalShortcuts::shared().isRecording());
    // The old shortcut does not engage while recording: the chord goes to
    // the recorder, which takes it as the new one.
    keyboard().tap(kSpace, kControlCommand);
    EXPECT_FALSE(engaged());
    EXPECT_FALSE(GlobalShortcuts::shared().isRecording());
    EXPECT_EQ(shortcut(), Shortcut::fromEventFlags(kSpace, kControlCommand));

    ASSERT_TRUE(host.beginRecording(""));
    keyboard().tap(kJ, kOptionCommand);
    EXPECT_FALSE(GlobalShortcuts::shared().isRecording());
    EXPECT_EQ(shortcut(), Shortcut::fromEventFlags(kJ, kOptionCommand));
    EXPECT_EQ(UserDefaults::standard().stringValue("shortcut.toggleWith"),
              std::string(R"({"carbonKeyCode":38,"carbonModifiers":2304})"));
    EXPECT_EQ(recorderText(host), "\u2325\u2318J");
    EXPECT_FALSE(engaged());

    keyboard().tap(kJ, kOptionCommand);
    EXPECT_TRUE(engaged());
    keyboard().tap(kJ, kOptionCommand);
    EXPECT_FALSE(engaged());
    keyboard().tap(kSpace, kControlCommand);
    EXPECT_FALSE(engaged());
}

TEST_F(SettingsWindowTest, EscapeCancelsARecordingAndClearingStoresFalse) {
    NSHostingView& host = open();
    ASSERT_TRUE(host.beginRecording(""));
    keyboard().tap(kEscape);
    EXPECT_FALSE(GlobalShortcuts::shared().isRecording());
    EXPECT_FALSE(UserDefaults::standard().hasValue("shortcut.toggleWith"));
    EXPECT_EQ(recorderText(host), "\u2303\u2318Space");
    // Escape went to the recorder, not to the window.
    EXPECT_TRUE(settingsWindow()->isVisible());

    // Delete while recording clears, and ends the recording.
    ASSERT_TRUE(host.beginRecording(""));
    keyboard().tap(kJ, kOptionCommand);
    ASSERT_TRUE(shortcut());
    ASSERT_TRUE(host.beginRecording(""));
    keyboard().tap(kDelete);
    EXPECT_FALSE(shortcut());
    EXPECT_FALSE(GlobalShortcuts::shared().isRecording());

    // So does the recorder's clear: false is stored, the default does not
    // come back.
    ASSERT_TRUE(host.beginRecording(""));
    keyboard().tap(kJ, kOptionCommand);
    ASSERT_TRUE(shortcut());
    ASSERT_TRUE(host.clearRecorder(""));
    EXPECT_EQ(UserDefaults::standard().boolValue("shortcut.toggleWith"), false);
    EXPECT_FALSE(shortcut());
    EXPECT_NE(recorderText(host), "\u2325\u2318J");
    EXPECT_NE(recorderText(host), "\u2303\u2318Space");
    for (CGKeyCode key : {kSpace, kJ}) {
        keyboard().tap(key, key == kSpace ? kControlCommand : kOptionCommand);
        EXPECT_FALSE(engaged());
    }
}

// A recording holds the global shortcut back only while the recorder can
// get the keys: whatever takes them away ends it, and the shortcut works
// again wherever the user is.
TEST_F(SettingsWindowTest, ARecordingEndsWhenTheKeysGoElsewhere) {
    struct Case {
        const char* how;
        std::function<void(NSWindow&, NSHostingView&)> leave;
        // Another application has the keys when the recorder is clicked.
        bool fromBehind = false;
    } cases[] = {
        {"the window closes", [](NSWindow& w, NSHostingView&) { w.close(); }},
        {"the window is ordered out", [](NSWindow& w, NSHostingView&) { w.orderOut(); }},
        {"the application hides", [](NSWindow&, NSHostingView&) { NSApplication::shared().hide(); }},
        {"another application is activated", [](NSWindow&, NSHostingView&) { sim::activateApplication(500); }},
        {"another application's window is clicked", [](NSWindow&, NSHostingView&) {
             for (const auto& entry : sim::Desktop::current().windows)
                 if (entry.owner == 500) return sim::clickWindow(entry.number);
             ADD_FAILURE() << "no window of Notes";
         }},
        {"a toggle is switched", [](NSWindow&, NSHostingView& host) {
             EXPECT_TRUE(host.setToggle("Automatically check for updates", false));
         }},
        {"a toggle is set to what it shows", [](NSWindow&, NSHostingView& host) {
             EXPECT_TRUE(host.setToggle("Automatically check for updates", true));
         }},
        {"another tab is shown", [](NSWindow&, NSHostingView& host) { EXPECT_TRUE(host.selectTab("Extra")); }},
        {"the window behind closes", [](NSWindow& w, NSHostingView&) { w.close(); }, true},
        {"the application hides behind another", [](NSWindow&, NSHostingView&) { NSApplication::shared().hide(); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        TearDown();
        SetUp();
        NSHostingView& host = open();
        NSWindow& window = *settingsWindow();
        if (c.fromBehind) sim::activateApplication(500);
        ASSERT_TRUE(host.beginRecording(""));
        // A plain key makes no shortcut: the recorder keeps waiting.
        keyboard().tap(kJ);
        ASSERT_TRUE(host.isRecording());
        ASSERT_TRUE(GlobalShortcuts::shared().isRecording());
        c.leave(window, host);
        EXPECT_FALSE(host.isRecording());
        EXPECT_FALSE(GlobalShortcuts::shared().isRecording());
        // The old shortcut stays and reaches its handler, whoever has the
        // keys now.
        EXPECT_EQ(shortcut(), Shortcut::fromEventFlags(kSpace, kControlCommand));
        const std::size_t presses = GlobalShortcuts::shared().pressesHandled();
        keyboard().tap(kSpace, kControlCommand);
        EXPECT_EQ(GlobalShortcuts::shared().pressesHandled(), presses + 1);
        if (engaged()) keyboard().tap(kEscape);
        // Shown again, the recorder shows the shortcut and records nothing.
        openSettingsWindow();
        ASSERT_TRUE(host.selectTab("General"));
        EXPECT_FALSE(host.isRecording());
        EXPECT_EQ(recorderText(host), "\u2303\u2318Space");
    }
}

// The colour picker, the hue slider and the two opacity sliders each start
// their own preview; the dimming toggle and picking "custom" start none.
TEST_F(SettingsWindowTest, LooksControlsStartTheirPreviews) {
    NSHostingView& host = open();
    ASSERT_TRUE(host.selectTab("Looks"));
    ASSERT_TRUE(host.pick("Color:", "custom"));
    ASSERT_TRUE(host.setToggle("Make the Window with Scrollable Areas stand out", false));
    ASSERT_TRUE(host.setToggle("Make the Window with Scrollable Areas stand out", true));
    EXPECT_FALSE(colorPreviewTimer || opacityPreviewTimer || hazeOverPreviewTimer);

    ASSERT_TRUE(host.setSlider("Hue:", 0.6));
    EXPECT_TRUE(colorPreviewTimer);
    EXPECT_FALSE(opacityPreviewTimer || hazeOverPreviewTimer);
    RunLoop::main().advance(2);
    colorPreviewTimer.reset();

    ASSERT_TRUE(host.setSlider("Non Primary Areas>Opacity:", 0.3));
    EXPECT_TRUE(opacityPreviewTimer);
    EXPECT_FALSE(colorPreviewTimer || hazeOverPreviewTimer);
    RunLoop::main().advance(2);
    opacityPreviewTimer.reset();

    ASSERT_TRUE(host.setSlider("Scrollable Window>Opacity:", 0.3));
    EXPECT_TRUE(hazeOverPreviewTimer);
    EXPECT_FALSE(colorPreviewTimer || opacityPreviewTimer);
    RunLoop::main().advance(2);
    hazeOverPreviewTimer.reset();

    ASSERT_TRUE(host.pick("Color:", "VoiceOver"));
    EXPECT_TRUE(colorPreviewTimer);
    EXPECT_FALSE(opacityPreviewTimer || hazeOverPreviewTimer);
}

}  // namespace
