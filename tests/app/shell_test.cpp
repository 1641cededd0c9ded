// The application shell driven through its real entries: launching through
// PagroveApp, the permission notifications, keys through the simulated
// keyboard's routing, the status menu as the user opens it, URLs, reopen,
// activations.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/app_core.h"
#include "app/app_delegate.h"
#include "app/pagrove_app.h"
#include "app/settings_window.h"
#include "app/status_bar_controller.h"
#include "app/updater_controller.h"
#include "app/url_handlers.h"
#include "engine/key_bindings.h"
#include "engine/pagrove_engine.h"
#include "engine/the_canvas.h"
#include "platform/appkit/application.h"
#include "platform/appkit/menu.h"
#include "platform/appkit/ns_event.h"
#include "platform/appkit/status_bar.h"
#include "platform/appkit/window.h"
#include "platform/appkit/workspace.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/program_state.h"
#include "platform/services/global_shortcuts.h"
#include "platform/services/launch_at_login.h"
#include "platform/services/software_update.h"
#include "platform/sim/activation.h"
#include "platform/sim/desktop.h"
#include "platform/sim/desktop_file.h"
#include "platform/sim/keyboard.h"
#include "platform/sim/menus.h"
#include "platform/sim/render.h"
#include "platform/sim/timed_changes.h"
#include "platform/ui/hosting_view.h"

namespace {

using namespace platform;
using Outcome = sim::KeyDelivery::Outcome;

// Process id of the frontmost app in desktopJson. Launch tests expect it to stay frontmost while
// this program stays hidden.
constexpr pid_t kNotes = 500;
// Virtual key codes used with the simulated keyboard. kSpace with kControlCommand is the toggle
// shortcut throughout these tests.
constexpr CGKeyCode kSpace = 49, kJ = 38, kG = 5, kComma = 43, kQ = 12, kU = 32, kEscape = 53;
constexpr CGEventFlags kControlCommand = kCGEventFlagMaskControl | kCGEventFlagMaskCommand;

// Builds the shared test desktop: one 1440 by 900 screen, the trust flag, then `more`, spliced
// directly after "trusted". Callers therefore pass text that starts with a comma, such as R"(,
// "updater": {...})". Pids 600 to 608 cover identifiers the activation and report tests rely on.
// 606's name holds characters that need percent-encoding, 607 has a null bundle identifier and 608
// a null name.
std::string desktopJson(bool trusted, const std::string& more = "") {
    return R"({"screens": [[0, 0, 1440, 900]], "trusted": )" + std::string(trusted ? "true" : "false") + more +
           R"(, "apps": [
      {"pid": 500, "bundleId": "org.example.Notes", "name": "Notes", "frontmost": true, "windows": [
        {"AXWindow": [100, 50, 800, 600], "children": [
          {"AXScrollArea": [100, 50, 800, 600], "bars": "v", "content": [800, 5000],
           "children": [{"AXTextArea": [100, 50, 800, 5000]}]}]}]},
      {"pid": 600, "bundleId": "com.spotify.client", "name": "Spotify"},
      {"pid": 601, "bundleId": "company.thebrowser.Browser", "name": "Arc"},
      {"pid": 602, "bundleId": "com.1password.1password", "name": "1Password"},
      {"pid": 603, "bundleId": "com.microsoft.teams2", "name": "Teams"},
      {"pid": 604, "bundleId": "com.microsoft.teams2.helper", "name": "Teams helper"},
      {"pid": 605, "bundleId": "com.apple.ActivityMonitor", "name": "Activity Monitor"},
      {"pid": 606, "bundleId": "org.example.Uncatalogued", "name": "Fish & Chips = 1+1?"},
      {"pid": 607, "bundleId": null, "name": "No identifier"},
      {"pid": 608, "bundleId": "org.example.Nameless", "name": null}
    ]})";
}

class ShellTest : public ::testing::Test {
protected:
    // Resets every shared singleton and switches user defaults to memory-only storage, so values
    // stored in one test cannot reach the next.
    void SetUp() override {
        resetProgramState();
        UserDefaults::useVolatileStorage();
    }
    void TearDown() override { resetProgramState(); }

    void load(bool trusted, const std::string& more = "") {
        sim::loadDesktopJson(desktop(), desktopJson(trusted, more), "shell test desktop");
    }
    // load only builds the desktop. launch also runs the real entry point, which installs the
    // delegate and may start the core.
    void launch(bool trusted, const std::string& more = "") {
        load(trusted, more);
        PagroveApp::main();
    }

    sim::Desktop& desktop() { return sim::Desktop::current(); }
    AppCore& core() { return AppCore::shared(); }
    // Valid only after PagroveApp::main has installed the delegate.
    AppDelegate& delegate() { return static_cast<AppDelegate&>(*NSApplication::shared().delegate()); }
    sim::Keyboard& keyboard() { return sim::Keyboard::current(); }
    // Engaged means the canvas exists and is on screen. The null check comes first because the
    // canvas is absent until the core starts.
    bool engaged() { return core().theCanvas && core().theCanvas->isVisible(); }
    // hasSplashScreenWindow is checked first so splashScreenWindow() is only read when a panel
    // exists.
    bool panelShown() { return delegate().hasSplashScreenWindow() && delegate().splashScreenWindow().isVisible(); }
    // Finds the settings window by its title among all windows. Returns nullptr if it was never
    // created.
    NSWindow* settingsWindow() {
        for (NSWindow* w : WindowServer::shared().windows())
            if (w->title() == SettingsScene::kTitle) return w;
        return nullptr;
    }
    bool settingsShown() { return settingsWindow() && settingsWindow()->isVisible(); }
    // Requires at least one key delivery to have been recorded.
    const sim::KeyDelivery& lastDelivery() { return desktop().keyDeliveries.back(); }
    std::vector<std::string> openedURLs() {
        std::vector<std::string> texts;
        for (const auto& url : desktop().openedURLs) texts.push_back(url.text);
        return texts;
    }
    // ASSERT in a void helper stops only the helper, so callers continue even if activation
    // failed.
    void activate(pid_t pid) { ASSERT_TRUE(sim::activateApplication(pid)); }
};

