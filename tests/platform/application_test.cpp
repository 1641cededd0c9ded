/*
 * Tests the simulated NSApplication on a fresh simulated desktop that holds two other
 * applications, Notes and Mail, each with one window, with Notes frontmost. SetUp and TearDown
 * both call resetProgramState, so the shared application, workspace, run loop and desktop
 * singletons carry nothing from one test into the next. A recording Delegate logs each callback as
 * a string, in order, and answers the reopen and last-window questions from two flags that the
 * tests set. Each test drives the application or sim::activateApplication, then checks the
 * delegate log, the frontmost pid, window visibility and key state, and the posted notifications.
 */
#include "platform/appkit/application.h"

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/appkit/ns_event.h"
#include "platform/appkit/window.h"
#include "platform/appkit/workspace.h"
#include "platform/ax/ax.h"
#include "platform/desktop_builder.h"
#include "platform/foundation/notifications.h"
#include "platform/program_state.h"
#include "platform/services/global_shortcuts.h"
#include "platform/sim/activation.h"

namespace platform {
namespace {

// Process identifiers of the two other applications; tests compare desktop().frontmost and the
// focused pid against them.
constexpr pid_t kNotes = 100, kMail = 200;

// A delegate that notes what it hears and answers as told.
class Delegate : public NSApplicationDelegate {
public:
    void applicationDidFinishLaunching() override { calls.push_back("launched"); }
    void applicationOpenURLs(const std::vector<NSURL>& urls) override {
        calls.push_back("urls " + std::to_string(urls.size()));
    }
    // Logs "reopen visible" or "reopen none" so a test can see which answer the application
    // passed, then returns the flag set by the test.
    bool applicationShouldHandleReopen(bool hasVisibleWindows) override {
        calls.push_back(hasVisibleWindows ? "reopen visible" : "reopen none");
        return handleReopen;
    }
    bool applicationShouldTerminateAfterLastWindowClosed() override {
        calls.push_back("last window");
        return terminateAfterLastWindow;
    }
    // Always claims the action, so any selector without a registered handler counts as handled
    // once it reaches the delegate.
    bool performAction(const std::string& selector) override {
        calls.push_back("action " + selector);
        return true;
    }
    std::vector<std::string> calls;
    // Both answers start false: reopen does nothing further, and closing the last window does not
    // terminate, until a test sets them.
    bool handleReopen = false;
    bool terminateAfterLastWindow = false;
};

class ApplicationTest : public ::testing::Test {
protected:
    // The reset clears program-wide objects before the desktop is rebuilt; the delegate is
    // installed last, on the cleared application.
    void SetUp() override {
        resetProgramState();
        sim::Desktop& d = testing::freshDesktop();
        testing::addApp(d, kNotes, "com.example.notes");
        testing::addApp(d, kMail, "com.example.mail");
        testing::addWindow(d, kNotes, 0, CGRect(0, 0, 800, 600), "Notes");
        testing::addWindow(d, kMail, 0, CGRect(0, 0, 800, 600), "Mail");
        // Notes starts frontmost, so our application is not active at the start of any test.
        d.setFrontmost(kNotes);
        delegate = std::make_shared<Delegate>();
        app().setDelegate(delegate);
    }
    void TearDown() override { resetProgramState(); }

    NSApplication& app() { return NSApplication::shared(); }
    sim::Desktop& desktop() { return sim::Desktop::current(); }
    std::shared_ptr<Delegate> delegate;
};

// A second finishLaunching must not tell the delegate again.
TEST_F(ApplicationTest, LaunchingTellsTheDelegateOnce) {
    app().finishLaunching();
    app().finishLaunching();
    EXPECT_TRUE(app().isLaunched());
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"launched"});
}

// Hiding gives the front back to the application active before ours, takes
// our titled windows away and leaves panels that do not activate us.
TEST_F(ApplicationTest, HidingGivesTheFrontBackToTheApplicationActiveBefore) {
    NSWindow settings(CGRect(100, 100, 300, 200), NSWindowStyleMaskTitled, NSBackingStoreBuffered, false);
    NSPanel overlay(CGRect(0, 0, 50, 50), NSWindowStyleMaskNonactivatingPanel, NSBackingStoreBuffered, false);
    overlay.orderFront();
    // Activating Mail first, and then ourselves, makes Mail the application that was active just
    // before us; Notes was frontmost before Mail.
    sim::activateApplication(kMail);
    app().activateIgnoringOtherApps(true);
    settings.makeKeyAndOrderFront();
    EXPECT_TRUE(app().isActive());

    app().hide();

    EXPECT_EQ(desktop().frontmost, kMail) << "Mail was active last before us, not Notes";
    EXPECT_TRUE(app().isHidden());
    EXPECT_FALSE(settings.isVisible());
    EXPECT_FALSE(settings.isKeyWindow());
    // The non-activating panel stays visible through the hide.
    EXPECT_TRUE(overlay.isVisible());

    // Activating again unhides the application, shows the titled window again and brings our own
    // pid to the front.
    app().activateIgnoringOtherApps(true);
    EXPECT_FALSE(app().isHidden());
    EXPECT_TRUE(settings.isVisible());
    EXPECT_EQ(desktop().frontmost, desktop().selfPid());
}

