#include "cli/session.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>

#include "app/app_core.h"
#include "app/pagrove_app.h"
#include "engine/pagrove_engine.h"
#include "engine/the_canvas.h"
#include "platform/appkit/application.h"
#include "platform/appkit/window.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/url.h"
#include "platform/services/key_mapper.h"
#include "platform/sim/activation.h"
#include "platform/sim/keyboard.h"
#include "platform/sim/menus.h"
#include "platform/sim/timed_changes.h"
#include "platform/foundation/user_defaults.h"
#include "platform/sim/desktop.h"
#include "platform/sim/events.h"
#include "platform/sim/render.h"

using namespace platform;

namespace {

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

std::optional<double> seconds(const std::string& text) {
    try {
        std::size_t used = 0;
        const double v = std::stod(text, &used);
        if (used != text.size() || !std::isfinite(v) || v < 0 || v > 3600) return std::nullopt;
        return v;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// "shift+g", "cmd+comma", "3", "fn+downArrow": modifiers, then a key name.
std::optional<sim::KeyChord> parseKey(const std::string& text) {
    static const char* digits[] = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
    std::string named = text;
    const auto plus = named.rfind('+');
    const std::size_t keyAt = plus == std::string::npos || plus + 1 == named.size() ? 0 : plus + 1;
    if (named.size() == keyAt + 1 && named[keyAt] >= '0' && named[keyAt] <= '9')
        named = named.substr(0, keyAt) + digits[named[keyAt] - '0'];
    return sim::parseKeyChord(named);
}

std::string keyName(CGKeyCode code) {
    if (auto key = KeyMapper::shared().keyForCode(code)) return std::string(layoutKeyName(*key));
    return "key " + std::to_string(code);
}

std::string modifierPrefix(CGEventFlags flags) {
    std::string out;
    if (flags & kCGEventFlagMaskSecondaryFn) out += "fn+";
    if (flags & kCGEventFlagMaskControl) out += "control+";
    if (flags & kCGEventFlagMaskAlternate) out += "option+";
    if (flags & kCGEventFlagMaskShift) out += "shift+";
    if (flags & kCGEventFlagMaskCommand) out += "command+";
    return out;
}

std::string appName(pid_t pid) {
    const auto& d = sim::Desktop::current();
    if (const auto* app = d.app(pid)) {
        if (app->isSelf) return "Pagrove";
        if (app->name && !app->name->empty()) return *app->name;
    }
    return "pid " + std::to_string(pid);
}

const char* outcomeText(sim::KeyDelivery::Outcome outcome) {
    using O = sim::KeyDelivery::Outcome;
    switch (outcome) {
        case O::menu: return "taken by the open menu";
        case O::shortcut: return "taken as the global shortcut";
        case O::monitor: return "handled and swallowed by the key monitor";
        case O::window: return "reached the key window";
        case O::cancelOperation: return "cancelled the key window";
        case O::defaultButton: return "pressed the default button";
        case O::otherApplication: return "typed into it";
        case O::nobody: return "nobody received it";
    }
    return "";
}

// Our application's window numbers and the desktop's applications, for
// checking a script's arguments before anything runs.
std::optional<pid_t> findApplication(const std::string& id) {
    auto& d = sim::Desktop::current();
    if (!id.empty() && id.find_first_not_of("0123456789") == std::string::npos && id.size() < 10) {
        const pid_t pid = static_cast<pid_t>(std::stol(id));
        if (d.app(pid)) return pid;
        return std::nullopt;
    }
    for (const auto* app : d.runningApps())
        if (app->bundleIdentifier && *app->bundleIdentifier == id) return app->pid;
    return std::nullopt;
}

std::string number(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

std::string point(CGPoint p) { return "(" + number(p.x) + ", " + number(p.y) + ")"; }

// What can be seen of the desktop and the engine between two steps.
struct Snapshot {
    bool engaged = false;
    bool manual = false;
    std::size_t targets = 0;
    std::optional<AccessibilityElement> primary;
    CGPoint pointer;
    std::size_t wheelEvents = 0, mouseMoves = 0, keyEvents = 0;
    std::size_t engageNotes = 0, disengageNotes = 0;
    double dimming = 0;
    std::vector<std::pair<std::uint32_t, CGPoint>> offsets;
    bool coreStarted = false, keyboardHandling = false, panelShown = false, menuOpen = false, terminated = false;
    std::size_t keyDeliveries = 0, menuEvents = 0, openedURLs = 0, activations = 0, writes = 0;
    std::optional<pid_t> frontmost;
    // Our titled windows on screen: their numbers are what `close` takes.
    std::vector<std::pair<std::uint32_t, std::string>> windows;
};

Snapshot snapshot() {
    Snapshot s;
    auto& core = AppCore::shared();
    const auto& d = sim::Desktop::current();
    s.coreStarted = core.pagroveEngine != nullptr;
    s.keyboardHandling = s.coreStarted && GlobalShortcuts::shared().isEnabled() && keyMonitor.has_value();
    if (auto delegate = std::dynamic_pointer_cast<AppDelegate>(NSApplication::shared().delegate()))
        s.panelShown = delegate->hasSplashScreenWindow() && delegate->splashScreenWindow().isVisible();
    s.menuOpen = sim::Menus::current().isMenuOpen();
    s.terminated = NSApplication::shared().isTerminated();
    s.keyDeliveries = d.keyDeliveries.size();
    s.menuEvents = sim::Menus::current().record().size();
    s.openedURLs = d.openedURLs.size();
    s.activations = d.activations.size();
    s.writes = d.writes.size();
    s.frontmost = d.frontmost;
    for (const NSWindow* w : WindowServer::shared().windows())
        if (w->isVisible() && !w->title().empty()) s.windows.push_back({w->windowNumber(), w->title()});
    if (s.coreStarted) {
        s.engaged = core.theCanvas && core.theCanvas->isVisible();
        s.manual = core.pagroveEngine->mode() == PagroveEngineMode::manual;
        s.targets = core.pagroveEngine->targets().count();
        if (core.pagroveEngine->primaryTarget()) s.primary = core.pagroveEngine->primaryTarget()->element;
        const auto& haze = core.pagroveEngine->hazeOverWindow();
        s.dimming = haze.isVisible() ? haze.targetAlphaValue() : 0;
    }
    s.pointer = d.pointer;
    s.wheelEvents = sim::countPostedEvents(d, kCGEventScrollWheel);
    s.mouseMoves = sim::countPostedEvents(d, kCGEventMouseMoved);
    s.keyEvents = sim::countPostedEvents(d, kCGEventKeyDown) + sim::countPostedEvents(d, kCGEventKeyUp);
    for (const auto& post : d.distributedPosts) {
        s.engageNotes += post.name == "PagroveDidEngage";
        s.disengageNotes += post.name == "PagroveDidDisengage";
    }
    for (const auto& e : d.elements)
        if (e.role == "AXScrollArea" && e.contentSize) s.offsets.push_back({e.id, e.contentOffset});
    return s;
}

// The changes between two snapshots, as short sentences.
std::vector<std::string> changes(const Snapshot& a, const Snapshot& b) {
    std::vector<std::string> out;
    const auto& d = sim::Desktop::current();
    for (std::size_t i = a.keyDeliveries; i < b.keyDeliveries && i < d.keyDeliveries.size(); ++i) {
        const auto& k = d.keyDeliveries[i];
        std::string what = std::string(k.posted ? "posted " : "") + modifierPrefix(k.flags) + keyName(k.keyCode) +
                           (k.keyDown ? (k.isRepeat ? " repeat" : " down") : " up");
        out.push_back(what + " -> " + (k.receiver >= 0 ? appName(k.receiver) : std::string("nobody")) + ": " +
                      outcomeText(k.outcome));
    }
    const auto& menus = sim::Menus::current().record();
    for (std::size_t i = a.menuEvents; i < b.menuEvents && i < menus.size(); ++i) {
        using K = sim::MenuEvent::Kind;
        const auto& m = menus[i];
        const char* kind = m.kind == K::opened ? "menu opened: " : m.kind == K::chosen ? "chose " :
                           m.kind == K::closed ? "menu closed: " : "dragged out: ";
        out.push_back(kind + m.what);
    }
    if (!a.coreStarted && b.coreStarted) out.push_back("core started");
    if (a.keyboardHandling && !b.keyboardHandling) out.push_back("keyboard handling stopped");
    if (a.coreStarted && !a.keyboardHandling && b.keyboardHandling) out.push_back("keyboard handling resumed");
    if (!a.panelShown && b.panelShown) out.push_back("permission panel shown");
    if (a.panelShown && !b.panelShown) out.push_back("permission panel closed");
    for (std::size_t i = a.openedURLs; i < b.openedURLs && i < d.openedURLs.size(); ++i)
        out.push_back("opened " + d.openedURLs[i].text);
    for (std::size_t i = a.activations; i < b.activations && i < d.activations.size(); ++i)
        out.push_back("activated " + appName(d.activations[i].pid));
    if (a.frontmost != b.frontmost && b.frontmost) out.push_back("frontmost: " + appName(*b.frontmost));
    for (std::size_t i = a.writes; i < b.writes && i < d.writes.size(); ++i) {
        const auto& w = d.writes[i];
        std::string value = "a value";
        if (const bool* v = w.value.boolean()) value = *v ? "true" : "false";
        out.push_back("wrote " + sim::attrName(w.attribute) + " = " + value + " in " + appName(w.pid));
    }
    for (const auto& w : b.windows)
        if (std::find(a.windows.begin(), a.windows.end(), w) == a.windows.end())
            out.push_back("window " + std::to_string(w.first) + " \"" + w.second + "\" shows");
    for (const auto& w : a.windows)
        if (std::find(b.windows.begin(), b.windows.end(), w) == b.windows.end())
            out.push_back("window " + std::to_string(w.first) + " \"" + w.second + "\" gone");
    if (!a.terminated && b.terminated) out.push_back("Pagrove quit");
    if (!a.engaged && b.engaged) out.push_back("engaged: " + std::to_string(b.targets) + " areas outlined");
    if (a.engaged && !b.engaged) out.push_back("disengaged");
    if (b.engageNotes > a.engageNotes) out.push_back("posted PagroveDidEngage");
    if (b.disengageNotes > a.disengageNotes) out.push_back("posted PagroveDidDisengage");
    if (!a.manual && b.manual) out.push_back("manual mode: the whole window is the one area");
    if (b.engaged && b.primary && (!a.primary || !(*a.primary == *b.primary)))
        out.push_back("primary area at " + point(b.primary->position()) + " size " + number(b.primary->size().width) +
                      " x " + number(b.primary->size().height));
    if (b.dimming != a.dimming) {
        out.push_back(b.dimming > 0 ? "dimming at " + number(b.dimming) : "dimming fades out");
    }
    if (b.mouseMoves > a.mouseMoves || !(a.pointer == b.pointer)) out.push_back("pointer at " + point(b.pointer));
    if (b.wheelEvents > a.wheelEvents)
        out.push_back(std::to_string(b.wheelEvents - a.wheelEvents) + " scroll events posted");
    for (std::size_t i = 0; i < b.offsets.size() && i < a.offsets.size(); ++i) {
        if (a.offsets[i].second == b.offsets[i].second) continue;
        const auto& e = sim::Desktop::current().element(b.offsets[i].first);
        std::string where;
        if (auto frame = sim::elementFrame(sim::Desktop::current(), e)) where = " at " + point(frame->origin);
        out.push_back("scroll area" + where + " scrolled to " + point(b.offsets[i].second));
    }
    if (b.keyEvents > a.keyEvents) out.push_back(std::to_string(b.keyEvents - a.keyEvents) + " key events replayed");
    return out;
}

void setSetting(const std::string& key, const std::string& value) {
    auto& defaults = UserDefaults::standard();
    if (value == "true" || value == "false") {
        defaults.set(key, value == "true");
        return;
    }
    if (auto n = seconds(value)) {
        defaults.set(key, *n);
        return;
    }
    defaults.set(key, DefaultsValue(value));
}

}  // namespace

std::vector<SessionStep> parseSessionScript(const std::string& text, const std::string& source) {
    std::vector<SessionStep> steps;
    std::istringstream in(text);
    int lineNumber = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream parts(line);
        for (std::string part; std::getline(parts, part, ';');) {
            auto w = words(part);
            if (w.empty()) continue;
            SessionStep step{lineNumber, w[0], {w.begin() + 1, w.end()}};
            auto fail = [&](const std::string& problem) {
                throw SessionScriptError(source + ": line " + std::to_string(lineNumber) + ": " + problem);
            };
            auto expect = [&](std::size_t n, const char* form) {
                if (step.arguments.size() != n) fail("\"" + step.verb + "\" takes " + form);
            };
            auto checkKey = [&](const std::string& key) {
                if (!parseKey(key)) fail("unknown key \"" + key + "\"");
            };
            auto checkNumber = [&](const std::string& n) {
                // Window numbers are 32 bits: a larger one must not wrap round
                // to a window that exists.
                if (n.find_first_not_of("0123456789") != std::string::npos || n.size() > 10 ||
                    std::stoull(n) > std::numeric_limits<std::uint32_t>::max())
                    fail("\"" + n + "\" is not a window number");
            };
            if (step.verb == "shortcut" || step.verb == "grant" || step.verb == "revoke" || step.verb == "menu" ||
                step.verb == "reopen" || step.verb == "quit") {
                expect(0, "nothing");
            } else if (step.verb == "press" || step.verb == "release" || step.verb == "tap") {
                expect(1, "a key, such as j, shift+g, cmd+comma or fn+downArrow");
                checkKey(step.arguments[0]);
            } else if (step.verb == "hold") {
                expect(2, "a key and a time in seconds");
                checkKey(step.arguments[0]);
                if (!seconds(step.arguments[1])) fail("\"" + step.arguments[1] + "\" is not a time in seconds (0 to 3600)");
            } else if (step.verb == "url") {
                expect(1, "a URL, such as pagrove://toggle");
                if (!NSURL::URLWithString(step.arguments[0])) fail("\"" + step.arguments[0] + "\" is not a URL");
            } else if (step.verb == "activate") {
                expect(1, "an application's bundle identifier or process identifier");
                if (!findApplication(step.arguments[0]))
                    fail("no running application \"" + step.arguments[0] + "\" on the desktop");
            } else if (step.verb == "choose") {
                if (step.arguments.empty()) fail("\"choose\" takes a menu item's title path, such as Quit Pagrove");
            } else if (step.verb == "close") {
                expect(1, "a window number");
                checkNumber(step.arguments[0]);
            } else if (step.verb == "wait") {
                expect(1, "a time in seconds");
                if (!seconds(step.arguments[0])) fail("\"" + step.arguments[0] + "\" is not a time in seconds (0 to 3600)");
            } else if (step.verb == "click") {
                expect(1, "a window number");
                checkNumber(step.arguments[0]);
            } else if (step.verb == "set") {
                expect(2, "a setting's key and a value");
            } else if (step.verb == "screenshot") {
                expect(1, "a name");
                const std::string& name = step.arguments[0];
                // A bare name: it never leaves the output folder.
                if (name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.") !=
                        std::string::npos || name.front() == '.')
                    fail("a screenshot name is letters, digits, '-', '_' and '.', not starting with '.'");
            } else {
                fail("unknown step \"" + step.verb + "\"");
            }
            steps.push_back(std::move(step));
        }
    }
    return steps;
}

const std::string& demoSessionScript() {
    static const std::string script = R"(# Engage on the frontmost window, move between areas, scroll, leave;
# then the status menu, a URL and an application whose tree is opened up.
shortcut
tap tab
hold j 0.5
hold shift+g 0.2
screenshot engaged
tap 5
tap escape
menu
choose Not working on ...>Report by email
url pagrove://toggle
tap escape
activate com.brave.Browser
wait 1
)";
    return script;
}

void runSession(const std::vector<SessionStep>& steps, const SessionOptions& options, std::ostream& out) {
    auto print = [&](const std::string& text, int line, double startedAt, const std::vector<std::string>& notes) {
        if (options.json) {
            nlohmann::json json = {{"time", startedAt}, {"step", text}, {"line", line}, {"events", notes}};
            // A script or a folder name may hold bytes that are not UTF-8:
            // each such byte becomes U+FFFD rather than stopping the trace.
            out << json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        } else {
            out << std::fixed << std::setprecision(3) << startedAt << "s  " << text;
            out.unsetf(std::ios::floatfield);
            for (std::size_t i = 0; i < notes.size(); ++i) out << (i ? "; " : ": ") << notes[i];
            out << "\n";
        }
    };

    // The application starts as it does for a user: through its entry, which
    // hands over to the delegate.
    {
        const Snapshot before = snapshot();
        PagroveApp::main();
        print("launch", 0, RunLoop::main().nowSeconds(), changes(before, snapshot()));
    }

    auto& keyboard = sim::Keyboard::current();
    for (const SessionStep& step : steps) {
        if (NSApplication::shared().isTerminated()) break;
        const Snapshot before = snapshot();
        const double startedAt = RunLoop::main().nowSeconds();
        std::vector<std::string> notes;
        const std::string& first = step.arguments.empty() ? std::string() : step.arguments[0];
        if (step.verb == "shortcut") {
            // The shortcut the user has recorded, pressed as keys.
            if (auto shortcut = GlobalShortcuts::shared().shortcut(toggleWith)) {
                keyboard.press(shortcut->keyCode, shortcut->eventFlags());
                keyboard.release(shortcut->keyCode, shortcut->eventFlags());
            } else {
                notes.push_back("no shortcut is recorded");
            }
        } else if (step.verb == "press") {
            auto chord = *parseKey(first);
            keyboard.press(chord.keyCode, chord.modifiers);
        } else if (step.verb == "release") {
            auto chord = *parseKey(first);
            keyboard.release(chord.keyCode, chord.modifiers);
        } else if (step.verb == "tap") {
            auto chord = *parseKey(first);
            keyboard.tap(chord.keyCode, chord.modifiers);
        } else if (step.verb == "hold") {
            auto chord = *parseKey(first);
            keyboard.press(chord.keyCode, chord.modifiers);
            RunLoop::main().advance(*seconds(step.arguments[1]));
            keyboard.release(chord.keyCode, chord.modifiers);
        } else if (step.verb == "wait") {
            RunLoop::main().advance(*seconds(first));
        } else if (step.verb == "click") {
            sim::clickWindow(static_cast<std::uint32_t>(std::stoul(first)));
        } else if (step.verb == "set") {
            setSetting(first, step.arguments[1]);
        } else if (step.verb == "screenshot") {
            std::error_code ec;
            std::filesystem::create_directories(options.outputDirectory, ec);
            const auto path = options.outputDirectory / (first + ".png");
            notes.push_back(sim::renderDesktopPNG(path) ? "wrote " + path.string() : "could not write " + path.string());
        } else if (step.verb == "url") {
            NSApplication::shared().openURLs({*NSURL::URLWithString(first)});
        } else if (step.verb == "activate") {
            // Looked up again: the application may have quit since the script was read.
            if (auto pid = findApplication(first)) sim::activateApplication(*pid);
            else notes.push_back("no such application runs now");
        } else if (step.verb == "grant" || step.verb == "revoke") {
            // The delegate re-checks 0.1 s after the notification: let that pass.
            sim::setAccessibilityTrusted(step.verb == "grant");
            RunLoop::main().advance(0.2);
        } else if (step.verb == "menu") {
            std::string error;
            if (!sim::Menus::current().openStatusItemMenu(0, &error)) notes.push_back(error);
            else if (auto items = sim::Menus::current().items()) {
                std::string titles;
                for (const auto& item : *items) {
                    if (item.separator) continue;
                    titles += (titles.empty() ? "" : " | ") + item.title + (item.enabled ? "" : " (disabled)");
                }
                notes.push_back("items: " + titles);
            }
        } else if (step.verb == "choose") {
            std::string path;
            for (const auto& w : step.arguments) path += (path.empty() ? "" : " ") + w;
            std::string error;
            if (!sim::Menus::current().chooseItem(path, &error)) notes.push_back(error);
        } else if (step.verb == "reopen") {
            NSApplication::shared().reopen();
        } else if (step.verb == "close") {
            if (auto* window = WindowServer::shared().windowWithNumber(static_cast<std::uint32_t>(std::stoul(first))))
                window->close();
            else
                notes.push_back("no window of Pagrove has that number");
        } else if (step.verb == "quit") {
            NSApplication::shared().terminate();
        }
        auto happened = changes(before, snapshot());
        notes.insert(notes.begin(), happened.begin(), happened.end());

        std::string text = step.verb;
        for (const auto& a : step.arguments) text += " " + a;
        print(text, step.line, startedAt, notes);
    }
    keyboard.releaseAll();
}