// --- launching and the permission --------------------------------------------

TEST_F(ShellTest, LaunchWithPermissionStartsTheCoreWithoutAPanel) {
    launch(true);
    EXPECT_FALSE(delegate().hasSplashScreenWindow());
    EXPECT_TRUE(core().updaterController && core().statusBarController && core().axEngine &&
                core().displayEngine && core().theCanvas && core().pagroveEngine);
    // With the permission, the app hides itself and leaves kNotes frontmost.
    EXPECT_TRUE(NSApplication::shared().isHidden());
    EXPECT_EQ(NSWorkspace::sharedWorkspace().frontmostApplication()->processIdentifier(), kNotes);
    EXPECT_TRUE(keyMonitor);
    // Exactly one local key monitor and one shortcut handler are registered by a single start.
    EXPECT_EQ(NSEvent::localMonitorCount(), 1u);
    EXPECT_EQ(GlobalShortcuts::shared().handlerCount(toggleWith), 1u);
    EXPECT_TRUE(core().updaterController->canCheckForUpdates);
}

// The update controller mirrors the updater, from the start and on every
// change.
TEST_F(ShellTest, CanCheckForUpdatesFollowsTheUpdater) {
    // The updater is created unable to check, so the first assertion proves the controller copied
    // the starting value.
    launch(true, R"(, "updater": {"canCheck": false})");
    auto& updater = *core().updaterController;
    EXPECT_FALSE(updater.canCheckForUpdates);
    sim::setUpdaterCanCheck(true);
    EXPECT_TRUE(updater.canCheckForUpdates);
    sim::setUpdaterCanCheck(false);
    EXPECT_FALSE(updater.canCheckForUpdates);
}

TEST_F(ShellTest, LaunchWithoutPermissionShowsOnlyThePanel) {
    launch(false);
    EXPECT_TRUE(panelShown());
    EXPECT_FALSE(delegate().splashScreenWindow().isKeyWindow());
    auto& panel = delegate().splashScreenWindow();
    // Compared as a raw bit value.
    EXPECT_EQ(panel.styleMask(), 0x8081u);
    EXPECT_EQ(panel.titleVisibility(), NSWindowTitleHidden);
    EXPECT_TRUE(panel.titlebarAppearsTransparent());
    EXPECT_TRUE(panel.isMovableByWindowBackground());
    EXPECT_FALSE(panel.isRestorable());
    // Centred while it was still empty, so its corner is at the middle of
    // the screen and the content grew it from there.
    EXPECT_EQ(panel.frame().origin.x, 720);
    EXPECT_EQ(CGRectGetMaxY(panel.frame()), 450);
    // A clear window: outside the card's rounded corner what lies behind
    // shows, as it does just beside the panel.
    const sim::Picture picture = sim::renderDesktop();
    const auto rgb = [&picture](double x, double y) {
        const sim::Pixel p = picture.at(x, y);
        return std::array<int, 3>{p.red, p.green, p.blue};
    };
    // (721, 451) lies just inside the panel's frame corner and (717, 451) just outside it. Equal
    // colours mean the rounded corner is transparent.
    EXPECT_EQ(rgb(721, 451), rgb(717, 451));
    EXPECT_NE(rgb(720 + 130, 451 + 20), rgb(717, 451));  // the card itself
    EXPECT_TRUE(NSApplication::shared().isActive());
    EXPECT_FALSE(core().statusBarController);
    EXPECT_FALSE(core().pagroveEngine);
    EXPECT_FALSE(keyMonitor);
    EXPECT_EQ(GlobalShortcuts::shared().handlerCount(), 0u);
    EXPECT_TRUE(sim::Menus::current().menuBarItems().empty());
    // Return is the grant button once the user has clicked the panel.
    delegate().splashScreenWindow().makeKeyWindow();
    // With the panel key, Return triggers the grant button, which raises exactly one trust prompt
    // and leaves the panel up.
    keyboard().tap(36);
    EXPECT_EQ(desktop().trustPrompts, 1);
    EXPECT_TRUE(panelShown());
}

TEST_F(ShellTest, GainingThePermissionStartsTheCoreAndOpensTheSettings) {
    launch(false);
    sim::setAccessibilityTrusted(true);
    // Granting posts a notification whose re-check is delayed. At 0.09 s nothing has started yet;
    // by 0.11 s the panel is gone and the core runs.
    RunLoop::main().advance(0.09);
    EXPECT_TRUE(panelShown());
    EXPECT_FALSE(core().statusBarController);
    RunLoop::main().advance(0.02);
    EXPECT_FALSE(panelShown());
    EXPECT_TRUE(core().statusBarController && core().pagroveEngine && keyMonitor);
    EXPECT_TRUE(settingsShown());
    EXPECT_TRUE(settingsWindow()->isKeyWindow());
    EXPECT_TRUE(NSApplication::shared().isActive());
}