// Our application was never active here, so hiding hands the front to nobody and records no
// activation.
TEST_F(ApplicationTest, HidingWhileAnotherApplicationIsActiveLeavesItFrontmost) {
    app().hide();
    EXPECT_EQ(desktop().frontmost, kNotes);
    EXPECT_TRUE(desktop().activations.empty());
}

TEST_F(ApplicationTest, ClosingTheLastTitledWindowAsksTheDelegate) {
    NSWindow first(CGRect(0, 0, 100, 100), NSWindowStyleMaskTitled, NSBackingStoreBuffered, false);
    NSWindow second(CGRect(0, 0, 100, 100), NSWindowStyleMaskTitled, NSBackingStoreBuffered, false);
    NSPanel panel(CGRect(0, 0, 50, 50), NSWindowStyleMaskNonactivatingPanel, NSBackingStoreBuffered, false);
    first.orderFront();
    second.orderFront();
    panel.orderFront();

    // Closing one of two titled windows leaves a titled window up, so the delegate is not asked.
    first.close();
    EXPECT_TRUE(delegate->calls.empty()) << "another titled window is still up";
    second.close();
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"last window"});
    EXPECT_FALSE(app().isTerminated());
    panel.close();
    EXPECT_EQ(delegate->calls.size(), 1u) << "a panel without a title bar is no last window";

    // With the flag set, reopening and closing a titled window makes the delegate's true answer
    // terminate the application, stamped with the run loop's current time.
    delegate->terminateAfterLastWindow = true;
    first.orderFront();
    first.close();
    EXPECT_TRUE(app().isTerminated());
    EXPECT_EQ(app().terminatedAt(), RunLoop::main().now());
}

TEST_F(ApplicationTest, ReopenAsksTheDelegateWithWhetherAWindowIsVisible) {
    // No window is up yet and handleReopen is false, so reopen returns false after logging "reopen
    // none".
    EXPECT_FALSE(app().reopen());
    EXPECT_EQ(desktop().frontmost, kNotes) << "the delegate said no: nothing more happens";

    NSWindow window(CGRect(0, 0, 100, 100), NSWindowStyleMaskTitled, NSBackingStoreBuffered, false);
    window.orderFront();
    delegate->handleReopen = true;
    EXPECT_TRUE(app().reopen());
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"reopen none", "reopen visible"}));
    EXPECT_TRUE(app().isActive());
}

// A registered handler takes its selector, so the delegate never hears it; a selector with no
// handler falls through to performAction.
TEST_F(ApplicationTest, ActionsGoToTheRegisteredHandlerThenTheDelegate) {
    int shown = 0;
    app().setActionHandler("showSettingsWindow:", [&] { ++shown; });
    EXPECT_TRUE(app().sendAction("showSettingsWindow:"));
    EXPECT_TRUE(app().sendAction("orderFrontStandardAboutPanel:"));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"action orderFrontStandardAboutPanel:"});
    // Both URLs arrive in one delegate call, logged as "urls 2".
    app().openURLs({*NSURL::URLWithString("pagrove://toggle"), *NSURL::URLWithString("pagrove://stop")});
    EXPECT_EQ(delegate->calls.back(), "urls 2");
}

// What the workspace's activation notification carries, with the faults a
// desktop can put into it.
TEST_F(ApplicationTest, ActivationsPostTheRunningApplicationUnlessTheDesktopSpoilsIt) {
    std::vector<Notification> heard;
    NSWorkspace::sharedWorkspace().notificationCenter().addObserver(
        NSWorkspaceDidActivateApplicationNotification, [&](const Notification& n) { heard.push_back(n); });
    // Mail loses its bundle identifier, so the notification must still carry the running
    // application with an empty identifier.
    desktop().app(kMail)->bundleIdentifier.reset();

    ASSERT_TRUE(sim::activateApplication(kMail));
    // Activating an application that is already frontmost still returns true but posts no second
    // notification.
    EXPECT_TRUE(sim::activateApplication(kMail));  // already active: no second notification
    ASSERT_EQ(heard.size(), 1u);
    ASSERT_TRUE(heard[0].userInfo);
    const auto* running = std::any_cast<NSRunningApplication>(&heard[0].userInfo->at(NSWorkspaceApplicationKey));
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->processIdentifier(), kMail);
    EXPECT_FALSE(running->bundleIdentifier());

    // Each fault mode is followed by an activation of the other application, so that every call is
    // a real change and posts once.
    desktop().activationInfoFault = sim::ActivationInfoFault::noUserInfo;
    sim::activateApplication(kNotes);
    desktop().activationInfoFault = sim::ActivationInfoFault::noApplication;
    sim::activateApplication(kMail);
    desktop().activationInfoFault = sim::ActivationInfoFault::notAnApplication;
    sim::activateApplication(kNotes);
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_FALSE(heard[1].userInfo);
    EXPECT_FALSE(heard[2].userInfo->contains(NSWorkspaceApplicationKey));
    EXPECT_EQ(std::any_cast<NSRunningApplication>(&heard[3].userInfo->at(NSWorkspaceApplicationKey)), nullptr);

    // An unknown pid returns false and posts nothing, so the count only reaches five with our own
    // activation.
    EXPECT_FALSE(sim::activateApplication(4711)) << "no such application";
    app().activateIgnoringOtherApps(true);
    ASSERT_EQ(heard.size(), 5u) << "our own activation is announced too";
}

