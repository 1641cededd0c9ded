#pragma once
// The application delegate: at launch it shows the permission panel or
// starts the core; afterwards it follows the accessibility permission,
// forwards URLs and activations, opens the settings on a reopen and keeps
// the application running when its last window closes.

#include <memory>
#include <vector>

#include "platform/appkit/application.h"
#include "platform/appkit/window.h"
#include "platform/foundation/notifications.h"

class AppDelegate : public platform::NSApplicationDelegate, public std::enable_shared_from_this<AppDelegate> {
public:
    AppDelegate() = default;
    // Removes the observers it added.
    ~AppDelegate() override;

    // The permission panel's window, made on first read and kept.
    platform::NSPanel& splashScreenWindow();
    // Whether it has been made yet.
    bool hasSplashScreenWindow() const { return splashScreenWindow_ != nullptr; }

    void setUp();
    void accessibilityPrivilegesDidChange();
    // Re-checks the permission 0.1 s from now; every notification gets its own.
    void handleAccessibilityChange();
    void recheckAccessibilityTrust();
    void anAppHasBeenActivated(const platform::Notification& notification);

    void applicationDidFinishLaunching() override;
    void applicationOpenURLs(const std::vector<platform::NSURL>& urls) override;
    bool applicationShouldHandleReopen(bool hasVisibleWindows) override;
    bool applicationShouldTerminateAfterLastWindowClosed() override;

private:
    // A fresh panel content each time, in front, the application active.
    void showSplashScreen();

    std::unique_ptr<platform::NSPanel> splashScreenWindow_;
    platform::NotificationObserver accessibilityObserver_;
    platform::NotificationObserver activationObserver_;
};

// Switches the global shortcut and the local key monitor off; the core, its
// shortcut handler and an engaged overlay stay.
void stopKeyboardHandling();