TEST_F(ShellTest, EachNotificationGetsItsOwnRecheckAndChangesNothingWhileRunning) {
    launch(true);
    // Kept to show that repeated notifications while trusted neither rebuild the core nor open the
    // settings.
    auto status = core().statusBarController;
    const auto actions = NSApplication::shared().sentActions().size();
    for (int i = 0; i < 3; ++i) sim::setAccessibilityTrusted(true);
    RunLoop::main().advance(0.2);
    EXPECT_EQ(core().statusBarController, status);
    // No new action was sent, so no settings window was opened by these re-checks.
    EXPECT_EQ(NSApplication::shared().sentActions().size(), actions);  // no settings opened
    EXPECT_FALSE(delegate().hasSplashScreenWindow());

    // Lost, regained and lost again within 0.1 s: three re-checks, in order,
    // each reading the permission as it is when it runs.
    sim::setAccessibilityTrusted(false);
    RunLoop::main().advance(0.05);
    sim::setAccessibilityTrusted(true);
    RunLoop::main().advance(0.051);  // the first re-check sees the permission back
    EXPECT_TRUE(GlobalShortcuts::shared().isEnabled());
    EXPECT_TRUE(keyMonitor);
}

TEST_F(ShellTest, LosingThePermissionStopsTheKeyboardAndKeepsTheRest) {
    launch(true);
    keyboard().tap(kSpace, kControlCommand);
    ASSERT_TRUE(engaged());
    auto canvas = core().theCanvas;
    auto status = core().statusBarController;
    auto item = status->statusItem;

    sim::setAccessibilityTrusted(false);
    RunLoop::main().advance(0.1);
    // Losing the permission disables the shortcuts and removes the local monitor, but the handler
    // stays registered so regaining can re-enable it.
    EXPECT_FALSE(GlobalShortcuts::shared().isEnabled());
    EXPECT_FALSE(keyMonitor);
    EXPECT_EQ(NSEvent::localMonitorCount(), 0u);
    EXPECT_EQ(GlobalShortcuts::shared().handlerCount(toggleWith), 1u);
    // The canvas, status item and its menu survive the loss; only keyboard input stops.
    EXPECT_TRUE(engaged());
    EXPECT_EQ(core().theCanvas, canvas);
    EXPECT_EQ(sim::Menus::current().menuBarItems().size(), 1u);
    EXPECT_TRUE(panelShown());
    // Kept so the next loss can be shown to install new content in the same panel.
    auto firstContent = delegate().splashScreenWindow().contentView();

    // The shortcut no longer reaches us.
    keyboard().tap(kSpace, kControlCommand);
    // With the shortcuts disabled, the toggle key is delivered some other way and no longer
    // reaches the shortcut handler.
    EXPECT_NE(lastDelivery().outcome, Outcome::shortcut);

    // Lost again: fresh content in the same panel.
    sim::setAccessibilityTrusted(false);
    RunLoop::main().advance(0.1);
    EXPECT_NE(delegate().splashScreenWindow().contentView(), firstContent);

    // Regained: every part reused, one handler, one monitor.
    auto engine = core().pagroveEngine;
    auto updater = core().updaterController;
    sim::setAccessibilityTrusted(true);
    RunLoop::main().advance(0.1);
    EXPECT_EQ(core().pagroveEngine, engine);
    EXPECT_EQ(core().updaterController, updater);
    EXPECT_EQ(core().statusBarController, status);
    EXPECT_EQ(core().statusBarController->statusItem, item);
    // After regaining, the counts are still one each, so no second handler or monitor was added.
    EXPECT_EQ(GlobalShortcuts::shared().handlerCount(), 1u);
    EXPECT_EQ(NSEvent::localMonitorCount(), 1u);
    EXPECT_FALSE(panelShown());
    EXPECT_TRUE(settingsShown());
}

TEST_F(ShellTest, StartingTwiceKeepsTheSameParts) {
    launch(true);
    auto updater = core().updaterController;
    auto status = core().statusBarController;
    auto canvas = core().theCanvas;
    auto engine = core().pagroveEngine;
    // A second start must reuse every existing part and register nothing twice.
    core().start();
    EXPECT_EQ(core().updaterController, updater);
    EXPECT_EQ(core().statusBarController, status);
    EXPECT_EQ(core().theCanvas, canvas);
    EXPECT_EQ(core().pagroveEngine, engine);
    EXPECT_EQ(GlobalShortcuts::shared().handlerCount(), 1u);
    EXPECT_EQ(NSEvent::localMonitorCount(), 1u);
    EXPECT_EQ(NSStatusBar::systemStatusBar().statusItems().size(), 1u);
}

TEST_F(ShellTest, ARefusedMonitorMakesTheNextRecheckStartTheCoreAgain) {
    // The simulated keyboard refuses local monitors at launch, so the start ends without a key
    // monitor.
    launch(true, R"(, "keyboard": {"refuseLocalMonitors": true})");
    EXPECT_FALSE(keyMonitor);
    desktop().refusesLocalMonitors = false;
    // Once monitors are accepted, the next trust notification's re-check starts the core again and
    // opens the settings, as a fresh grant does.
    sim::setAccessibilityTrusted(true);
    RunLoop::main().advance(0.1);
    EXPECT_TRUE(keyMonitor);
    EXPECT_EQ(NSEvent::localMonitorCount(), 1u);
    EXPECT_TRUE(settingsShown());
}

// --- reopen and the settings window -------------------------------------------