TEST_F(ApplicationTest, ActivationRaisesTheWindowsTakesKeyAndMovesFocusUnlessPinned) {
    NSWindow settings(CGRect(100, 100, 300, 200), NSWindowStyleMaskTitled, NSBackingStoreBuffered, false);
    app().activateIgnoringOtherApps(true);
    settings.makeKeyAndOrderFront();
    ASSERT_TRUE(settings.isKeyWindow());

    // Mail's activation takes key away from our window and puts Mail's window first in the
    // desktop's window list.
    sim::activateApplication(kMail);
    EXPECT_FALSE(settings.isKeyWindow());
    EXPECT_EQ(desktop().windows.front().owner, kMail);
    // Reads the system-wide element's AXFocusedApplication and returns its pid, or -1 when no
    // value comes back.
    auto focusedPid = [] {
        std::optional<AXValue> value;
        EXPECT_EQ(AXUIElementCopyAttributeValue(AXUIElementCreateSystemWide(), "AXFocusedApplication", value),
                  kAXErrorSuccess);
        pid_t pid = -1;
        if (value) AXUIElementGetPid(*value->element(), pid);
        return pid;
    };
    EXPECT_EQ(focusedPid(), kMail);

    // With focus pinned, activation still changes the frontmost application, but accessibility
    // focus stays on Mail.
    desktop().focusPinned = true;
    sim::activateApplication(kNotes);
    EXPECT_EQ(desktop().frontmost, kNotes);
    EXPECT_EQ(focusedPid(), kMail);
}

// A delegate that holds a distributed-notification observer for as long as it lives and removes
// the observer in its destructor.
class Watcher : public NSApplicationDelegate {
public:
    Watcher() {
        observer = DistributedNotificationCenter::defaultCenter().addObserver("com.apple.accessibility.api",
                                                                              [](const Notification&) {});
    }
    ~Watcher() override { DistributedNotificationCenter::defaultCenter().removeObserver(observer); }
    NotificationObserver observer;
};

// Sets up one of each program-wide object: a reset step, a delegate, launch state, an event
// monitor, shortcuts, workspace observers and a timer. A single resetProgramState must put all of
// them back.
TEST_F(ApplicationTest, OneResetPutsEveryProgramWideObjectBack) {
    int steps = 0;
    // The step captures the local steps by reference, so it is replaced with nullptr before the
    // test returns.
    registerProgramStateReset("test layer", [&] { ++steps; });
    auto watcher = std::make_shared<Watcher>();
    // After the move, the application holds the only strong reference, so expiry shows that the
    // reset dropped the delegate.
    std::weak_ptr<Watcher> gone = watcher;
    app().setDelegate(std::move(watcher));
    app().finishLaunching();
    NSEvent::addLocalMonitorForEventsMatchingMask(NSEventMaskKeyDown, [](const std::shared_ptr<NSEvent>& e) { return e; });
    GlobalShortcuts::shared().setEnabled(false);
    GlobalShortcuts::shared().addKeyDownHandler(ShortcutName("toggleWith"), [] {});
    NSWorkspace::sharedWorkspace().notificationCenter().addObserver(std::nullopt, [](const Notification&) {});
    // Stands for a listener in another process, whose registration must survive our reset.
    sim::DistributedListener otherProcess({"x"});
    // The timer would fail the test if it fired; advancing two seconds after the reset shows it
    // was cancelled.
    RunLoop::main().asyncAfter(1, [] { FAIL() << "a timer outlived the reset"; });

    resetProgramState();
    registerProgramStateReset("test layer", nullptr);

    EXPECT_EQ(steps, 1);
    EXPECT_TRUE(gone.expired()) << "the delegate went, and with it its observers";
    EXPECT_EQ(DistributedNotificationCenter::defaultCenter().ownObserverCount(), 0u);
    EXPECT_FALSE(app().delegate());
    EXPECT_FALSE(app().isLaunched());
    EXPECT_EQ(NSEvent::localMonitorCount(), 0u);
    EXPECT_TRUE(GlobalShortcuts::shared().isEnabled());
    EXPECT_EQ(GlobalShortcuts::shared().handlerCount(), 0u);
    EXPECT_EQ(NSWorkspace::sharedWorkspace().notificationCenter().observerCount(), 0u);
    EXPECT_EQ(RunLoop::main().now(), 0);
    RunLoop::main().advance(2);
    DistributedNotificationCenter::defaultCenter().postNotificationName("x");
    EXPECT_EQ(otherProcess.count("x"), 1u) << "other processes keep listening";
}

}  // namespace
}  // namespace platform
