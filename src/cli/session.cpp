#include "cli/session.h"
#include "cli/settings_steps.h"
#include "cli/trace.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <functional>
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
#include "platform/services/global_shortcuts.h"
#include "platform/sim/desktop.h"
#include "platform/sim/events.h"
#include "platform/sim/render.h"

using namespace platform;

namespace {

// A step's time: a plain decimal number from 0 to kMaxStepSeconds.
std::optional<double> seconds(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string::npos) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(v) || v < 0 || v > kMaxStepSeconds) return std::nullopt;
    return v;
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

// The keys Pagrove itself reads from its settings.
bool pagroveReadsSetting(const std::string& key) {
    static const char* const keys[] = {
        "allowCyclingThroughAreas", "allowPassthroughWhenUsingModifierKeys", "allowTemporaryHidingOfMenuBarIcon",
        "areasColor", "areasCustomColorHue", "hazeOverWindowOpacity", "hideMenuBarIcon",
        "ignoreAreasWithoutScrollBars", "loginItem.migrated", "nonPrimaryAreasOpacity", "scrollingSpeed",
        "shortcut.toggleWith", "toggleHazeOverWindow", "updates.automaticChecks"};
    return std::any_of(std::begin(keys), std::end(keys), [&](const char* k) { return key == k; });
}

// An outside write to the store, as another program writing the settings
// would make: no control's change action runs. Answers what was stored, for
// the trace.
std::string setSetting(const std::string& key, const std::string& text) {
    const DefaultsValue value = sessionSettingValue(key, text);
    UserDefaults::standard().set(key, value);
    std::string out = "set " + key + " to " + std::visit([](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, bool>) return v ? "true" : "false";
        else if constexpr (std::is_same_v<T, std::string>) return "the text \"" + v + "\"";
        else return "the number " + exactNumber(static_cast<double>(v));
    }, value);
    if (!pagroveReadsSetting(key)) out += "; Pagrove reads no setting of that name";
    return out;
}

}  // namespace

namespace {

// A piece of a script quoted in a message: a NUL shows as \0 (a message is a
// C string to whoever prints it) and a long piece is cut short.
std::string inQuotes(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size() && i < 80; ++i) {
        if (text[i] == '\0') out += "\\0";
        else out += text[i];
    }
    return out + (text.size() > 80 ? "...\"" : "\"");
}

// One step being read: its arguments are checked here, and a mistake names
// the script, the line and the problem.
class StepCheck {
public:
    StepCheck(const SessionStep& step, const std::string& source) : step(step), source_(source) {}

    const SessionStep& step;

    [[noreturn]] void fail(const std::string& problem) const {
        throw SessionScriptError(source_ + ": line " + std::to_string(step.line) + ": " + problem);
    }
    void expect(std::size_t count, const std::string& form) const {
        if (step.arguments.size() != count) fail(inQuotes(step.verb) + " takes " + form);
    }
    void key(std::size_t i) const {
        if (!parseKey(step.arguments.at(i)))
            fail("unknown key " + inQuotes(step.arguments[i]) + " (keys are named like j, shift+g, cmd+comma, tab, "
                 "escape, 3, fn+downArrow)");
    }
    void time(std::size_t i) const {
        const std::string& text = step.arguments.at(i);
        if (seconds(text)) return;
        if (auto n = plainNumber(text); n && *n > kMaxStepSeconds)
            fail(inQuotes(text) + " seconds is longer than a step may take: at most " +
                 std::to_string(static_cast<long long>(kMaxStepSeconds)) +
                 " seconds (a key held that long at the fastest speed posts some 2.5 million events); "
                 "split it into several steps");
        fail(inQuotes(text) + " is not a time in seconds (0 to " + std::to_string(static_cast<long long>(kMaxStepSeconds)) +
             ")");
    }
    // A window number: 1 to 2^32 - 1, and one that a window has or may
    // have. The desktop's windows are known now; ours open later and take
    // numbers above the highest in use.
    std::uint32_t windowNumber(std::size_t i, bool oursOnly) const {
        const std::string& text = step.arguments.at(i);
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 10 ||
            std::stoull(text) > std::numeric_limits<std::uint32_t>::max() || std::stoull(text) == 0)
            fail(inQuotes(text) + " is not a window number (a whole number from 1 to 4294967295)");
        const auto n = static_cast<std::uint32_t>(std::stoull(text));
        auto& d = sim::Desktop::current();
        std::uint32_t highest = 0;
        for (const auto& w : d.windows) highest = std::max(highest, w.number);
        if (const sim::Window* w = d.windowNumbered(n)) {
            if (oursOnly && w->owner != d.selfPid())
                fail("window " + text + " belongs to another application (pid " + std::to_string(w->owner) +
                     "), not to Pagrove");
            return n;
        }
        if (n <= highest && highest < std::numeric_limits<std::uint32_t>::max())
            fail("no window numbered " + text + " on the desktop (Pagrove's own windows take numbers from " +
                 std::to_string(highest + 1) + " as they open)");
        return n;
    }