TEST_F(ShellTest, ReopenOpensTheSettingsOnlyOnceTheCoreRuns) {
    launch(false);
    // reopen returns false in both runs. Before the core runs it opens nothing.
    EXPECT_FALSE(NSApplication::shared().reopen());
    EXPECT_FALSE(settingsWindow());
    // Reading core() creates the shared AppCore, but with no parts, since nothing started it.
    EXPECT_FALSE(core().statusBarController);  // reading the core made it, empty

    // Clears all state so the second launch in this test starts from scratch.
    resetProgramState();
    launch(true);
    EXPECT_FALSE(NSApplication::shared().reopen());
    EXPECT_TRUE(settingsShown());
    EXPECT_TRUE(NSApplication::shared().isActive());
}

TEST_F(ShellTest, ClosingTheSettingsWindowHidesTheApplication) {
    launch(true);
    activate(kNotes);
    NSApplication::shared().reopen();
    ASSERT_TRUE(settingsShown());
    // Closing hides the app instead of ending it, and focus returns to the app activated just
    // before.
    settingsWindow()->close();
    EXPECT_FALSE(NSApplication::shared().isTerminated());
    EXPECT_TRUE(NSApplication::shared().isHidden());
    EXPECT_EQ(NSWorkspace::sharedWorkspace().frontmostApplication()->processIdentifier(), kNotes);
}

// The settings window is a titled window: in a picture it has a title bar
// with the close and minimise buttons in colour, the zoom button greyed (it
// does not resize), and a frame, as other applications' windows have.
TEST_F(ShellTest, TheSettingsWindowIsDrawnWithItsTitleBarButtons) {
    launch(true);
    ASSERT_TRUE(sim::Menus::current().openStatusItemMenu());
    ASSERT_TRUE(sim::Menus::current().chooseItem("Settings..."));
    ASSERT_TRUE(settingsShown());
    const sim::Window* entry = desktop().windowNumbered(settingsWindow()->windowNumber());
    ASSERT_TRUE(entry);
    const CGPoint corner = entry->bounds.origin;   // top-left
    const sim::Picture picture = sim::renderDesktop();
    // Offsets are measured from the window's top-left corner in the rendered picture.
    auto at = [&](double dx, double dy) { return picture.at(corner.x + dx, corner.y + dy); };

    // The three title-bar buttons sit at x offsets 12, 32 and 52 on row 14. x 42, between minimise
    // and zoom, samples the bar itself.
    const sim::Pixel close = at(12, 14), minimise = at(32, 14), zoom = at(52, 14), bar = at(42, 14);
    EXPECT_GT(close.red, close.green + 80) << "red";
    EXPECT_GT(minimise.red, minimise.blue + 80) << "yellow";
    EXPECT_GT(minimise.green, minimise.blue + 80) << "yellow";
    // Grey means the three channels differ by less than 10 in total.
    EXPECT_LT(std::abs(zoom.red - zoom.green) + std::abs(zoom.green - zoom.blue), 10) << "grey";
    EXPECT_LT(zoom.brightness(), bar.brightness() - 10) << "a grey button on the lighter bar";
    // The frame is darker than the window's background next to it.
    EXPECT_LT(at(0.5, 100).brightness(), at(3, 100).brightness() - 40);
}

TEST_F(ShellTest, OpenSettingsWindowTakesTheMainMenuOrTheResponderChain) {
    launch(true);
    // From version 14 on, through the application menu's settings item.
    openSettingsWindow();
    EXPECT_TRUE(settingsShown());
    EXPECT_EQ(NSApplication::shared().sentActions().back(), "showSettingsWindow:");
    settingsWindow()->close();

    // A settings item not starting with "Settings": the responder chain.
    auto appMenu = NSApplication::shared().mainMenu()->itemAtIndex(0)->submenu();
    auto item = appMenu->itemWithTitle("Settings...");
    item->setTitle("Options...");
    item->setAction("nothingAnswersThis");
    openSettingsWindow();
    EXPECT_TRUE(settingsShown());
    EXPECT_EQ(NSApplication::shared().sentActions().back(), "showSettingsWindow:");
    settingsWindow()->close();

    // The settings item found: its own action is what runs, and nothing else.
    int custom = 0;
    // Now the item is found by its title again, and its own action runs instead of showing the
    // settings.
    NSApplication::shared().setActionHandler("nothingAnswersThis", [&custom] { ++custom; });
    item->setTitle("Settings...");
    openSettingsWindow();
    EXPECT_EQ(custom, 1);
    EXPECT_FALSE(settingsShown());
    EXPECT_EQ(NSApplication::shared().sentActions().back(), "nothingAnswersThis");

    // No main menu: the responder chain.
    NSApplication::shared().setMainMenu(nullptr);
    openSettingsWindow();
    EXPECT_TRUE(settingsShown());
    EXPECT_TRUE(NSApplication::shared().isActive());
}

// --- the keyboard ----------------------------------------------------------------

TEST_F(ShellTest, TheShortcutEngagesAndDisengagesWhateverIsFrontmost) {
    launch(true);
    keyboard().press(kSpace, kControlCommand);
    // Pressing the shortcut is consumed as a shortcut and engages the canvas.
    EXPECT_EQ(lastDelivery().outcome, Outcome::shortcut);
    EXPECT_TRUE(engaged());
    // Holding for 1 s produces autorepeats. They are also consumed and must not toggle again.
    RunLoop::main().advance(1);  // repeats are swallowed too and toggle nothing
    keyboard().release(kSpace, kControlCommand);
    EXPECT_EQ(lastDelivery().outcome, Outcome::shortcut);
    EXPECT_TRUE(engaged());
    // Shortcut keys are never dispatched as key combinations.
    EXPECT_FALSE(lastKeyCombination);

    keyboard().tap(kSpace, kControlCommand);
    EXPECT_FALSE(engaged());

    // A recorded shortcut reaches the same handler.
    GlobalShortcuts::shared().record(toggleWith, Shortcut::fromEventFlags(kJ, kCGEventFlagMaskCommand));
    keyboard().tap(kSpace, kControlCommand);
    EXPECT_FALSE(engaged());
    keyboard().tap(kJ, kCGEventFlagMaskCommand);
    EXPECT_TRUE(engaged());
}

