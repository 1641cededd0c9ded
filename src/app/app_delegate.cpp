/*
 * Runs the application's launch and the accessibility permission's life cycle. At launch, setUp
 * subscribes to the permission notification and to application activations, then either shows the
 * permission panel (untrusted) or starts the core. Each permission notification schedules a
 * recheck 0.1 s later. The recheck either hides the panel, starts the core and opens the settings,
 * or stops keyboard handling and shows the panel again. Activations go to openUpAXTree and opened
 * URLs go to handleOpenURLs. The panel is made lazily and kept, and the destructor removes both
 * observers.
 */
#include "app/app_delegate.h"

#include "app/app_core.h"
#include "app/settings_window.h"
#include "app/splash_screen_view.h"
#include "app/url_handlers.h"
#include "platform/appkit/graphics.h"
#include "platform/appkit/workspace.h"
#include "platform/ax/ax.h"
#include "platform/foundation/run_loop.h"
#include "platform/services/global_shortcuts.h"
#include "platform/ui/hosting_view.h"

using namespace platform;

namespace {

// The distributed notification name observed in setUp; each post leads to a delayed trust recheck.
constexpr const char* kAccessibilityNotification = "com.apple.accessibility.api";

}  // namespace

AppDelegate::~AppDelegate() {
    // Each handle is checked before removal, so a delegate destroyed before setUp removes nothing.
    if (accessibilityObserver_) DistributedNotificationCenter::defaultCenter().removeObserver(accessibilityObserver_);
    if (activationObserver_) NSWorkspace::sharedWorkspace().notificationCenter().removeObserver(activationObserver_);
}

NSPanel& AppDelegate::splashScreenWindow() {
    if (!splashScreenWindow_) {
        // A non-activating, full-size-content panel with a hidden, transparent title bar and a
        // clear background, so only the splash view's rounded card shows.
        splashScreenWindow_ = std::make_unique<NSPanel>(
            CGRect(), NSWindowStyleMaskTitled | NSWindowStyleMaskNonactivatingPanel | NSWindowStyleMaskFullSizeContentView,
            NSBackingStoreBuffered, true);
        auto& panel = *splashScreenWindow_;
        panel.setTitleVisibility(NSWindowTitleHidden);
        panel.setTitlebarAppearsTransparent(true);
        panel.setBackgroundColor(NSColor::clearColor());
        panel.setMovableByWindowBackground(true);
        panel.setRestorable(false);
        panel.center();
    }
    return *splashScreenWindow_;
}

void AppDelegate::showSplashScreen() {
    auto& panel = splashScreenWindow();
    panel.setContentView(
        std::make_shared<ui::NSHostingView>([] { return ui::View(SplashScreenView()).ignoresSafeArea(); }));
    panel.orderFrontRegardless();
    NSApplication::shared().activateIgnoringOtherApps(true);
}

void AppDelegate::applicationDidFinishLaunching() { setUp(); }

void AppDelegate::setUp() {
    // The observers go with the delegate (see the destructor).
    accessibilityObserver_ = DistributedNotificationCenter::defaultCenter().addObserver(
        kAccessibilityNotification, [this](const Notification&) { accessibilityPrivilegesDidChange(); });
    // openUpAXTree itself returns early until the core has an AX engine, so activations before the
    // core starts are dropped.
    activationObserver_ = NSWorkspace::sharedWorkspace().notificationCenter().addObserver(
        NSWorkspaceDidActivateApplicationNotification,
        [this](const Notification& notification) { anAppHasBeenActivated(notification); });

    // Both observers are registered before this check, so a later grant is still noticed when
    // setUp returns here without starting the core.
    if (!AXIsProcessTrusted()) {
        showSplashScreen();
        return;
    }
    AppCore::shared().start();
}

void AppDelegate::accessibilityPrivilegesDidChange() { handleAccessibilityChange(); }

void AppDelegate::handleAccessibilityChange() {
    // The scheduled work holds the delegate.
    RunLoop::main().asyncAfter(0.1, [self = shared_from_this()] { self->recheckAccessibilityTrust(); });
}

void AppDelegate::recheckAccessibilityTrust() {
    if (AXIsProcessTrusted()) {
        // With the global shortcut enabled and a key monitor present, this returns before hiding
        // the panel, restarting the core or opening the settings, so repeated notifications while
        // trusted do nothing more.
        if (GlobalShortcuts::shared().isEnabled() && keyMonitor) return;
        // Through splashScreenWindow(), this creates the panel if it was never made, for example
        // when trusted at launch.
        splashScreenWindow().orderOut();
        AppCore::shared().start();
        openSettingsWindow();
    } else {
        // Only keyboard handling stops; the core is left running.
        stopKeyboardHandling();
        showSplashScreen();
    }
}

void AppDelegate::anAppHasBeenActivated(const Notification& notification) { openUpAXTree(notification); }

void AppDelegate::applicationOpenURLs(const std::vector<NSURL>& urls) { handleOpenURLs(urls); }

bool AppDelegate::applicationShouldHandleReopen(bool) {
    // Settings open on reopen only once the core has a status bar controller. Returning false
    // leaves the platform's default reopen handling out.
    if (AppCore::shared().statusBarController) openSettingsWindow();
    return false;
}

bool AppDelegate::applicationShouldTerminateAfterLastWindowClosed() {
    // Closing the last window hides the application, and returning false keeps it running.
    NSApplication::shared().hide();
    return false;
}

void stopKeyboardHandling() {
    GlobalShortcuts::shared().setEnabled(false);
    if (keyMonitor) {
        // The optional is reset after removal, so a second call leaves the monitor alone, and the
        // check in recheckAccessibilityTrust sees no monitor.
        NSEvent::removeMonitor(*keyMonitor);
        keyMonitor.reset();
    }
}