private:
    // Any decimal number, for saying why a time is refused.
    static std::optional<double> plainNumber(const std::string& text) {
        if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string::npos) return std::nullopt;
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        if (end != text.c_str() + text.size()) return std::nullopt;
        return v;
    }

    const std::string& source_;
};

// A kind of step: how it is written, what it does, an example, and the
// check of its arguments. The help is made from this table.
struct StepKind {
    const char* verb;
    const char* form;
    const char* meaning;
    const char* example;
    // After this many words the rest of the step is one argument, spaces
    // and all (a setting's value); -1 when every word is an argument.
    int restAfter;
    void (*check)(const StepCheck&);
};

void noArguments(const StepCheck& c) { c.expect(0, "nothing"); }
void settingsStep(const StepCheck& c) {
    if (auto problem = settingsStepProblem(c.step)) c.fail(*problem);
}
void oneKey(const StepCheck& c) {
    c.expect(1, "a key, such as j, shift+g, cmd+comma or fn+downArrow");
    c.key(0);
}

const std::vector<StepKind>& stepKinds() {
    static const std::vector<StepKind> kinds = {
        {"shortcut", "", "press the recorded global shortcut as keys (Control+Command+Space at first)", "shortcut",
         -1, noArguments},
        {"press", "KEY", "a key goes down (and repeats while it stays down)", "press j", -1, oneKey},
        {"release", "KEY", "the key goes up", "release j", -1, oneKey},
        {"tap", "KEY", "press and release a key", "tap shift+g", -1, oneKey},
        {"hold", "KEY SECONDS", "press, let the time pass (the key repeats), release", "hold j 0.5", -1,
         [](const StepCheck& c) {
             c.expect(2, "a key and a time in seconds");
             c.key(0);
             c.time(1);
         }},
        {"wait", "SECONDS", "let virtual time pass", "wait 1", -1,
         [](const StepCheck& c) {
             c.expect(1, "a time in seconds");
             c.time(0);
         }},
        {"click", "NUMBER", "the user clicks the window with that number (another application's or Pagrove's)",
         "click 2", -1,
         [](const StepCheck& c) {
             c.expect(1, "a window number");
             c.windowNumber(0, false);
         }},
        {"set", "KEY VALUE",
         "store a setting from outside, as another program would (no control reacts): a number, true or "
         "false, \"a quoted text\", for shortcut.NAME a shortcut {\"carbonKeyCode\":49,\"carbonModifiers\":4352} "
         "or false; any other value is stored as the text it is",
         "set scrollingSpeed fastest", 1,
         [](const StepCheck& c) {
             c.expect(2, "a setting's key and a value");
             try {
                 sessionSettingValue(c.step.arguments[0], c.step.arguments[1]);
             } catch (const std::invalid_argument& e) {
                 c.fail(e.what());
             }
         }},
        {"screenshot", "NAME", "write a picture of the screens to NAME.png in the --out folder",
         "screenshot engaged", -1,
         [](const StepCheck& c) {
             c.expect(1, "a name");
             const std::string& name = c.step.arguments[0];
             // A bare name: it never leaves the output folder.
             if (name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.") !=
                     std::string::npos || name.front() == '.')
                 c.fail("a screenshot name is letters, digits, '-', '_' and '.', not starting with '.'");
             if (name.size() > 200) c.fail("a screenshot name is at most 200 characters long");
         }},
        {"url", "URL", "the system opens a URL of ours", "url pagrove://toggle", -1,
         [](const StepCheck& c) {
             c.expect(1, "a URL, such as pagrove://toggle");
             if (!NSURL::URLWithString(c.step.arguments[0])) c.fail(inQuotes(c.step.arguments[0]) + " is not a URL");
         }},
        {"activate", "APP", "the user activates a running application, by bundle identifier or process identifier",
         "activate com.brave.Browser", -1,
         [](const StepCheck& c) {
             c.expect(1, "an application's bundle identifier or process identifier");
             if (!findApplication(c.step.arguments[0]))
                 c.fail("no running application " + inQuotes(c.step.arguments[0]) + " on the desktop");
         }},
        {"grant", "", "the accessibility permission is granted; 0.2 s then pass", "grant", -1, noArguments},
        {"revoke", "", "the accessibility permission is revoked; 0.2 s then pass", "revoke", -1, noArguments},
        {"menu", "", "open the status item's menu (its items are traced)", "menu", -1, noArguments},
        {"choose", "TITLE>PATH", "choose an item of the open menu by its titles, submenus joined by '>'",
         "choose Not working on ...>Report by email", -1,
         [](const StepCheck& c) {
             if (c.step.arguments.empty()) c.fail("\"choose\" takes a menu item's title path, such as Quit Pagrove");
         }},
        {"reopen", "", "the user opens Pagrove again while it runs", "reopen", -1, noArguments},
        {"close", "NUMBER", "close Pagrove's window with that number (the trace gives it as the window shows)",
         "close 9", -1,
         [](const StepCheck& c) {
             c.expect(1, "a window number");
             c.windowNumber(0, true);
         }},
        {"settings", "", "open the settings window as the user does, with the status menu's settings item",
         "settings", -1, settingsStep},
        {"tab", "TITLE", "show a tab of the settings window", "tab Looks", -1, settingsStep},
        {"toggle", "LABEL... on|off", "switch a toggle of the settings window, named by its label",
         "toggle Allow cycling through Areas on", -1, settingsStep},
        {"slide", "LABEL... VALUE",
         "move a slider of the settings window; where two share a label, their section's header comes first, "
         "joined by '>'",
         "slide Non Primary Areas>Opacity: 0.8", -1, settingsStep},
        {"pick", "LABEL...>OPTION", "pick an option of a pop-up menu of the settings window", "pick Color:>VoiceOver",
         -1, settingsStep},
        {"record", "KEY", "click the shortcut recorder, then press the key on the keyboard (it goes to our key window)",
         "record cmd+shift+k", -1,
         [](const StepCheck& c) {
             c.expect(1, "a key, such as cmd+shift+k");
             c.key(0);
         }},
        {"hover", "LABEL...",
         "move the pointer onto a control of the settings window and let it rest there; the trace says which help "
         "tag shows",
         "hover Speed:", -1, settingsStep},
        {"clear-shortcut", "", "clear the recorded shortcut", "clear-shortcut", -1, settingsStep},
        {"picture", "NAME", "write a picture of the settings window alone to NAME.png in the --out folder",
         "picture looks", -1, settingsStep},
        {"quit", "", "end Pagrove; later steps do not run", "quit", -1, noArguments},
    };
    return kinds;
}