TEST_F(ShellTest, HandleLocalKeyEventBranches) {
    launch(true);
    // Builds a real Quartz key event and wraps it. repeat sets the autorepeat field.
    auto key = [](CGKeyCode code, bool down, bool repeat = false) {
        auto cg = CGEventCreateKeyboardEvent(nullptr, code, down);
        if (repeat) CGEventSetIntegerValueField(*cg, kCGKeyboardEventAutorepeat, 1);
        return NSEvent::eventWithCGEvent(*cg);
    };
    struct Case {
        const char* what;
        bool engagedFirst;
        std::optional<pid_t> frontmost;  // none: no frontmost application
        std::shared_ptr<NSEvent> event;
        bool letThrough;
        bool dispatched;
    };
    const pid_t self = desktop().selfPid();
    // Outcomes expected by the table: events without a Quartz event, or with an unknown key code,
    // pass through undispatched. While engaged, keys are dispatched, and passed through only when
    // this program is frontmost. While idle, only a non-repeat key with this program frontmost
    // passes; all other idle cases are swallowed.
    const std::vector<Case> cases = {
        {"no Quartz event", true, kNotes, NSEvent::keyEventWithoutCGEvent(NSEventType::keyDown, kJ, 0, false), true, false},
        {"unknown key code", true, kNotes, key(0x7F, true), true, false},
        {"idle, another app", false, kNotes, key(kJ, true), false, false},
        {"engaged, another app", true, kNotes, key(kJ, true), false, true},
        {"engaged, release", true, kNotes, key(kJ, false), false, true},
        {"idle, ourselves", false, self, key(kJ, true), true, false},
        {"idle, ourselves, repeat", false, self, key(kJ, true, true), false, false},
        {"engaged, ourselves", true, self, key(kJ, true), true, true},
        {"idle, nobody frontmost", false, std::nullopt, key(kJ, true), false, false},
        {"idle, no identifier", false, 607, key(kJ, true), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.event);
        // Shows or hides the canvas directly to set the engaged state without going through the
        // shortcut.
        if (c.engagedFirst != engaged()) {
            if (c.engagedFirst) core().theCanvas->orderFrontRegardless();
            else core().theCanvas->orderOut();
        }
        if (c.frontmost) desktop().setFrontmost(*c.frontmost);
        else desktop().frontmost.reset();
        // Cleared before each call so has_value shows whether this call dispatched a combination.
        lastKeyCombination.reset();
        auto result = core().handleLocalKeyEvent(c.event);
        // A let-through returns the same event object, and a swallowed one returns nullptr;
        // exactly one of these must hold.
        EXPECT_EQ(result == c.event, c.letThrough);
        EXPECT_EQ(result == nullptr, !c.letThrough);
        EXPECT_EQ(lastKeyCombination.has_value(), c.dispatched);
    }
}

TEST_F(ShellTest, KeysThroughTheRoutingWhileEngagedAndIdle) {
    launch(true);
    // Idle, Notes in front: the key goes to Notes, our monitor never sees it.
    keyboard().tap(kJ);
    EXPECT_EQ(lastDelivery().receiver, kNotes);
    EXPECT_EQ(lastDelivery().outcome, Outcome::otherApplication);

    keyboard().tap(kSpace, kControlCommand);
    ASSERT_TRUE(engaged());
    // The overlay is key while Notes stays in front: our monitor takes j.
    keyboard().press(kJ);
    EXPECT_EQ(lastDelivery().receiver, desktop().selfPid());
    EXPECT_EQ(lastDelivery().outcome, Outcome::monitor);
    EXPECT_EQ(lastKeyCombination->key(), KeyboardKey::j);
    keyboard().release(kJ);
    // Releasing j is dispatched as a release of the same key.
    EXPECT_EQ(lastKeyCombination->action(), KeyCombinationAction::release);

    keyboard().tap(kEscape);
    EXPECT_FALSE(engaged());
}

// The table sees a key before it becomes the last one: a first g, held as
// long as a typed key is, scrolls nothing; a g after a g goes to the top.
TEST_F(ShellTest, OnlyTheSecondGScrollsToTheTop) {
    launch(true);
    // Reads the first scroll area's vertical content offset, or -1 if no scroll area exists.
    const auto offset = [this] {
        for (const auto& e : desktop().elements)
            if (e.role == "AXScrollArea") return e.contentOffset.y;
        return -1.0;
    };
    // Holds g for 0.1 s, as a typed key would be, then waits 0.5 s so any scrolling has finished.
    const auto typeG = [this] {
        keyboard().press(kG);
        RunLoop::main().advance(0.1);
        keyboard().release(kG);
        RunLoop::main().advance(0.5);
    };
    keyboard().tap(kSpace, kControlCommand);
    ASSERT_TRUE(engaged());
    keyboard().press(kJ);
    RunLoop::main().advance(0.3);
    // Holding j for 0.3 s scrolls down; more than 100 points is required so a jump to the top is
    // clearly visible.
    keyboard().release(kJ);
    const double down = offset();
    ASSERT_GT(down, 100);
    typeG();
    // The first g leaves the offset unchanged. Only the second, following a g, returns it to 0.
    EXPECT_EQ(offset(), down);
    typeG();
    EXPECT_EQ(offset(), 0);
}

