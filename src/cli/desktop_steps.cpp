#include "cli/desktop_steps.h"

#include "cli/settings_steps.h"
#include "cli/trace.h"
#include "platform/appkit/window.h"
#include "platform/foundation/run_loop.h"
#include "platform/sim/activation.h"
#include "platform/sim/desktop.h"
#include "platform/sim/events.h"
#include "platform/sim/menus.h"
#include "platform/ui/hosting_view.h"

using namespace platform;

namespace {

std::string secondsText(Nanoseconds ns) { return exactNumber(static_cast<double>(ns) / 1e9) + "s"; }

std::string pointText(CGPoint p) { return "(" + exactNumber(p.x) + ", " + exactNumber(p.y) + ")"; }

std::string applicationText(const sim::App& app) {
    const std::string pid = "pid " + std::to_string(app.pid);
    if (app.isSelf) return "Pagrove (" + pid + ")";
    if (app.name && !app.name->empty()) return *app.name + " (" + pid + ")";
    return pid;
}

// When the application runs, for a step that found it not running.
std::string whenItRuns(const sim::App& app) {
    if (app.quitAt && *app.quitAt <= app.launchAt)
        return "it never runs: it launches at " + secondsText(app.launchAt) + " and quits at " +
               secondsText(*app.quitAt);
    if (!app.quitAt) return "it runs from " + secondsText(app.launchAt) + " on";
    if (app.launchAt == 0) return "it runs until " + secondsText(*app.quitAt);
    return "it runs from " + secondsText(app.launchAt) + " until " + secondsText(*app.quitAt);
}

std::string notRunningNow(const sim::App& app) {
    return "is not running at " + secondsText(RunLoop::main().now()) + " (" + whenItRuns(app) + ")";
}

// Where the user finds a close button among our windows, for a step that
// tried a window without one.
std::string closableHint() {
    if (const auto* view = settingsHostingView(); view && view->window())
        return "; the settings window, which has one, is window " + std::to_string(view->window()->windowNumber());
    return "; of Pagrove's windows only the settings window has one (the step \"settings\" opens it and gives its "
           "number)";
}

// The application `text` names: a process identifier, or a bundle
// identifier (the one running now among several, else the first listed).
const sim::App* namedApplication(const std::string& text) {
    const auto& d = sim::Desktop::current();
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos && text.size() < 10)
        return d.app(static_cast<pid_t>(std::stol(text)));
    const sim::App* listed = nullptr;
    for (const auto& app : d.apps) {
        if (!app.bundleIdentifier || *app.bundleIdentifier != text) continue;
        if (d.isRunning(app)) return &app;
        if (!listed) listed = &app;
    }
    return listed;
}

}  // namespace

DesktopStepOutcome clickStep(std::uint32_t number) {
    DesktopStepOutcome outcome;
    const std::string label = windowLabel(number);
    using Kind = sim::ClickOutcome::Kind;
    const sim::ClickOutcome click = sim::clickWindow(number);
    switch (click.kind) {
        case Kind::clicked:
            break;
        case Kind::passedThrough:
            outcome.notes.push_back(label + " lets clicks through: the click at its centre " + pointText(click.point) +
                                    " went to " +
                                    (click.receiver ? windowLabel(click.receiver) : std::string("nothing there")));
            break;
        case Kind::noWindow:
            outcome.error = "no window numbered " + std::to_string(number) + " on the desktop";
            break;
        case Kind::notRunning: {
            const auto& d = sim::Desktop::current();
            const sim::Window* window = sim::Desktop::current().windowNumbered(number);
            const sim::App* owner = window ? d.app(window->owner) : nullptr;
            outcome.error = label + " cannot be clicked: its application " +
                            (owner ? notRunningNow(*owner) : std::string("is not running"));
            break;
        }
        case Kind::notOnScreen:
            outcome.error = label + " is not on screen, so it cannot be clicked";
            break;
    }
    return outcome;
}

DesktopStepOutcome closeStep(std::uint32_t number) {
    DesktopStepOutcome outcome;
    NSWindow* window = WindowServer::shared().windowWithNumber(number);
    if (!window) {
        outcome.error = "Pagrove has no window numbered " + std::to_string(number);
        return outcome;
    }
    // The user clicks where the close button is: a click elsewhere closes
    // an open menu first, and only a window on screen can be clicked.
    const bool shown = window->isVisible();
    if (shown) sim::Menus::current().closeMenu();
    if (!window->respondsToAction("performClose:")) {
        // The overlay, the dimming panel, the permission panel, shown or not.
        outcome.error = windowLabel(number) + " has no close button, so the user cannot close it" + closableHint();
    } else if (!shown) {
        // Closed already, or hidden.
        outcome.error = windowLabel(number) + " is not on screen, so its close button cannot be clicked";
    } else {
        window->performClose();
    }
    return outcome;
}

DesktopStepOutcome activateStep(const std::string& application) {
    DesktopStepOutcome outcome;
    // Looked up again: what runs has changed since the script was read.
    const sim::App* app = namedApplication(application);
    if (!app) {
        outcome.error = "no application \"" + application + "\" on the desktop";
    } else if (!sim::Desktop::current().isRunning(*app)) {
        outcome.error = applicationText(*app) + " " + notRunningNow(*app) + ", so it cannot be activated";
    } else {
        // The user clicks the application (its icon or a window): a click
        // closes an open menu, even when the application is in front.
        sim::Menus::current().closeMenu();
        sim::activateApplication(app->pid);
    }
    return outcome;
}

std::optional<pid_t> applicationOnDesktop(const std::string& application) {
    if (const sim::App* app = namedApplication(application)) return app->pid;
    return std::nullopt;
}