// A script line cut into steps at ';' and before '#'; neither counts inside
// "double quotes" (a backslash there keeps the next character).
std::vector<std::string> stepsOfLine(const std::string& line, const std::function<void(const std::string&)>& fail) {
    std::vector<std::string> parts(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            parts.back() += c;
            if (c == '\\' && i + 1 < line.size()) parts.back() += line[++i];
            else if (c == '"') quoted = false;
        } else if (c == '#') {
            break;
        } else if (c == ';') {
            parts.emplace_back();
        } else {
            parts.back() += c;
            quoted = c == '"';
        }
    }
    if (quoted) fail("a quoted text is not closed");
    return parts;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n'; }

// The number a `set` value is, when it is written as one: an optional sign,
// digits with an optional fraction, an optional exponent.
bool looksLikeNumber(const std::string& text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exponent = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++exponent;
        if (exponent == 0) return false;
    }
    return i == text.size();
}

}  // namespace

DefaultsValue sessionSettingValue(const std::string& key, const std::string& text) {
    if (key.find('\0') != std::string::npos || text.find('\0') != std::string::npos)
        throw std::invalid_argument("a setting cannot hold a NUL byte");
    if (text.empty()) throw std::invalid_argument("\"set\" takes a setting's key and a value");
    if (text == "true" || text == "false") return text == "true";
    if (text.front() == '"') {
        std::string out;
        for (std::size_t i = 1; i < text.size(); ++i) {
            if (text[i] == '\\' && i + 1 < text.size()) {
                out += text[++i];
            } else if (text[i] == '"') {
                if (i + 1 != text.size())
                    throw std::invalid_argument("a quoted text ends at its closing quote; nothing may follow it");
                return out;
            } else {
                out += text[i];
            }
        }
        throw std::invalid_argument("a quoted text is not closed");
    }
    if (looksLikeNumber(text)) {
        const bool whole = text.find_first_of(".eE") == std::string::npos;
        if (whole) {
            std::int64_t n = 0;
            const char* begin = text.data() + (text.front() == '+' ? 1 : 0);
            const auto [end, error] = std::from_chars(begin, text.data() + text.size(), n);
            if (error == std::errc() && end == text.data() + text.size()) return n;
        }
        // Larger whole numbers and fractions are kept as doubles.
        const double v = std::strtod(text.c_str(), nullptr);
        if (!std::isfinite(v))
            throw std::invalid_argument("the number " + (text.size() > 40 ? text.substr(0, 37) + "..." : text) +
                                        " is too large for a setting (at most about 1.8e308)");
        return v;
    }
    if (key.rfind("shortcut.", 0) == 0 && text.front() == '{') {
        if (!Shortcut::fromStoredText(text))
            throw std::invalid_argument(
                "not a shortcut: expected {\"carbonKeyCode\": 0 to 65535, \"carbonModifiers\": 0 to 65535} "
                "(false clears it; quote a text to store it as it is)");
        return text;
    }
    return text;
}