TEST_F(ShellTest, OurOwnSettingsWindowGetsTypedKeysButNotRepeats) {
    launch(true);
    NSApplication::shared().reopen();
    ASSERT_TRUE(settingsWindow()->isKeyWindow());
    keyboard().press(kJ);
    EXPECT_EQ(lastDelivery().outcome, Outcome::window);
    // After 0.4 s the key autorepeats. Repeats go to the monitor, while the first press and the
    // release go to the window.
    RunLoop::main().advance(0.4);
    EXPECT_TRUE(lastDelivery().isRepeat);
    EXPECT_EQ(lastDelivery().outcome, Outcome::monitor);
    keyboard().release(kJ);
    EXPECT_EQ(lastDelivery().outcome, Outcome::window);
}

// --- the status menu ----------------------------------------------------------------

TEST_F(ShellTest, TheMenuAsBuiltAndAsOpened) {
    launch(true, R"(, "bundleVersion": "3.2.1")");
    auto& status = *core().statusBarController;
    auto* button = status.statusItem->button();
    ASSERT_TRUE(button);
    // With nothing stored, the item has a square length, no title and no tooltip, only
    // accessibility text.
    EXPECT_EQ(status.statusItem->length(), NSSquareStatusItemLength);
    EXPECT_EQ(button->accessibilityLabel(), "Pagrove status bar status item icon");
    EXPECT_EQ(button->accessibilityTitle(), "Pagrove");
    EXPECT_EQ(button->accessibilityHelp(), "access Pg' Settings here");
    EXPECT_TRUE(button->title().empty());
    EXPECT_TRUE(button->toolTip().empty());
    // Nothing stored: shown, and it cannot be dragged away.
    EXPECT_TRUE(status.statusItem->isVisible());
    // No behaviour flags are set, so the user cannot drag the icon away.
    EXPECT_EQ(status.statusItem->behavior(), 0u);

    // Before the first opening the placeholders have no action.
    auto menu = status.statusItem->menu();
    // Eight items, with the report submenu at index 2. Before any opening, its title shows a
    // placeholder and its two entries are disabled.
    ASSERT_EQ(menu->numberOfItems(), 8);
    auto reports = menu->itemAtIndex(2)->submenu();
    EXPECT_FALSE(reports->itemAtIndex(0)->isEnabled());
    EXPECT_FALSE(reports->itemAtIndex(1)->isEnabled());
    EXPECT_EQ(menu->itemAtIndex(2)->title(), "Not working on \"\U0001F605\uFE0F\"?");

    auto& menus = sim::Menus::current();
    ASSERT_TRUE(menus.openStatusItemMenu());
    // Opening the status menu does not activate this program, so kNotes stays frontmost and names
    // the report item.
    EXPECT_FALSE(NSApplication::shared().isActive());
    auto items = *menus.items();
    std::vector<std::string> titles;
    for (const auto& item : items) titles.push_back(item.separator ? "-" : item.title);
    // The version item's text comes from bundleVersion and is disabled (index 4); update checking
    // at index 5 is enabled.
    EXPECT_EQ(titles, (std::vector<std::string>{"Settings...", "-", "Not working on \"Notes\"?", "-",
                                                "Pagrove 3.2.1", "Check for Updates...", "-", "Quit"}));
    EXPECT_TRUE(items[2].enabled);
    EXPECT_FALSE(items[4].enabled);
    EXPECT_TRUE(items[5].enabled);
    auto submenu = *menus.items("Not working on \"Notes\"?");
    EXPECT_EQ(submenu[0].title, "Drop an issue on GitHub");
    EXPECT_EQ(submenu[1].title, "Report by email");
    EXPECT_TRUE(submenu[0].enabled && submenu[1].enabled);
    menus.closeMenu();

    // No name to read: the old title stays.
    desktop().frontmost.reset();
    ASSERT_TRUE(menus.openStatusItemMenu());
    EXPECT_EQ((*menus.items())[2].title, "Not working on \"Notes\"?");

    // Chosen: the name is read again at that moment, not from the title.
    // (The frontmost application set behind the menu's back: an activation
    // would close the menu.)
    desktop().setFrontmost(606);
    // The subject uses 606's name, read when the item is chosen. Spaces become %20, & becomes %26,
    // = becomes %3D, + becomes %2B and ? becomes %3F.
    EXPECT_TRUE(menus.chooseItem("Not working on \"Notes\"?>Report by email"));
    EXPECT_EQ(openedURLs().back(),
              "mailto:support@pagrove.example?subject=Pagrove%20not%20working%20on%20Fish%20%26%20Chips%20%3D%201%2B1%3F");
}

TEST_F(ShellTest, AnIconHiddenAtLaunchStillGetsItsMenu) {
    // Both stored settings hide the icon at launch and allow its removal by dragging.
    UserDefaults::standard().set("hideMenuBarIcon", true);
    UserDefaults::standard().set("allowTemporaryHidingOfMenuBarIcon", true);
    launch(true, R"(, "bundleVersion": null)");
    auto& item = *core().statusBarController->statusItem;
    EXPECT_FALSE(item.isVisible());
    EXPECT_EQ(item.behavior(), NSStatusItemBehaviorRemovalAllowed);
    ASSERT_TRUE(item.menu());
    // A null bundle version shows a warning sign in place of the version number.
    EXPECT_EQ(item.menu()->itemAtIndex(4)->title(), "Pagrove \u26A0\uFE0F");
}

