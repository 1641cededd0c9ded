#include "platform/appkit/application.h"

#include "platform/appkit/menu.h"
#include "platform/appkit/window.h"
#include "platform/sim/activation.h"
#include "platform/sim/desktop.h"
#include "platform/sim/journal.h"
#include "platform/sim/menus.h"

namespace platform {
namespace {

// Whether any titled window of ours is on screen (panels like the overlay
// do not count: they are not what the user sees as the application's
// windows).
bool hasVisibleTitledWindow(const NSWindow* except = nullptr) {
    for (const NSWindow* w : WindowServer::shared().windows()) {
        if (w == except) continue;
        if ((w->styleMask() & NSWindowStyleMaskTitled) && w->isVisible()) return true;
    }
    return false;
}

}  // namespace

NSApplication& NSApplication::shared() {
    static NSApplication* const app = new NSApplication;  // never destroyed, see WindowServer::shared()
    return *app;
}

void NSApplication::finishLaunching() {
    if (launched_) return;
    launched_ = true;
    sim::recordApplication(sim::ApplicationChange::launched, sim::Desktop::current().selfPid());
    // Hold the delegate for the call: it may replace itself.
    if (auto delegate = delegate_) delegate->applicationDidFinishLaunching();
}

void NSApplication::activateIgnoringOtherApps(bool) {
    auto& desktop = sim::Desktop::current();
    // Coming forward ends an open menu, even when we are active already:
    // what we bring forward takes the user's attention.
    sim::Menus::current().closeMenu();
    WindowServer::shared().setApplicationHidden(false);
    sim::activateApplication(desktop.selfPid());
}

void NSApplication::hide() {
    WindowServer::shared().setApplicationHidden(true);
    auto& desktop = sim::Desktop::current();
    const pid_t self = desktop.selfPid();
    // A hidden application is not frontmost: the one active before it comes
    // forward.
    if (desktop.frontmost && *desktop.frontmost == self) {
        if (auto previous = sim::previousActiveApplication(self)) {
            sim::activateApplication(*previous);
        } else {
            desktop.frontmost.reset();
        }
    }
}

void NSApplication::unhide() { WindowServer::shared().setApplicationHidden(false); }

bool NSApplication::isHidden() const { return WindowServer::shared().isApplicationHidden(); }

bool NSApplication::isActive() const {
    auto& desktop = sim::Desktop::current();
    return desktop.frontmost && *desktop.frontmost == desktop.selfPid();
}

bool NSApplication::reopen() {
    // The user clicked elsewhere (our icon) to get here: an open menu goes.
    sim::Menus::current().closeMenu();
    const bool visible = hasVisibleTitledWindow();
    bool answer = true;
    if (auto delegate = delegate_) answer = delegate->applicationShouldHandleReopen(visible);
    if (answer) activateIgnoringOtherApps(true);
    return answer;
}

void NSApplication::openURLs(const std::vector<NSURL>& urls) {
    if (auto delegate = delegate_) delegate->applicationOpenURLs(urls);
}

void NSApplication::windowDidClose(NSWindow& window) {
    if (!(window.styleMask() & NSWindowStyleMaskTitled)) return;
    if (hasVisibleTitledWindow(&window)) return;
    auto delegate = delegate_;
    if (delegate && delegate->applicationShouldTerminateAfterLastWindowClosed()) terminate();
}

bool NSApplication::sendAction(const std::string& selector) {
    sent_.push_back(selector);
    if (NSWindow* key = WindowServer::shared().keyWindow(); key && key->respondsToAction(selector))
        return key->performAction(selector);
    auto it = handlers_.find(selector);
    if (it != handlers_.end() && it->second) {
        // Copied: the handler may replace itself.
        const auto handler = it->second;
        handler();
        return true;
    }
    if (auto delegate = delegate_) return delegate->performAction(selector);
    return false;
}

bool NSApplication::hasHandlerForAction(const std::string& selector) const {
    if (const NSWindow* key = WindowServer::shared().keyWindow(); key && key->respondsToAction(selector)) return true;
    auto it = handlers_.find(selector);
    return it != handlers_.end() && it->second;
}

void NSApplication::setActionHandler(const std::string& selector, std::function<void()> handler) {
    handlers_[selector] = std::move(handler);
}

void NSApplication::terminate() {
    terminations_.push_back(RunLoop::main().now());
    // The process ends: the window system hands the desktop on (sim/activation.h).
    sim::selfTerminated();
}

int NSApplication::majorVersion() const { return sim::Desktop::current().platformVersion.first; }
int NSApplication::minorVersion() const { return sim::Desktop::current().platformVersion.second; }

void NSApplication::reset() {
    // Let the delegate go last, after nothing here can call it any more.
    auto delegate = std::move(delegate_);
    delegate_.reset();
    launched_ = false;
    handlers_.clear();
    sent_.clear();
    mainMenu_.reset();
    terminations_.clear();
    delegate.reset();
}

}  // namespace platform
