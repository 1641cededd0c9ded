#include "cli/steps.h"
#include "cli/clicks.h"
#include "cli/key_names.h"
#include "cli/quoted_text.h"
#include "cli/script.h"
#include "cli/setting_values.h"
#include "cli/settings_steps.h"
#include "cli/trace.h"

#include <functional>

#include "app/app_core.h"
#include "engine/the_canvas.h"
#include "platform/appkit/application.h"
#include "platform/appkit/window.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/url.h"
#include "platform/services/global_shortcuts.h"
#include "platform/sim/activation.h"
#include "platform/sim/desktop.h"
#include "platform/sim/events.h"
#include "platform/sim/keyboard.h"
#include "platform/sim/menus.h"
#include "platform/sim/render.h"
#include "platform/sim/timed_changes.h"
#include "platform/ui/hosting_view.h"

using namespace platform;

namespace {

// The step's first argument; empty when it has none.
const std::string& first(const SessionStep& step) {
    static const std::string none;
    return step.arguments.empty() ? none : step.arguments[0];
}

// The items of the open menu as `choose` takes them: a submenu's items by
// their paths, in place of the item that opens it (one without a title
// cannot be named, and is left out).
std::string menuItemPaths() {
    std::string out;
    std::function<void(const std::string&)> list = [&](const std::string& prefix) {
        const auto items = sim::Menus::current().items(prefix);
        if (!items) return;
        for (const auto& item : *items) {
            if (item.separator) continue;
            const std::string path = prefix.empty() ? item.title : prefix + ">" + item.title;
            if (item.hasSubmenu) {
                if (!item.title.empty()) list(path);
            }
            else out += (out.empty() ? "" : " | ") + path + (item.enabled ? "" : " (disabled)");
        }
    };
    list("");
    return out;
}

// Where the user finds a close button among our windows, for a step that
// tried a window without one.
std::string closableHint() {
    if (const auto* view = settingsHostingView(); view && view->window())
        return "; the settings window, which has one, is window " + std::to_string(view->window()->windowNumber());
    return "; of Pagrove's windows only the settings window has one (the step \"settings\" opens it and gives its "
           "number)";
}

std::string secondsText(Nanoseconds ns) { return exactNumber(static_cast<double>(ns) / 1e9) + "s"; }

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

// The user grants or revokes the accessibility permission. The delegate
// re-checks 0.1 s after the notification: let that pass.
StepOutcome setTrusted(bool trusted) {
    sim::setAccessibilityTrusted(trusted);
    RunLoop::main().advance(0.2);
    return {};
}

}  // namespace

StepOutcome runShortcut(const SessionStep&, const std::filesystem::path&) {
    // The shortcut the user has recorded, pressed as keys.
    if (auto shortcut = GlobalShortcuts::shared().shortcut(toggleWith)) {
        auto& keyboard = sim::Keyboard::current();
        keyboard.press(shortcut->keyCode, shortcut->eventFlags());
        keyboard.release(shortcut->keyCode, shortcut->eventFlags());
        return {};
    }
    return {{}, "no shortcut is recorded, so there is nothing to press"};
}

StepOutcome runPress(const SessionStep& step, const std::filesystem::path&) {
    auto chord = *parseKey(first(step));
    sim::Keyboard::current().press(chord.keyCode, chord.modifiers);
    return {};
}

StepOutcome runRelease(const SessionStep& step, const std::filesystem::path&) {
    auto chord = *parseKey(first(step));
    sim::Keyboard::current().release(chord.keyCode, chord.modifiers);
    return {};
}

StepOutcome runTap(const SessionStep& step, const std::filesystem::path&) {
    auto chord = *parseKey(first(step));
    sim::Keyboard::current().tap(chord.keyCode, chord.modifiers);
    return {};
}

StepOutcome runHold(const SessionStep& step, const std::filesystem::path&) {
    auto chord = *parseKey(first(step));
    auto& keyboard = sim::Keyboard::current();
    keyboard.press(chord.keyCode, chord.modifiers);
    RunLoop::main().advance(*stepSeconds(step.arguments[1]));
    keyboard.release(chord.keyCode, chord.modifiers);
    return {};
}

StepOutcome runWait(const SessionStep& step, const std::filesystem::path&) {
    RunLoop::main().advance(*stepSeconds(first(step)));
    return {};
}

StepOutcome runClick(const SessionStep& step, const std::filesystem::path&) {
    const auto number = static_cast<std::uint32_t>(std::stoul(first(step)));
    const std::string label = windowLabel(number);
    using Kind = sim::ClickOutcome::Kind;
    const sim::ClickOutcome click = sim::clickWindow(number);
    switch (click.kind) {
        case Kind::clicked:
        case Kind::passedThrough:
        case Kind::offScreen:
        case Kind::covered:
            return describeClick(label, click);
        case Kind::noWindow:
            return {{}, "no window numbered " + first(step) + " on the desktop"};
        case Kind::notRunning: {
            auto& d = sim::Desktop::current();
            const sim::Window* window = d.windowNumbered(number);
            const sim::App* owner = window ? d.app(window->owner) : nullptr;
            return {{}, label + " cannot be clicked: its application " +
                            (owner ? notRunningNow(*owner) : std::string("is not running"))};
        }
        case Kind::notOnScreen:
            break;
    }
    return {{}, label + " is not on screen, so it cannot be clicked"};
}

