// The settings window in the running application: its content, the
// menu-bar icon toggles on the live status item, the shortcut recorder with
// the keyboard, and the Looks pane's controls starting their previews.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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
#include "platform/sim/render.h"
#include "platform/ui/hosting_view.h"
#include "platform/ui/localization.h"
#include "settings/looks_pane.h"
#include "settings/previews.h"
#include "settings/scrolling_pane.h"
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
    void TearDown() override {
        resetProgramState();
        StringTable::standard().removeAll();
    }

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
                 if (entry.owner == 500) {
                     sim::clickWindow(entry.number);
                     return;
                 }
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

// --- the panes as the window lays them out ------------------------------------------

const LaidOutElement* element(NSHostingView& host, LaidOutElement::Kind kind, const std::string& start = "",
                              std::size_t skip = 0) {
    for (const LaidOutElement& e : host.elements())
        if (e.kind == kind && e.text.rfind(start, 0) == 0 && skip-- == 0) return &e;
    ADD_FAILURE() << "no element starting with \"" << start << "\"";
    static const LaidOutElement none;
    return &none;
}

CGRect controlFrame(NSHostingView& host, const std::string& path) {
    for (const ControlInfo& c : host.controls())
        if (c.path == path) return c.frame;
    ADD_FAILURE() << "no control " << path;
    return {};
}

// Sizes and paddings of the panes, measured in the window the program opens,
// against what each pane is given: widths, heights and paddings are 388, 588,
// 150, 53, 19, 0.5, 10, 0.3 and -3 points; the rest is the platform's
// default padding and spacing, and a divider's one point.
TEST_F(SettingsWindowTest, ThePanesSizesAndPaddingsAsLaidOut) {
    NSHostingView& host = open();
    using K = LaidOutElement::Kind;
    struct Row {
        std::string what;
        double measured, expected;
    };
    std::vector<Row> rows;

    // A slider with nothing around it spans the pane: it marks the pane's
    // edges, and, first in its pane, the pane's top.
    ASSERT_TRUE(host.selectTab("Scrolling"));
    const CGRect pane = controlFrame(host, "Speed:");
    const double left = pane.origin.x, right = CGRectGetMaxX(pane), top = pane.origin.y;
    rows.push_back({"pane width", pane.size.width, 388});
    // The title sits 3 pt above the stack, which ends with the scroll view.
    const LaidOutElement* tryMe = element(host, K::text, "Try Me");
    const LaidOutElement* tryArea = element(host, K::scrollArea);
    rows.push_back({"Try Me stack height", CGRectGetMaxY(tryArea->frame) - (tryMe->frame.origin.y + 3), 588});
    rows.push_back({"Try Me stack leading padding", tryArea->frame.origin.x - left, kDefaultPadding});
    rows.push_back({"Try Me stack trailing padding", right - CGRectGetMaxX(tryArea->frame), kDefaultPadding});

    ASSERT_TRUE(host.selectTab("Looks"));
    const CGRect hue = controlFrame(host, "Hue:");
    rows.push_back({"hue slider leading padding", hue.origin.x - left, 53});
    rows.push_back({"hue slider trailing edge", CGRectGetMaxX(hue), right});
    rows.push_back({"non-primary opacity slider leading edge",
                    controlFrame(host, "Non Primary Areas>Opacity:").origin.x, left});
    rows.push_back({"dimming slider leading padding",
                    controlFrame(host, "Scrollable Window>Opacity:").origin.x - left, 19});
    // The sample row is 150 high with its 7 pt above; the two areas share
    // its width.
    const LaidOutElement* primary = element(host, K::scrollArea, "", 0);
    const LaidOutElement* secondary = element(host, K::scrollArea, "", 1);
    rows.push_back({"primary sample height", primary->frame.size.height, 150 - 7});
    rows.push_back({"non-primary sample height", secondary->frame.size.height, 150 - 7});
    rows.push_back({"samples' leading edge", primary->frame.origin.x, left});
    rows.push_back({"samples' trailing edge", CGRectGetMaxX(secondary->frame), right});
    rows.push_back({"samples' gap", secondary->frame.origin.x - CGRectGetMaxX(primary->frame), kDefaultSpacing});

    ASSERT_TRUE(host.selectTab("General"));
    const CGRect launch = controlFrame(host, "Launch at login");
    rows.push_back({"General top padding", launch.origin.y - top, 0.5});
    rows.push_back({"General leading edge", launch.origin.x, left});
    // Below the footnote: 10 pt, then the unseen divider between two
    // spacings, then the shortcut row (its recorder has no label: path "").
    const LaidOutElement* footnote = element(host, K::text, "You may want to disable");
    const double shortcutRow =
        std::min(element(host, K::text, "Start Scrolling with:")->frame.origin.y, controlFrame(host, "").origin.y);
    rows.push_back({"footnote to shortcut row", shortcutRow - CGRectGetMaxY(footnote->frame),
                    10 + kDefaultSpacing + 1 + kDefaultSpacing});

    // The Extra pane's stack reaches 3 pt past its trailing edge, so the
    // pane's content, as wide as its widest row less those 3 pt, is centred
    // in the 388 pt.
    ASSERT_TRUE(host.selectTab("Extra"));
    double widest = 0, leading = 1e9, firstTop = 1e9;
    for (const ControlInfo& c : host.controls()) {
        if (c.kind != ControlInfo::Kind::toggle) continue;
        widest = std::max(widest, c.frame.size.width);
        leading = std::min(leading, c.frame.origin.x);
        firstTop = std::min(firstTop, c.frame.origin.y);
    }
    for (const LaidOutElement& e : host.elements())
        if (e.kind == K::text && e.text.rfind("By default Pagrove", 0) == 0)
            widest = std::max(widest, e.frame.size.width + 2 * kDefaultPadding);
    rows.push_back({"Extra content centred, 3 pt wider", leading - left, (388 - (widest - 3)) / 2});
    rows.push_back({"Extra top padding", firstTop - top, 0.3});

    for (const Row& row : rows) EXPECT_NEAR(row.measured, row.expected, 0.01) << row.what;
}