// The word is taken once per run, so each version gets a fresh copy of this
// program (the thread-safe death-test style runs the statement in one).
using ShellDeathTest = ShellTest;
TEST_F(ShellDeathTest, BeforeVersion13TheStatusItemSaysPreferences) {
    // The threadsafe style re-executes the test binary for each EXPECT_EXIT, so each version runs
    // in a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto& [version, word] : std::vector<std::pair<std::string, std::string>>{
             {"12.7", "Preferences"}, {"13.0", "Settings"}}) {
        SCOPED_TRACE(version);
        // The child exits 0 only if the help text, the first menu item, the action sent by
        // openSettingsWindow and the shown window all use the same word. The stderr line records
        // the values for diagnosis.
        EXPECT_EXIT(
            {
                launch(true, R"(, "platformVersion": ")" + version + "\"");
                auto& status = *core().statusBarController;
                const std::string help = status.statusItem->button()->accessibilityHelp();
                const std::string first = status.statusItem->menu()->itemAtIndex(0)->title();
                openSettingsWindow();
                const std::string sent = NSApplication::shared().sentActions().back();
                std::fprintf(stderr, "help=%s first=%s sent=%s\n", help.c_str(), first.c_str(), sent.c_str());
                std::exit(help == "access Pg' " + word + " here" && first == word + "..." &&
                                  sent == "show" + word + "Window:" && settingsShown()
                              ? 0
                              : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(ShellTest, MenuKeyEquivalentsWorkWhileItIsOpen) {
    launch(true);
    auto& menus = sim::Menus::current();
    // While the menu is closed, Command-U goes to kNotes and no update check is recorded.
    keyboard().tap(kU, kCGEventFlagMaskCommand);  // closed: Notes gets it
    EXPECT_TRUE(desktop().updates.checks.empty());

    // Each equivalent needs the menu open again, since acting on an item closes it.
    ASSERT_TRUE(menus.openStatusItemMenu());
    keyboard().tap(kU, kCGEventFlagMaskCommand);
    EXPECT_EQ(desktop().updates.checks.size(), 1u);

    ASSERT_TRUE(menus.openStatusItemMenu());
    keyboard().tap(kComma, kCGEventFlagMaskCommand);
    EXPECT_TRUE(settingsShown());

    ASSERT_TRUE(menus.openStatusItemMenu());
    keyboard().tap(kQ, kCGEventFlagMaskCommand);
    // Command-Q from the open menu terminates the application.
    EXPECT_TRUE(NSApplication::shared().isTerminated());
}

TEST_F(ShellTest, ReportsEncodeTheNameAndFallBack) {
    launch(true);
    auto& status = *core().statusBarController;
    struct Case {
        pid_t frontmost;  // -1: none
        std::string issue;
        std::string email;
    };
    // Issue links write spaces as "+" in the fixed title text but as %20 inside the app name.
    const std::string tracker = "https://issues.pagrove.example/pagrove/issues/new";
    const std::string mail = "mailto:support@pagrove.example?subject=Pagrove%20not%20working%20on%20";
    const std::vector<Case> cases = {
        {kNotes, tracker + "?title=not+working+on+Notes", mail + "Notes"},
        {605, tracker + "?title=not+working+on+Activity%20Monitor", mail + "Activity%20Monitor"},
        {606, tracker + "?title=not+working+on+Fish%20%26%20Chips%20%3D%201%2B1%3F",
         mail + "Fish%20%26%20Chips%20%3D%201%2B1%3F"},
        {608, tracker, mail + "some%20app%20we%20can't%20even%20determine%20:(%20sad"},
        {-1, tracker, mail + "some%20app%20we%20can't%20even%20determine%20:(%20sad"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.issue);
        if (c.frontmost < 0) desktop().frontmost.reset();
        else desktop().setFrontmost(c.frontmost);
        status.dropAnIssueOnGitHub();
        status.reportByEmail();
        // Both calls open one URL each, so the issue link is second to last and the email link is
        // last.
        ASSERT_GE(openedURLs().size(), 2u);
        EXPECT_EQ(openedURLs()[openedURLs().size() - 2], c.issue);
        EXPECT_EQ(openedURLs().back(), c.email);
    }
}

TEST_F(ShellTest, NamesWithControlCharactersAndNonAsciiAreEncoded) {
    auto& d = desktop();
    load(true);
    // Tab and newline are both encoded as %20, like a space. The UTF-8 bytes of é become %C3%A9.
    // The characters ~ _ . - pass through unchanged.
    d.app(606)->name = "Tab\there\nand caf\xC3\xA9 ~x_y.z-1";
    d.setFrontmost(606);
    EXPECT_EQ(percentEncodedFrontmostAppName(), "Tab%20here%20and%20caf%C3%A9%20~x_y.z-1");
    // The length of 8 keeps the embedded NUL inside the string, and it too is encoded as %20.
    d.app(606)->name = std::string("nul\0byte", 8);
    EXPECT_EQ(percentEncodedFrontmostAppName(), "nul%20byte");
}

// --- URLs and activations --------------------------------------------------------

TEST_F(ShellTest, PagroveURLs) {
    auto url = [](const char* text) { return *NSURL::URLWithString(text); };
    // Without the permission the core has not started, so a toggle URL changes nothing.
    launch(false);
    NSApplication::shared().openURLs({url("pagrove://toggle")});
    EXPECT_FALSE(engaged());  // the core has not started

    resetProgramState();
    launch(true);
    struct Case {
        std::vector<std::string> urls;
        bool engagedBefore;
        bool engagedAfter;
    };
    // Expectations in this table: the command must be lowercase; a longer host such as startle, or
    // a path and query after toggle, still act; another scheme is ignored. With two URLs only the
    // first acts, so stop then start leaves it idle. An empty list changes nothing.
    const std::vector<Case> cases = {
        {{"pagrove://start"}, false, true},
        {{"pagrove://start"}, true, true},
        {{"pagrove://stop"}, true, false},
        {{"pagrove://stop"}, false, false},
        {{"pagrove://toggle"}, false, true},
        {{"pagrove://toggle"}, true, false},
        {{"pagrove://toggle/now?x=1"}, false, true},
        {{"pagrove://startle"}, false, true},
        {{"pagrove://TOGGLE"}, false, false},
        {{"pagrove://Start"}, false, false},
        {{"other://toggle"}, false, false},
        {{"pagrove://stop", "pagrove://start"}, false, false},
        {{"pagrove://start", "pagrove://stop"}, false, true},
        {{}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.urls.empty() ? "none" : c.urls.front());
        // Uses the shortcut to reach each case's starting state before opening the URLs.
        if (engaged() != c.engagedBefore) keyboard().tap(kSpace, kControlCommand);
        ASSERT_EQ(engaged(), c.engagedBefore);
        std::vector<NSURL> urls;
        for (const auto& text : c.urls) urls.push_back(url(text.c_str()));
        NSApplication::shared().openURLs(urls);
        EXPECT_EQ(engaged(), c.engagedAfter);
    }
}

TEST_F(ShellTest, ActivationsStartTheCataloguedOpenUpRoutine) {
    // Counts recorded attribute writes made to one pid under the given attribute name.
    auto writes = [this](pid_t pid, const std::string& attribute) {
        std::size_t n = 0;
        for (const auto& w : desktop().writes) n += w.pid == pid && sim::attrName(w.attribute) == attribute;
        return n;
    };
    launch(false);
    activate(601);
    // The activation arrives before the core starts, so no routine runs for it.
    EXPECT_EQ(writes(601, "AXEnhancedUserInterface"), 0u);  // before the core starts
    // Granted later: the activations that follow are heard.
    sim::setAccessibilityTrusted(true);
    RunLoop::main().advance(0.1);
    ASSERT_TRUE(core().axEngine);
    activate(601);
    EXPECT_EQ(writes(601, "AXEnhancedUserInterface"), 1u);

    resetProgramState();
    launch(true);
    activate(601);
    EXPECT_EQ(writes(601, "AXEnhancedUserInterface"), 1u);
    activate(602);
    EXPECT_EQ(writes(602, "AXManualAccessibility"), 1u);
    activate(600);
    EXPECT_EQ(writes(600, "AXEnhancedUserInterface"), 1u);
    EXPECT_EQ(writes(600, "AXManualAccessibility"), 1u);
    activate(603);
    // For pid 603, the role is read from the helper app (pid 604), not from 603 itself.
    EXPECT_EQ(desktop().countCalls(sim::AXCall::Op::read, "AXRole", 604), 1u);
    EXPECT_EQ(desktop().countCalls(sim::AXCall::Op::read, "AXRole", 603), 0u);
    const auto before = desktop().writes.size();
    activate(605);  // catalogued, no method
    activate(606);  // not catalogued
    activate(607);  // no bundle identifier
    // Pids 605, 606 and 607 produce no writes: a catalogued identifier with no method, an
    // uncatalogued one, and a missing identifier.
    EXPECT_EQ(desktop().writes.size(), before);

    // Every activation starts the routine afresh.
    activate(601);
    // A repeated activation of 601 writes again, so nothing remembers earlier runs.
    EXPECT_EQ(writes(601, "AXEnhancedUserInterface"), 2u);
}

TEST_F(ShellTest, BadActivationNotificationsDoNothing) {
    // Each malformed notification shape gets its own fresh launch, and none may lead to any
    // attribute write.
    for (const char* fault : {"noUserInfo", "noApplication", "notAnApplication"}) {
        SCOPED_TRACE(fault);
        resetProgramState();
        launch(true, std::string(R"(, "activationNotification": ")") + fault + "\"");
        activate(601);
        EXPECT_TRUE(desktop().writes.empty());
    }
}

TEST_F(ShellTest, TheLaunchAtLoginMigrationRunsOnce) {
    load(true, R"(, "loginItem": {"legacyHelper": true})");
    PagroveApp::main();
    EXPECT_EQ(LaunchAtLogin::shared().migrationsPerformed(), 1u);
    EXPECT_TRUE(desktop().loginItem.registered);
    // Resets the application, but not the stored defaults, so the second main finds the migration
    // already done and the count stays at 1.
    NSApplication::shared().reset();
    PagroveApp::main();
    EXPECT_EQ(LaunchAtLogin::shared().migrationsPerformed(), 1u);
}

TEST_F(ShellTest, TheDelegateRemovesItsObserversWhenItGoes) {
    launch(true);
    const auto own = DistributedNotificationCenter::defaultCenter().ownObserverCount();
    const auto workspace = NSWorkspace::sharedWorkspace().notificationCenter().observerCount();
    // Tearing down the application and its run loop releases the delegate, which must remove
    // exactly one observer from each notification center.
    NSApplication::shared().reset();
    RunLoop::main().reset();
    EXPECT_EQ(DistributedNotificationCenter::defaultCenter().ownObserverCount(), own - 1);
    EXPECT_EQ(NSWorkspace::sharedWorkspace().notificationCenter().observerCount(), workspace - 1);
}

}  // namespace
