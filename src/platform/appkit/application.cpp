#include "platform/appkit/application.h"

#include "platform/appkit/menu.h"
#include "platform/appkit/window.h"
#include "platform/sim/desktop.h"

namespace platform {

NSApplication& NSApplication::shared() {
    static NSApplication* const app = new NSApplication;  // never destroyed, see WindowServer::shared()
    return *app;
}

void NSApplication::activateIgnoringOtherApps(bool) {
    auto& desktop = sim::Desktop::current();
    desktop.setFrontmost(desktop.selfPid());
    WindowServer::shared().setApplicationHidden(false);
}

void NSApplication::hide() {
    WindowServer::shared().setApplicationHidden(true);
    auto& desktop = sim::Desktop::current();
    // A hidden application is not frontmost: the next one in line comes forward.
    if (desktop.frontmost && *desktop.frontmost == desktop.selfPid()) {
        desktop.frontmost.reset();
        for (const sim::App* app : desktop.runningApps()) {
            if (!app->isSelf) {
                desktop.frontmost = app->pid;
                break;
            }
        }
    }
}

void NSApplication::unhide() { WindowServer::shared().setApplicationHidden(false); }

bool NSApplication::isHidden() const { return WindowServer::shared().isApplicationHidden(); }

bool NSApplication::isActive() const {
    auto& desktop = sim::Desktop::current();
    return desktop.frontmost && *desktop.frontmost == desktop.selfPid();
}

bool NSApplication::sendAction(const std::string& selector) {
    sent_.push_back(selector);
    auto it = handlers_.find(selector);
    if (it == handlers_.end() || !it->second) return false;
    it->second();
    return true;
}

bool NSApplication::hasHandlerForAction(const std::string& selector) const {
    auto it = handlers_.find(selector);
    return it != handlers_.end() && it->second;
}

void NSApplication::setActionHandler(const std::string& selector, std::function<void()> handler) {
    handlers_[selector] = std::move(handler);
}

int NSApplication::majorVersion() const { return sim::Desktop::current().platformVersion.first; }
int NSApplication::minorVersion() const { return sim::Desktop::current().platformVersion.second; }

void NSApplication::reset() {
    handlers_.clear();
    sent_.clear();
    mainMenu_.reset();
    terminations_ = 0;
}

}  // namespace platform
