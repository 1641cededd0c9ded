#include "cli/session.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>

#include "app/app_core.h"
#include "engine/key_bindings.h"
#include "engine/toggle.h"
#include "platform/foundation/run_loop.h"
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

// "shift+g", "cmd+comma", "3", "escape": modifiers, then a key name.
std::optional<KeyCombination> parseKey(const std::string& text, KeyCombinationAction action) {
    bool fn = false, control = false, option = false, shift = false, command = false;
    std::string rest = text;
    for (;;) {
        const auto plus = rest.find('+');
        if (plus == std::string::npos || plus + 1 == rest.size()) break;
        const std::string modifier = rest.substr(0, plus);
        if (modifier == "fn") fn = true;
        else if (modifier == "ctrl" || modifier == "control") control = true;
        else if (modifier == "opt" || modifier == "option" || modifier == "alt") option = true;
        else if (modifier == "shift") shift = true;
        else if (modifier == "cmd" || modifier == "command") command = true;
        else return std::nullopt;
        rest = rest.substr(plus + 1);
    }
    static const char* digits[] = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
    if (rest.size() == 1 && rest[0] >= '0' && rest[0] <= '9') rest = digits[rest[0] - '0'];
    auto key = KeyboardKey::fromRawValue(rest);
    if (!key) return std::nullopt;
    return KeyCombination(*key, fn, control, option, shift, command, action);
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
};

Snapshot snapshot() {
    Snapshot s;
    auto& core = AppCore::shared();
    const auto& d = sim::Desktop::current();
    s.engaged = core.theCanvas->isVisible();
    s.manual = core.pagroveEngine->mode() == PagroveEngineMode::manual;
    s.targets = core.pagroveEngine->targets().count();
    if (core.pagroveEngine->primaryTarget()) s.primary = core.pagroveEngine->primaryTarget()->element;
    s.pointer = d.pointer;
    s.wheelEvents = sim::countPostedEvents(d, kCGEventScrollWheel);
    s.mouseMoves = sim::countPostedEvents(d, kCGEventMouseMoved);
    s.keyEvents = sim::countPostedEvents(d, kCGEventKeyDown) + sim::countPostedEvents(d, kCGEventKeyUp);
    for (const auto& post : d.distributedPosts) {
        s.engageNotes += post.name == "PagroveDidEngage";
        s.disengageNotes += post.name == "PagroveDidDisengage";
    }
    const auto& haze = core.pagroveEngine->hazeOverWindow();
    s.dimming = haze.isVisible() ? haze.targetAlphaValue() : 0;
    for (const auto& e : d.elements)
        if (e.role == "AXScrollArea" && e.contentSize) s.offsets.push_back({e.id, e.contentOffset});
    return s;
}

// The changes between two snapshots, as short sentences.
std::vector<std::string> changes(const Snapshot& a, const Snapshot& b) {
    std::vector<std::string> out;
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
            if (step.verb == "shortcut") {
                expect(0, "nothing");
            } else if (step.verb == "press" || step.verb == "release" || step.verb == "tap") {
                expect(1, "a key, such as j, shift+g or cmd+comma");
                if (!parseKey(step.arguments[0], KeyCombinationAction::press)) fail("unknown key \"" + step.arguments[0] + "\"");
            } else if (step.verb == "hold") {
                expect(2, "a key and a time in seconds");
                if (!parseKey(step.arguments[0], KeyCombinationAction::press)) fail("unknown key \"" + step.arguments[0] + "\"");
                if (!seconds(step.arguments[1])) fail("\"" + step.arguments[1] + "\" is not a time in seconds (0 to 3600)");
            } else if (step.verb == "wait") {
                expect(1, "a time in seconds");
                if (!seconds(step.arguments[0])) fail("\"" + step.arguments[0] + "\" is not a time in seconds (0 to 3600)");
            } else if (step.verb == "click") {
                expect(1, "a window number");
                // Window numbers are 32 bits: a larger one must not wrap round
                // to a window that exists.
                const std::string& n = step.arguments[0];
                if (n.find_first_not_of("0123456789") != std::string::npos || n.size() > 10 ||
                    std::stoull(n) > std::numeric_limits<std::uint32_t>::max())
                    fail("\"" + n + "\" is not a window number");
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
    static const std::string script = R"(# Engage on the frontmost window, move between areas, scroll, park the pointer, leave.
shortcut
tap tab
hold j 0.5
tap g; press g; wait 0.2; release g
tap shift+tab
hold shift+g 0.1
screenshot engaged
tap 5
hold k 0.3
tap escape
)";
    return script;
}

void runSession(const std::vector<SessionStep>& steps, const SessionOptions& options, std::ostream& out) {
    auto& core = AppCore::shared();
    core.startScrollingParts();
    PagroveEngine& engine = *core.pagroveEngine;
    TheCanvasProtocol& canvas = *core.theCanvas;

    // Keys reach the key-binding table while the overlay shows, as the key
    // monitor hands them over: dispatched, then remembered.
    auto dispatch = [&](const KeyCombination& combination) {
        if (!canvas.isVisible()) return;
        handleKeyCombination(combination, engine, canvas);
        lastKeyCombination = combination;
    };
    auto key = [&](const std::string& text, KeyCombinationAction action) {
        dispatch(*parseKey(text, action));
    };

    for (const SessionStep& step : steps) {
        const Snapshot before = snapshot();
        const double startedAt = RunLoop::main().nowSeconds();
        std::vector<std::string> notes;
        if (step.verb == "shortcut") {
            toggleOrHandleKey(true, std::nullopt, engine, canvas);
        } else if (step.verb == "press") {
            key(step.arguments[0], KeyCombinationAction::press);
        } else if (step.verb == "release") {
            key(step.arguments[0], KeyCombinationAction::release);
        } else if (step.verb == "tap") {
            key(step.arguments[0], KeyCombinationAction::press);
            key(step.arguments[0], KeyCombinationAction::release);
        } else if (step.verb == "hold") {
            key(step.arguments[0], KeyCombinationAction::press);
            RunLoop::main().advance(*seconds(step.arguments[1]));
            key(step.arguments[0], KeyCombinationAction::release);
        } else if (step.verb == "wait") {
            RunLoop::main().advance(*seconds(step.arguments[0]));
        } else if (step.verb == "click") {
            sim::clickWindow(static_cast<std::uint32_t>(std::stoul(step.arguments[0])));
        } else if (step.verb == "set") {
            setSetting(step.arguments[0], step.arguments[1]);
        } else if (step.verb == "screenshot") {
            std::error_code ec;
            std::filesystem::create_directories(options.outputDirectory, ec);
            const auto path = options.outputDirectory / (step.arguments[0] + ".png");
            notes.push_back(sim::renderDesktopPNG(path) ? "wrote " + path.string() : "could not write " + path.string());
        }
        auto happened = changes(before, snapshot());
        notes.insert(notes.begin(), happened.begin(), happened.end());

        std::string text = step.verb;
        for (const auto& a : step.arguments) text += " " + a;
        if (options.json) {
            nlohmann::json line = {{"time", startedAt}, {"step", text}, {"line", step.line}, {"events", notes}};
            // A script or a folder name may hold bytes that are not UTF-8:
            // each such byte becomes U+FFFD rather than stopping the trace.
            out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        } else {
            out << std::fixed << std::setprecision(3) << startedAt << "s  " << text;
            out.unsetf(std::ios::floatfield);
            for (std::size_t i = 0; i < notes.size(); ++i) out << (i ? "; " : ": ") << notes[i];
            out << "\n";
        }
    }
}