StepOutcome runSet(const SessionStep& step, const std::filesystem::path&) {
    return {{setSetting(first(step), step.arguments[1])}, {}};
}

StepOutcome runScreenshot(const SessionStep& step, const std::filesystem::path& outputDirectory) {
    std::error_code ec;
    std::filesystem::create_directories(outputDirectory, ec);
    const auto path = outputDirectory / (first(step) + ".png");
    std::string why;
    if (ec) return {{}, "could not write " + path.string() + ": " + ec.message()};
    if (!sim::renderDesktopPNG(path, &why)) return {{}, "could not write " + path.string() + ": " + why};
    return {{"wrote " + path.string()}, {}};
}

StepOutcome runUrl(const SessionStep& step, const std::filesystem::path&) {
    std::vector<NSURL> urls;
    std::string handed;
    for (const auto& text : step.arguments) {
        urls.push_back(*NSURL::URLWithString(text));
        handed += (handed.empty() ? "" : ", ") + inQuotes(urls.back().absoluteString());
    }
    // Whether the overlay shows, before and after: a URL Pagrove acts on
    // engages or disengages it, which the trace notes; one it passes over
    // would otherwise leave no line at all, so that is said here.
    const auto engaged = [] {
        const auto& canvas = AppCore::shared().theCanvas;
        return canvas && canvas->isVisible();
    };
    const bool before = engaged();
    NSApplication::shared().openURLs(urls);
    if (engaged() != before) return {};
    return {{"Pagrove was handed " + handed + " and changed nothing: " +
             (before ? "it is still engaged" : "it is not engaged, as before")},
            {}};
}

StepOutcome runActivate(const SessionStep& step, const std::filesystem::path&) {
    // Looked up again: what runs has changed since the script was read.
    const auto pid = findApplication(first(step));
    const sim::App* app = pid ? sim::Desktop::current().app(*pid) : nullptr;
    if (!app) return {{}, "no application " + inQuotes(first(step)) + " on the desktop"};
    if (!sim::Desktop::current().isRunning(*app)) {
        std::string name = app->name && !app->name->empty() ? *app->name + " (pid " + std::to_string(app->pid) + ")"
                                                             : "pid " + std::to_string(app->pid);
        return {{}, name + " " + notRunningNow(*app) + ", so it cannot be activated"};
    }
    // The user clicks the application (its icon or a window): a click
    // closes an open menu, even when the application is in front.
    sim::Menus::current().closeMenu();
    sim::activateApplication(app->pid);
    return {};
}

StepOutcome runGrant(const SessionStep&, const std::filesystem::path&) { return setTrusted(true); }

StepOutcome runRevoke(const SessionStep&, const std::filesystem::path&) { return setTrusted(false); }

StepOutcome runMenu(const SessionStep&, const std::filesystem::path&) {
    std::string error;
    if (!sim::Menus::current().openStatusItemMenu(0, &error)) return {{}, error};
    return {{"items: " + menuItemPaths()}, {}};
}

StepOutcome runChoose(const SessionStep& step, const std::filesystem::path&) {
    std::string path;
    for (const auto& w : step.arguments) path += (path.empty() ? "" : " ") + w;
    std::string error;
    if (!sim::Menus::current().chooseItem(path, &error)) return {{}, error};
    return {};
}

StepOutcome runReopen(const SessionStep&, const std::filesystem::path&) {
    NSApplication::shared().reopen();
    return {};
}

StepOutcome runClose(const SessionStep& step, const std::filesystem::path&) {
    const auto number = static_cast<std::uint32_t>(std::stoul(first(step)));
    NSWindow* window = WindowServer::shared().windowWithNumber(number);
    if (!window) return {{}, "Pagrove has no window numbered " + first(step)};
    // The user clicks where the close button is: a click elsewhere closes
    // an open menu first, and only a window on screen can be clicked.
    const bool shown = window->isVisible();
    if (shown) sim::Menus::current().closeMenu();
    // The overlay, the dimming panel and the permission panel have no
    // close button, shown or not; a window closed already, or hidden, shows
    // none to click.
    if (!window->respondsToAction("performClose:"))
        return {{}, windowLabel(number) + " has no close button, so the user cannot close it" + closableHint()};
    if (!shown) return {{}, windowLabel(number) + " is not on screen, so its close button cannot be clicked"};
    window->performClose();
    return {};
}

StepOutcome runQuit(const SessionStep&, const std::filesystem::path&) {
    NSApplication::shared().terminate();
    return {};
}
