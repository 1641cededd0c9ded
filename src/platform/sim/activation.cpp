#include "platform/sim/activation.h"

#include <string>
#include <variant>
#include <vector>

#include "platform/appkit/window.h"
#include "platform/appkit/workspace.h"
#include "platform/sim/desktop.h"
#include "platform/sim/journal.h"
#include "platform/sim/menus.h"

namespace platform::sim {
namespace {

// Brings the on-screen windows of `pid` to the front of their levels,
// keeping their order among themselves.
void raiseWindows(Desktop& d, pid_t pid) {
    std::vector<std::uint32_t> numbers;
    for (const Window& w : d.windows)
        if (w.owner == pid && w.onScreen) numbers.push_back(w.number);
    // Back to front, so that the frontmost of them ends up in front.
    for (auto it = numbers.rbegin(); it != numbers.rend(); ++it) {
        std::size_t from = 0;
        while (from < d.windows.size() && d.windows[from].number != *it) ++from;
        if (from == d.windows.size()) continue;
        const int layer = d.windows[from].layer;
        std::size_t to = 0;
        while (to < d.windows.size() && !(d.isShown(d.windows[to]) && d.windows[to].layer <= layer)) ++to;
        if (to > from) to = from;
        d.moveWindow(from, to);
        if (to != from) recordWindow(WindowChange::ordered, *it);
    }
}

void moveFocus(Desktop& d, const App& app) {
    Element& systemWide = d.element(0);
    systemWide.set(attrs::focusedApplication, Answer{kAXErrorSuccess, AXValue(AXUIElementCreateApplication(app.pid))});
    const Element& appElement = d.element(app.element);
    if (auto answer = d.answerOf(appElement, attrs::focusedUIElement)) {
        systemWide.set(attrs::focusedUIElement, *answer);
    } else {
        systemWide.set(attrs::focusedUIElement, Answer{kAXErrorNoValue, std::nullopt});
    }
}

void clearFocus(Desktop& d) {
    Element& systemWide = d.element(0);
    systemWide.set(attrs::focusedApplication, Answer{kAXErrorNoValue, std::nullopt});
    systemWide.set(attrs::focusedUIElement, Answer{kAXErrorNoValue, std::nullopt});
}

// The application the system-wide element names as focused, when it names one.
std::optional<pid_t> focusHolder(const Desktop& d) {
    const auto answer = d.answerOf(d.element(0), attrs::focusedApplication);
    if (!answer || answer->code != kAXErrorSuccess || !answer->value) return std::nullopt;
    const auto* handle = std::get_if<AXUIElement>(&answer->value->storage());
    if (!handle || handle->kind != AXUIElement::Kind::application) return std::nullopt;
    return handle->pid;
}

// The focus cannot stay with a process that has gone: it goes to the
// active application, or to nobody.
void focusLeaves(Desktop& d, pid_t pid) {
    if (focusHolder(d) != pid) return;
    if (const App* front = d.frontmostApp()) moveFocus(d, *front);
    else clearFocus(d);
}

// The application that becomes active when the active one quits: the
// latest of the activation history that still runs and is not hidden;
// failing that, the owner of the frontmost shown window of the normal level.
void handOver(Desktop& d, pid_t pid) {
    if (!d.frontmost || *d.frontmost != pid) return;
    std::optional<pid_t> next = previousActiveApplication(pid);
    if (!next) {
        for (const Window& w : d.windows) {
            if (w.layer != 0 || w.owner == pid || !d.isShown(w)) continue;
            const App* owner = d.app(w.owner);
            if (owner && !owner->hidden) {
                next = w.owner;
                break;
            }
        }
    }
    if (!next || !activateApplication(*next)) d.frontmost.reset();
}

void postActivation(const Desktop& d, const App& app) {
    std::optional<NotificationUserInfo> info;
    switch (d.activationInfoFault) {
        case ActivationInfoFault::none:
            info = NotificationUserInfo{
                {NSWorkspaceApplicationKey, NSRunningApplication(app.pid, app.bundleIdentifier, app.name)}};
            break;
        case ActivationInfoFault::noUserInfo:
            break;
        case ActivationInfoFault::noApplication:
            info = NotificationUserInfo{};
            break;
        case ActivationInfoFault::notAnApplication:
            info = NotificationUserInfo{{NSWorkspaceApplicationKey, std::string(app.name.value_or("?"))}};
            break;
    }
    NSWorkspace::sharedWorkspace().notificationCenter().postNotificationName(
        NSWorkspaceDidActivateApplicationNotification, {}, std::move(info));
}

}  // namespace

bool activateApplication(pid_t pid) {
    Desktop& d = Desktop::current();
    const App* app = d.app(pid);
    if (!app || !d.isRunning(*app)) return false;
    if (d.frontmost && *d.frontmost == pid) return true;
    const bool selfRuns = d.isRunning(d.selfApp());
    // Another application coming forward ends whatever menu was open.
    Menus::current().closeMenu();
    d.setFrontmost(pid);
    d.activations.push_back(Activation{RunLoop::main().now(), pid});
    recordApplication(ApplicationChange::activated, pid);
    if (app->isSelf) {
        WindowServer::shared().setApplicationHidden(false);
        // As when the user activates us: our frontmost window that can be
        // key becomes key.
        WindowServer::shared().applicationBecameActive();
    } else {
        if (d.app(pid)->hidden) {
            d.app(pid)->hidden = false;
            recordApplication(ApplicationChange::unhidden, pid);
        }
        raiseWindows(d, pid);
        if (selfRuns) WindowServer::shared().otherApplicationTookKey();
    }
    // Observers may change the desktop: look the application up again.
    if (!d.focusPinned) moveFocus(d, *d.app(pid));
    // Our process hears of activations only while it runs.
    if (selfRuns) postActivation(d, *d.app(pid));
    return true;
}

std::optional<pid_t> previousActiveApplication(pid_t except) {
    Desktop& d = Desktop::current();
    for (auto it = d.activationHistory.rbegin(); it != d.activationHistory.rend(); ++it) {
        if (*it == except) continue;
        const App* app = d.app(*it);
        if (app && d.isRunning(*app) && !app->hidden) return *it;
    }
    return std::nullopt;
}

void applicationLaunched(pid_t pid) {
    Desktop& d = Desktop::current();
    const App* app = d.app(pid);
    if (!app || app->isSelf || !d.isRunning(*app)) return;
    const bool toFront = app->frontmostAtLaunch;
    recordApplication(ApplicationChange::launched, pid);
    // Its windows come into the window list where the file stacked them.
    std::vector<std::uint32_t> shown;
    for (const Window& w : d.windows)
        if (w.owner == pid && w.onScreen) shown.push_back(w.number);
    for (const std::uint32_t number : shown) recordWindow(WindowChange::shown, number);
    if (toFront) activateApplication(pid);
}

void focusFromLaunch(pid_t pid) {
    Desktop& d = Desktop::current();
    const App* app = d.app(pid);
    if (!app || !d.isRunning(*app)) return;
    moveFocus(d, *app);
}

void focusUntilLaunch() {
    Desktop& d = Desktop::current();
    if (const App* front = d.frontmostApp()) moveFocus(d, *front);
    else clearFocus(d);
}

std::optional<pid_t> focusedApplication() { return focusHolder(Desktop::current()); }

void applicationQuit(pid_t pid) {
    Desktop& d = Desktop::current();
    const App* app = d.app(pid);
    if (!app || app->isSelf || d.isRunning(*app)) return;
    recordApplication(ApplicationChange::terminated, pid);
    handOver(d, pid);
    focusLeaves(d, pid);
}

void selfTerminated() {
    Desktop& d = Desktop::current();
    App& self = d.selfApp();
    const pid_t pid = self.pid;
    const Nanoseconds now = RunLoop::main().now();
    if (self.quitAt && *self.quitAt <= now) return;
    // From now on the process runs no more: its windows leave the window
    // list, and no event reaches it.
    self.quitAt = now;
    recordApplication(ApplicationChange::terminated, pid);
    handOver(d, pid);
    focusLeaves(d, pid);
}

}  // namespace platform::sim