std::vector<SessionStep> parseSessionScript(const std::string& text, const std::string& source) {
    std::vector<SessionStep> steps;
    std::istringstream in(text);
    int lineNumber = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        const auto lineFail = [&](const std::string& problem) {
            throw SessionScriptError(source + ": line " + std::to_string(lineNumber) + ": " + problem);
        };
        for (const std::string& part : stepsOfLine(line, lineFail)) {
            std::size_t at = 0;
            auto word = [&]() {
                while (at < part.size() && isSpace(part[at])) ++at;
                const std::size_t start = at;
                while (at < part.size() && !isSpace(part[at])) ++at;
                return part.substr(start, at - start);
            };
            SessionStep step{lineNumber, word(), {}};
            if (step.verb.empty()) continue;
            const auto& kinds = stepKinds();
            const auto kind = std::find_if(kinds.begin(), kinds.end(),
                                           [&](const StepKind& k) { return step.verb == k.verb; });
            if (kind == kinds.end()) lineFail("unknown step " + inQuotes(step.verb) + " (pagrove --help lists the steps)");
            for (std::string w; (kind->restAfter < 0 || step.arguments.size() < std::size_t(kind->restAfter)) &&
                                !(w = word()).empty();)
                step.arguments.push_back(w);
            if (kind->restAfter >= 0) {
                std::size_t end = part.size();
                while (at < end && isSpace(part[at])) ++at;
                while (end > at && isSpace(part[end - 1])) --end;
                if (end > at) step.arguments.push_back(part.substr(at, end - at));
            }
            kind->check(StepCheck(step, source));
            steps.push_back(std::move(step));
        }
    }
    return steps;
}