// The General pane's divider keeps its place but is not seen: between the
// footnote and the shortcut row the window shows only its background.
TEST_F(SettingsWindowTest, TheGeneralPanesDividerIsNotSeen) {
    NSHostingView& host = open();
    const CGRect content = settingsWindow()->contentRectForFrameRect(settingsWindow()->frame());
    const double contentTop = 900 - CGRectGetMaxY(content);  // the picture's y runs down
    const LaidOutElement* footnote = element(host, LaidOutElement::Kind::text, "You may want to disable");
    const double from = contentTop + CGRectGetMaxY(footnote->frame) + 2;
    const double to = contentTop + controlFrame(host, "").origin.y - 2;
    ASSERT_GT(to - from, 10);
    const sim::Picture picture = sim::renderDesktop();
    const auto rgb = [&picture](double x, double y) {
        const sim::Pixel p = picture.at(x, y);
        return std::array<int, 3>{p.red, p.green, p.blue};
    };
    const auto background = rgb(content.origin.x + 10, from);
    for (double y = from; y < to; y += 0.5)
        for (double x = content.origin.x + 20; x < CGRectGetMaxX(content) - 20; x += 4)
            ASSERT_EQ(rgb(x, y), background) << "at " << x << ", " << y;
}

// The slider labels, the sample text and the help tags are looked up in the
// string table like every other text of the panes.
TEST_F(SettingsWindowTest, LabelsSampleAndHelpTagsAreLocalised) {
    auto& table = StringTable::standard();
    const std::vector<std::pair<std::string, std::string>> translations{
        {"Speed:", "Tempo:"},
        {"Hue:", "Farbton:"},
        {"Opacity:", "Deckkraft:"},
        {std::string(kScrollingSampleText), "Ein kurzer Probetext."},
        {"How fast do you like it? \U0001F440\uFE0F", "Wie schnell?"},
        {"This is all for hue \u2764\uFE0F", "Alles für den Farbton"},
        {"Wanna see-through? \U0001F440\uFE0F", "Durchsichtig?"},
        {"How much do you wanna fade out?...", "Wie stark abdunkeln?"},
        {"Involves darkening the background so that the Window looks really good", "Dunkelt den Hintergrund ab"},
    };
    for (const auto& [key, value] : translations) table.setString(key, value);
    NSHostingView& host = open();

    struct Shown {
        std::string tab, path, help;
    };
    const std::vector<Shown> controls{
        {"Scrolling", "Tempo:", "Wie schnell?"},
        {"Looks", "Farbton:", "Alles für den Farbton"},
        {"Looks", "Non Primary Areas>Deckkraft:", "Durchsichtig?"},
        {"Looks", "Scrollable Window>Deckkraft:", "Wie stark abdunkeln?"},
        {"Looks", "Make the Window with Scrollable Areas stand out", "Dunkelt den Hintergrund ab"},
    };
    for (const Shown& shown : controls) {
        SCOPED_TRACE(shown.path);
        ASSERT_TRUE(host.selectTab(shown.tab));
        bool found = false;
        for (const ControlInfo& c : host.controls()) {
            if (c.path != shown.path) continue;
            found = true;
            EXPECT_EQ(c.help, shown.help);
        }
        EXPECT_TRUE(found);
    }
    ASSERT_TRUE(host.selectTab("Scrolling"));
    EXPECT_EQ(element(host, LaidOutElement::Kind::text, "Ein kurzer")->text, "Ein kurzer Probetext.");
    // What the user sees resting the pointer on the slider.
    const CGRect speed = controlFrame(host, "Tempo:");
    host.pointerMoved(CGPoint{CGRectGetMidX(speed), CGRectGetMidY(speed)});
    RunLoop::main().advance(2);
    ASSERT_TRUE(host.shownHelpTag());
    EXPECT_EQ(host.shownHelpTag()->text, "Wie schnell?");
}

}  // namespace