std::string sessionStepsHelp() {
    std::size_t width = 0;
    for (const auto& k : stepKinds()) width = std::max(width, std::strlen(k.verb) + 1 + std::strlen(k.form));
    std::string out = "Steps, one a line or separated by ';' ('#' starts a comment; neither counts in \"quotes\"):\n";
    for (const auto& k : stepKinds()) {
        std::string head = std::string(k.verb) + (*k.form ? " " : "") + k.form;
        // The meaning wrapped at word boundaries, beside the step's form.
        std::string line = "  " + head + std::string(width + 2 - head.size(), ' ');
        std::istringstream meaning(k.meaning);
        bool first = true;
        for (std::string word; meaning >> word; first = false) {
            if (!first && line.size() + 1 + word.size() > 100) {
                out += line + "\n";
                line = std::string(width + 4, ' ');
            } else if (!first) {
                line += ' ';
            }
            line += word;
        }
        out += line + "\n";
        out += std::string(width + 4, ' ') + "e.g. " + k.example + "\n";
    }
    out += "KEY: a key name (a-z, 0-9, tab, space, return, escape, delete, comma, leftArrow, downArrow, pageDown, "
           "home, end, f1, ...) after any of the modifiers shift+, ctrl+, option+, cmd+, fn+.\n"
           "SECONDS: a decimal number from 0 to " + std::to_string(static_cast<long long>(kMaxStepSeconds)) + ". Time is virtual: hold j 60 takes "
           "no minute.\n"
           "Pagrove launches first; keys go through the simulated keyboard and its routing. Every step is checked "
           "(keys, windows, applications, values) before the first one runs.";
    return out;
}

const std::string& demoSessionScript() {
    static const std::string script = R"(# Engage on the frontmost window through the shortcut's keys, move to the
# next area, scroll down held, jump to the bottom, park the pointer on spot
# 5, leave; then the status menu, a URL of ours and an application whose
# tree is opened up when it is activated; last the settings window, opened
# from the status menu: a picture of each pane (the speed slider's help tag
# showing on the Scrolling pane), and a colour picked in the
# Looks pane previewed on the pane's own sample areas until it runs out.
shortcut
tap tab
hold j 0.5
hold shift+g 0.1
screenshot engaged
tap 5
tap escape
menu
choose Not working on ...>Report by email
url pagrove://toggle
tap escape
activate com.brave.Browser
wait 1
settings
picture settings-general
tab Scrolling
hover Speed:
picture settings-scrolling
tab Extra
picture settings-extra
tab Looks
picture settings-looks
pick Color:>Mimbo's Favorite Blue
screenshot preview
wait 1.5
)";
    return script;
}

namespace {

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

}  // namespace

void runSession(const std::vector<SessionStep>& steps, const SessionOptions& options, std::ostream& out) {
    // The trace is a view of the desktop's journal, streamed as it is
    // recorded: nothing of the history is kept.
    const auto view = makeJournalView(options.json, out);
    SessionRecorder recorder(*view);

    // The application starts as it does for a user: through its entry, which
    // hands over to the delegate.
    recorder.step(0, "launch");
    PagroveApp::main();
    recorder.checkState();

    auto& keyboard = sim::Keyboard::current();
    for (const SessionStep& step : steps) {
        if (NSApplication::shared().isTerminated()) break;
        {
            std::string text = step.verb;
            for (const auto& a : step.arguments) text += " " + a;
            recorder.step(step.line, text);
        }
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
            notes.push_back(setSetting(first, step.arguments[1]));
        } else if (step.verb == "screenshot") {
            std::error_code ec;
            std::filesystem::create_directories(options.outputDirectory, ec);
            const auto path = options.outputDirectory / (first + ".png");
            std::string why;
            notes.push_back(sim::renderDesktopPNG(path, &why) ? "wrote " + path.string()
                                                              : "could not write " + path.string() + ": " + why);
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
            else notes.push_back("items: " + menuItemPaths());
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
        } else if (isSettingsStep(step.verb)) {
            std::optional<sim::KeyChord> key;
            if (step.verb == "record") key = parseKey(first);
            const auto said = runSettingsStep(step, options.outputDirectory, key);
            notes.insert(notes.end(), said.begin(), said.end());
        } else if (step.verb == "quit") {
            NSApplication::shared().terminate();
        }
        // What the session itself has to say of the step.
        for (const auto& n : notes) recorder.note("session", n);
        recorder.checkState();
    }
    keyboard.releaseAll();
    recorder.checkState();
}
