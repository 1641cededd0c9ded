#include "cli/session.h"
#include "cli/settings_steps.h"
#include "cli/trace.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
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
#include "engine/settings_values.h"
#include "engine/the_canvas.h"
#include "platform/appkit/application.h"
#include "platform/appkit/window.h"
#include "platform/foundation/fatal_error.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/url.h"
#include "platform/services/key_mapper.h"
#include <cctype>
#include "platform/sim/activation.h"
#include "platform/sim/keyboard.h"
#include "platform/sim/menus.h"
#include "platform/sim/timed_changes.h"
#include "platform/foundation/user_defaults.h"
#include "platform/services/global_shortcuts.h"
#include "platform/services/software_update.h"
#include "platform/sim/desktop.h"
#include "platform/sim/events.h"
#include "platform/sim/render.h"
#include "platform/ui/hosting_view.h"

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

// The highest key code `code:NN` may name: key codes are seven bits.
constexpr int kHighestKeyCode = 127;

std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Every key's name, as the key mapper gives it.
const std::vector<std::string>& keyNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (std::size_t i = 0; i < kLayoutKeyCount; ++i) all.emplace_back(layoutKeyName(static_cast<LayoutKey>(i)));
        return all;
    }();
    return names;
}

// A key's name as the user may write it: a digit for its word, and any
// case where only one name has those letters ("Escape", "pagedown").
std::optional<std::string> canonicalKeyName(const std::string& name) {
    static const char* digits[] = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return digits[name[0] - '0'];
    std::optional<std::string> found;
    for (const auto& known : keyNames()) {
        if (known == name) return known;
        if (lowered(known) == lowered(name)) {
            if (found) return std::nullopt;   // two names differ only in case: the case tells them apart
            found = known;
        }
    }
    return found;
}

// "shift+g", "cmd+comma", "3", "fn+downArrow", "code:52": modifiers, then a
// key name or a raw key code.
std::optional<sim::KeyChord> parseKey(const std::string& text) {
    const auto plus = text.rfind('+');
    const std::size_t keyAt = plus == std::string::npos || plus + 1 == text.size() ? 0 : plus + 1;
    const std::string modifiers = text.substr(0, keyAt), key = text.substr(keyAt);
    if (lowered(key).rfind("code:", 0) == 0) {
        const std::string digits = key.substr(5);
        if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(digits) > kHighestKeyCode)
            return std::nullopt;
        // The modifiers are read with any key in place of the code.
        auto chord = sim::parseKeyChord(modifiers + "a");
        if (!chord) return std::nullopt;
        chord->keyCode = static_cast<CGKeyCode>(std::stoi(digits));
        return chord;
    }
    const auto named = canonicalKeyName(key);
    if (!named) return std::nullopt;
    return sim::parseKeyChord(modifiers + *named);
}

// How many single-character edits turn one text into the other.
std::size_t editDistance(const std::string& a, const std::string& b) {
    // Rows i - 2 (before), i - 1 (previous) and i (row) of the table.
    std::vector<std::size_t> row(b.size() + 1), previous, before(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    previous = row;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // Two letters swapped count as one slip.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                row[j] = std::min(row[j], before[j - 2] + 1);
            diagonal = above;
        }
        before.swap(previous);
        previous = row;
    }
    return row[b.size()];
}

// The name among `names` nearest to `word`, in any case, when it is within
// `slips` edits; none for a word longer than `longest`, which names nothing
// and is not worth comparing.
std::optional<std::string> nearestName(const std::string& word, const std::vector<std::string>& names,
                                       std::size_t slips, std::size_t longest) {
    if (word.empty() || word.size() > longest) return std::nullopt;
    const std::string* nearest = nullptr;
    std::size_t best = std::numeric_limits<std::size_t>::max();
    for (const auto& name : names)
        if (const std::size_t d = editDistance(lowered(word), lowered(name)); d < best) best = d, nearest = &name;
    if (!nearest || best > slips) return std::nullopt;
    return *nearest;
}

// Why a key's text names no key, with the nearest name where one is near.
std::string keyProblem(const std::string& text) {
    static const std::vector<std::string> modifierNames = {"fn", "control", "ctrl", "option", "alt", "shift",
                                                           "command", "cmd"};
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const auto plus = text.find('+', start);
        parts.push_back(text.substr(start, plus == std::string::npos ? std::string::npos : plus - start));
        if (plus == std::string::npos) break;
        start = plus + 1;
    }
    // The first part that names nothing, and the names it is checked against.
    std::string wrong;
    const std::vector<std::string>* candidates = &keyNames();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        const std::string& part = parts[i];
        if (!last && std::find(modifierNames.begin(), modifierNames.end(), lowered(part)) == modifierNames.end()) {
            wrong = part;
            candidates = &modifierNames;
            break;
        }
        if (last) wrong = part;
    }
    std::string problem = "unknown key " + inQuotes(text);
    if (lowered(wrong).rfind("code:", 0) == 0)
        return problem + " (a key code is code: and a number from 0 to " + std::to_string(kHighestKeyCode) + ")";
    if (const auto nearest = nearestName(wrong, *candidates, std::max<std::size_t>(1, wrong.size() / 3), 40))
        problem += " (did you mean " + *nearest + "?";
    else
        problem += " (keys are named like j, shift+g, cmd+comma, tab, escape, 3, fn+downArrow, code:52;";
    return problem + " pagrove --help lists the keys)";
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

// The settings Pagrove reads: each key, the kind of value it takes, and
// what Pagrove reads in place of a value it does not take (for a list of
// choices, that list's default).
enum class SettingKind { flag, fraction, speed, color, shortcut };
struct SettingPagroveReads {
    const char* key;
    SettingKind kind;
    const char* fallback;
};

const std::vector<SettingPagroveReads>& settingsPagroveReads() {
    using enum SettingKind;
    static const std::vector<SettingPagroveReads> settings = {
        {"allowCyclingThroughAreas", flag, "false"},
        {"allowPassthroughWhenUsingModifierKeys", flag, "false"},
        {"allowTemporaryHidingOfMenuBarIcon", flag, "false"},
        {"areasColor", color, nullptr},
        {"areasCustomColorHue", fraction, "its default"},
        {"hazeOverWindowOpacity", fraction, "0.7"},
        {"hideMenuBarIcon", flag, "false"},
        {"ignoreAreasWithoutScrollBars", flag, "false"},
        {"loginItem.migrated", flag, "false"},
        {"nonPrimaryAreasOpacity", fraction, "0.5"},
        {"scrollingSpeed", speed, nullptr},
        {"shortcut.toggleWith", shortcut, nullptr},
        {"toggleHazeOverWindow", flag, "true"},
        {SoftwareUpdater::kAutomaticChecksKey, flag, "its default"},
    };
    return settings;
}

const SettingPagroveReads* settingPagroveReads(const std::string& key) {
    const auto& settings = settingsPagroveReads();
    const auto it = std::find_if(settings.begin(), settings.end(), [&](const auto& s) { return key == s.key; });
    return it == settings.end() ? nullptr : &*it;
}

// Their keys: what `set` accepts without a second look, and what its note
// says Pagrove does not read.
const std::vector<std::string>& settingKeysPagroveReads() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> all;
        for (const auto& s : settingsPagroveReads()) all.emplace_back(s.key);
        return all;
    }();
    return keys;
}

bool pagroveReadsSetting(const std::string& key) { return settingPagroveReads(key) != nullptr; }

std::string listedAsChoice(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i)
        out += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return out;
}

// What Pagrove makes of a value stored under a key it reads, when it does
// not take the value as it is: what it reads instead, what it takes there,
// and the nearest of those to a text. None when it takes the value.
std::optional<std::string> howPagroveReads(const std::string& key, const DefaultsValue& value) {
    const auto* text = std::get_if<std::string>(&value);
    const auto nearest = [&](const std::vector<std::string>& accepted) -> std::string {
        if (!text) return "";
        // The name itself, quoted: stored as a text, not as what it names.
        if (std::find(accepted.begin(), accepted.end(), *text) != accepted.end())
            return " (write " + *text + " without quotes)";
        if (const auto n = nearestName(*text, accepted, std::max<std::size_t>(2, text->size() / 3), 80))
            return " (did you mean " + *n + "?)";
        return "";
    };
    // Choices from a list, stored as their names.
    const auto choice = [&](std::vector<std::string> names, std::string fallback,
                            bool named) -> std::optional<std::string> {
        if (named) return std::nullopt;
        return "Pagrove takes only " + listedAsChoice(names) + " there and reads " + fallback + " instead" +
               nearest(names);
    };
    const SettingPagroveReads* setting = settingPagroveReads(key);
    if (!setting) return std::nullopt;
    switch (setting->kind) {
    case SettingKind::speed: {
        std::vector<std::string> names;
        for (auto speed : allScrollingSpeeds()) names.emplace_back(rawValue(speed));
        return choice(names, std::string(rawValue(ScrollingSpeed::default_)),
                      text && scrollingSpeedFromRawValue(*text));
    }
    case SettingKind::color: {
        std::vector<std::string> names;
        for (auto color : allAreasColors()) names.emplace_back(rawValue(color));
        return choice(names, std::string(rawValue(AreasColor::findHighlight)), text && areasColorFromRawValue(*text));
    }
    case SettingKind::fraction: {
        // A number outside is taken as the nearer end.
        std::optional<double> number;
        if (const auto* i = std::get_if<std::int64_t>(&value)) number = static_cast<double>(*i);
        if (const auto* d = std::get_if<double>(&value)) number = *d;
        if (!number)
            return std::string("Pagrove takes a number from 0 to 1 there and reads ") + setting->fallback + " instead";
        if (*number < 0) return std::string("Pagrove takes a number from 0 to 1 there and reads it as 0");
        if (*number > 1) return std::string("Pagrove takes a number from 0 to 1 there and reads it as 1");
        return std::nullopt;
    }
    case SettingKind::shortcut:
        if ((text && Shortcut::fromStoredText(*text)) || value == DefaultsValue(false)) return std::nullopt;
        return std::string("Pagrove reads no shortcut from it: it takes a shortcut such as "
                           "{\"carbonKeyCode\":49,\"carbonModifiers\":4352}, or false for none");
    case SettingKind::flag:
        if (std::holds_alternative<bool>(value)) return std::nullopt;
        return std::string("Pagrove takes only true or false there and reads ") + setting->fallback + " instead" +
               nearest({"true", "false"});
    }
    return std::nullopt;
}

// An outside write to the store, as another program writing the settings
// would make: no control's change action runs. Answers what was stored, for
// the trace, with what Pagrove reads where it does not take the value.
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
    else if (const auto reading = howPagroveReads(key, value)) out += "; " + *reading;
    return out;
}

}  // namespace

namespace {

// One step being read: its arguments are checked here, and a mistake names
// the script, the line and the problem.
class StepCheck {
public:
    StepCheck(const SessionStep& step, const std::string& source) : step(step), source_(source) {}

    const SessionStep& step;

    [[noreturn]] void fail(const std::string& problem) const {
        throw SessionScriptError(source_ + ": " + step.place + ": " + problem);
    }
    void expect(std::size_t count, const std::string& form) const {
        if (step.arguments.size() != count) fail(inQuotes(step.verb) + " takes " + form);
    }
    void key(std::size_t i) const {
        if (!parseKey(step.arguments.at(i))) fail(keyProblem(step.arguments[i]));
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

// A kind of step: how it is written, what it does, an example (with the
// steps it needs before it, so that it runs as it stands on the sample
// desktop), and the check of its arguments. The help is made from this table.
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

// A key Pagrove reads, or one already in the store (from the desktop file
// or the --defaults folder), may be set; any other is a slip that would
// store a setting nothing reads.
std::optional<std::string> settingKeyProblem(const std::string& key) {
    const auto& known = settingKeysPagroveReads();
    if (std::find(known.begin(), known.end(), key) != known.end()) return std::nullopt;
    const auto stored = UserDefaults::standard().allKeys();
    if (std::find(stored.begin(), stored.end(), key) != stored.end()) return std::nullopt;
    std::string problem = "no setting " + inQuotes(key);
    if (const auto nearest = nearestName(key, known, std::max<std::size_t>(2, key.size() / 3), 80))
        return problem + " (did you mean " + *nearest + "?)";
    std::string all;
    for (const auto& name : known) all += (all.empty() ? "" : ", ") + name;
    return problem + "; the settings are " + all;
}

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
        {"tap", "KEY",
         "press and release a key at once; no time passes while it is down, so a scroll key tapped scrolls nothing "
         "(hold scrolls)",
         "tap tab", -1, oneKey},
        {"hold", "KEY SECONDS", "press, let the time pass (the key repeats and scrolls), release", "hold j 0.5", -1,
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
         "or false; any other value is stored as the text it is. Where Pagrove does not take the value, the trace "
         "says what it reads instead",
         "set scrollingSpeed fastest", 1,
         [](const StepCheck& c) {
             c.expect(2, "a setting's key and a value");
             try {
                 sessionSettingValue(c.step.arguments[0], c.step.arguments[1]);
             } catch (const std::invalid_argument& e) {
                 c.fail(e.what());
             }
             if (auto problem = settingKeyProblem(c.step.arguments[0])) c.fail(*problem);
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
        {"url", "URL...",
         "the system opens URLs of ours, handed over together; quote a URL that holds '#' or ';' "
         "(\"pagrove://toggle#x\")",
         "url pagrove://toggle", 0,
         [](const StepCheck& c) {
             if (c.step.arguments.empty()) c.fail("\"url\" takes one or more URLs, such as pagrove://toggle");
             for (const auto& url : c.step.arguments)
                 if (!NSURL::URLWithString(url)) c.fail(inQuotes(url) + " is not a URL");
         }},
        {"activate", "APP",
         "the user activates a running application, by bundle identifier or process identifier (a click: an open "
         "menu closes)",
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
         "menu; choose Not working on ...>Report by email", -1,
         [](const StepCheck& c) {
             if (c.step.arguments.empty()) c.fail("\"choose\" takes a menu item's title path, such as Quit");
         }},
        {"reopen", "", "the user opens Pagrove again while it runs", "reopen", -1, noArguments},
        {"close", "NUMBER",
         "click the close button of Pagrove's window with that number: the settings window has one (the settings "
         "step gives its number); the overlay, the dimming panel and the permission panel have none, and the step "
         "fails on them",
         "settings; close 7", -1,
         [](const StepCheck& c) {
             c.expect(1, "a window number");
             c.windowNumber(0, true);
         }},
        {"settings", "", "open the settings window as the user does, with the status menu's settings item",
         "settings", -1, settingsStep},
        {"tab", "TITLE", "show a tab of the settings window", "settings; tab Looks", -1, settingsStep},
        {"toggle", "LABEL... on|off", "switch a toggle of the settings window, named by its label",
         "settings; tab Extra; toggle Allow cycling through Areas on", -1, settingsStep},
        {"slide", "LABEL... VALUE",
         "move a slider of the settings window; where two share a label, their section's header comes first, "
         "joined by '>'",
         "settings; tab Looks; slide Non Primary Areas>Opacity: 0.8", -1, settingsStep},
        {"pick", "LABEL...>OPTION", "pick an option of a pop-up menu of the settings window", "settings; tab Looks; pick Color:>VoiceOver", -1, settingsStep},
        {"record", "KEY", "click the shortcut recorder, then press the key on the keyboard (it goes to our key window)",
         "settings; record cmd+shift+k", -1,
         [](const StepCheck& c) {
             c.expect(1, "a key, such as cmd+shift+k");
             c.key(0);
         }},
        {"hover", "LABEL...",
         "move the pointer onto a control of the settings window and let it rest there; the trace says which help "
         "tag shows",
         "settings; tab Scrolling; hover Speed:", -1, settingsStep},
        {"clear-shortcut", "", "clear the recorded shortcut", "settings; clear-shortcut", -1, settingsStep},
        {"picture", "NAME",
         "write a picture of the settings window alone, title bar and all, to NAME.png in the --out folder",
         "settings; picture general", -1, settingsStep},
        {"quit", "", "end Pagrove; it is the last step (a step after it is a mistake)", "quit", -1, noArguments},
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

// The URLs of a `url` step: words, where a word in "double quotes" may hold
// '#' and ';' (a backslash keeps the next character).
std::vector<std::string> urlsOf(const std::string& text, const std::function<void(const std::string&)>& fail) {
    std::vector<std::string> urls;
    std::size_t i = 0;
    while (true) {
        while (i < text.size() && isSpace(text[i])) ++i;
        if (i == text.size()) break;
        std::string url;
        if (text[i] == '"') {
            bool closed = false;
            for (++i; i < text.size() && !closed; ++i) {
                if (text[i] == '\\' && i + 1 < text.size()) url += text[++i];
                else if (text[i] == '"') closed = true;
                else url += text[i];
            }
            if (!closed) fail("a quoted text is not closed");
            if (i < text.size() && !isSpace(text[i])) fail("a quoted URL ends at its closing quote; put a space after it");
        } else {
            while (i < text.size() && !isSpace(text[i])) url += text[i++];
        }
        urls.push_back(std::move(url));
    }
    return urls;
}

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

std::vector<SessionStep> parseSessionScript(const std::string& text, const std::string& source, StepPlaces places) {
    std::vector<SessionStep> steps;
    // A byte-order mark opening the text is no part of it, as for a desktop file.
    static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    std::istringstream in(text.starts_with(kByteOrderMark) ? text.substr(kByteOrderMark.size()) : text);
    int lineNumber = 0;
    const auto place = [&] {
        return places == StepPlaces::lines ? "line " + std::to_string(lineNumber)
                                           : "step " + std::to_string(steps.size() + 1);
    };
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        const auto lineFail = [&](const std::string& problem) {
            throw SessionScriptError(source + ": " + place() + ": " + problem);
        };
        for (const std::string& part : stepsOfLine(line, lineFail)) {
            std::size_t at = 0;
            auto word = [&]() {
                while (at < part.size() && isSpace(part[at])) ++at;
                const std::size_t start = at;
                while (at < part.size() && !isSpace(part[at])) ++at;
                return part.substr(start, at - start);
            };
            SessionStep step{lineNumber, place(), word(), {}};
            if (step.verb.empty()) continue;
            // Pagrove has ended by then: the step would be lost without a word.
            if (!steps.empty() && steps.back().verb == "quit")
                lineFail(inQuotes(step.verb) + " comes after \"quit\" (" + steps.back().place +
                         "), when Pagrove has ended; \"quit\" is the last step");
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
            if (step.verb == "url" && !step.arguments.empty()) step.arguments = urlsOf(step.arguments[0], lineFail);
            kind->check(StepCheck(step, source));
            steps.push_back(std::move(step));
        }
    }
    return steps;
}

std::string wrapText(const std::string& text, std::size_t width, std::size_t indent, std::size_t firstIndent) {
    std::string out, line = std::string(firstIndent, ' ');
    std::size_t lineStart = firstIndent;
    std::istringstream words(text);
    bool first = true;
    for (std::string word; words >> word; first = false) {
        // A word longer than the line has a line to itself.
        if (!first && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line = std::string(indent, ' ');
            lineStart = indent;
        } else if (!first && line.size() > lineStart) {
            line += ' ';
        }
        line += word;
    }
    return out + line + "\n";
}

std::string sessionStepsHelp(std::size_t width) {
    std::size_t column = 0;
    for (const auto& k : stepKinds()) column = std::max(column, std::strlen(k.verb) + 1 + std::strlen(k.form));
    column += 4;
    // On a narrow terminal the meanings go under the forms.
    const bool beside = width >= column + 30;
    std::string out = wrapText("Steps, one a line or separated by ';' ('#' starts a comment; neither counts in \"quotes\"):",
                               width, 0, 0);
    for (const auto& k : stepKinds()) {
        const std::string head = "  " + std::string(k.verb) + (*k.form ? " " : "") + k.form;
        const std::size_t indent = beside ? column : 6;
        if (beside) {
            out += head + wrapText(k.meaning, width, indent, column).substr(head.size());
        } else {
            out += head + "\n" + wrapText(k.meaning, width, indent, indent);
        }
        out += std::string(indent, ' ') + "e.g. " + k.example + "\n";
    }
    std::string keys;
    for (const auto& name : keyNames()) keys += (keys.empty() ? "" : " ") + name;
    out += wrapText("KEY: a key's name after any of the modifiers shift+, ctrl+ (control+), option+ (alt+), cmd+ "
                    "(command+) and fn+; case does not matter (Escape, pagedown), a digit names its key (3 is "
                    "three), and code:N presses the key with key code N (0 to " +
                        std::to_string(kHighestKeyCode) +
                        "), named or not. The trace names keys the same way. The key names:",
                    width, 2, 0);
    out += wrapText(keys, width, 2, 2);
    out += wrapText("SECONDS: a decimal number from 0 to " + std::to_string(static_cast<long long>(kMaxStepSeconds)) +
                        ". Time is virtual: hold j 60 takes no minute.",
                    width, 2, 0);
    out += wrapText("Pagrove launches first; keys go through the simulated keyboard and its routing. Before the first "
                    "step runs, every step is checked: its form, keys, times, window numbers, applications, the "
                    "values and keys of set, and the settings window's tabs, controls and options.",
                    width, 0, 0);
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

// Where the user finds a close button among our windows, for a step that
// tried a window without one.
std::string closableHint() {
    if (const auto* view = settingsHostingView(); view && view->window())
        return "; the settings window, which has one, is window " + std::to_string(view->window()->windowNumber());
    return "; of Pagrove's windows only the settings window has one (the step \"settings\" opens it and gives its "
           "number)";
}

}  // namespace

std::string sessionExitStatuses() {
    return "Exit status: 0 when every step ran; 1 when a step failed while running (the trace notes it as an "
           "error, standard error names the step and the reason, and no later step runs), or when standard output "
           "cannot be written; 2 for a mistake found before anything runs: in the command line, the desktop file "
           "or the script, or a --defaults or --out folder that is not a folder or cannot be made; " +
           std::to_string(kPagroveStoppedStatus) +
           " when Pagrove itself stopped on a programming error (the trace up to there is printed, and standard "
           "error names the step).";
}

namespace {

// Holds a handler of the platform's for the length of a session: a stop
// and the settings' refused writes are the session's to tell.
class SessionHandlers {
public:
    SessionHandlers(FatalErrorHandler stop, std::function<void(const std::string&)> refusedWrite)
        : previousStop_(setFatalErrorHandler(std::move(stop))) {
        UserDefaults::setWriteFailureSink(std::move(refusedWrite));
    }
    ~SessionHandlers() {
        UserDefaults::setWriteFailureSink(nullptr);
        setFatalErrorHandler(std::move(previousStop_));
    }
    SessionHandlers(const SessionHandlers&) = delete;
    SessionHandlers& operator=(const SessionHandlers&) = delete;

private:
    FatalErrorHandler previousStop_;
};

}  // namespace

bool runSession(const std::vector<SessionStep>& steps, const SessionOptions& options, std::ostream& out) {
    // The trace is a view of the desktop's journal, streamed as it is
    // recorded: nothing of the history is kept.
    const auto view = makeJournalView(options.json, out);
    SessionRecorder recorder(*view);

    // A step that cannot do what it says: noted as an error in the trace,
    // said on the error stream, and the session ends there. The problem may
    // quote the script, control characters and all: escaped on the stream.
    std::optional<std::string> failure;
    const auto fail = [&](const std::string& place, const std::string& problem) {
        recorder.error(problem);
        if (options.errors)
            *options.errors << "pagrove: " << printableText(options.source) << ": " << place << ": "
                            << printableText(problem) << "\n";
        failure = problem;
    };

    // Where the session is, for a stop's message: the launch, then each step.
    std::string place = "launch";
    // Pagrove stopping on a programming error ends the program at once; what
    // the trace holds so far is printed first, and the stop is told as a
    // failed step is, with a status of its own.
    const auto stop = [&](const std::string& message) {
        recorder.stopped(message);
        out.flush();
        if (options.errors)
            *options.errors << "pagrove: " << printableText(options.source) << ": " << place
                            << ": Pagrove stopped: " << printableText(message) << std::endl;
        std::fflush(nullptr);
        if (options.endAfterStop) options.endAfterStop();
        std::_Exit(kPagroveStoppedStatus);
    };
    // A change of the settings that did not reach their file fails the step
    // that made it, and is told there alone.
    std::vector<std::string> refusedWrites;
    const SessionHandlers handlers(stop, [&](const std::string& message) { refusedWrites.push_back(message); });
    const auto refusal = [&]() -> std::optional<std::string> {
        if (refusedWrites.empty()) return std::nullopt;
        std::string problem = refusedWrites.front();
        if (refusedWrites.size() > 1)
            problem += " (and " + std::to_string(refusedWrites.size() - 1) + " more refused " +
                       (refusedWrites.size() == 2 ? "write" : "writes") + ")";
        refusedWrites.clear();
        return problem;
    };

    // The application starts as it does for a user: through its entry, which
    // hands over to the delegate.
    recorder.step("", "launch");
    PagroveApp::main();
    recorder.checkState();
    if (auto problem = refusal()) fail(place, *problem);

    auto& keyboard = sim::Keyboard::current();
    const SessionStep* previous = nullptr;
    for (const SessionStep& step : steps) {
        if (failure) break;
        place = step.place;
        {
            std::string text = step.verb;
            for (const auto& a : step.arguments) text += " " + a;
            recorder.step(step.place, text);
        }
        if (NSApplication::shared().isTerminated()) {
            fail(step.place, "Pagrove has quit" + (previous ? " (" + previous->place + ")" : std::string()) +
                           ", so this step and those after it cannot run");
            break;
        }
        previous = &step;
        std::vector<std::string> notes;
        std::optional<std::string> problem;
        const std::string& first = step.arguments.empty() ? std::string() : step.arguments[0];
        if (step.verb == "shortcut") {
            // The shortcut the user has recorded, pressed as keys.
            if (auto shortcut = GlobalShortcuts::shared().shortcut(toggleWith)) {
                keyboard.press(shortcut->keyCode, shortcut->eventFlags());
                keyboard.release(shortcut->keyCode, shortcut->eventFlags());
            } else {
                problem = "no shortcut is recorded, so there is nothing to press";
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
            const auto number = static_cast<std::uint32_t>(std::stoul(first));
            const sim::Window* window = sim::Desktop::current().windowNumbered(number);
            if (WindowServer::shared().windowWithNumber(number)) sim::clickWindow(number);
            else if (!window) problem = "no window numbered " + first + " on the desktop";
            else if (!window->onScreen) problem = "window " + first + " is not on screen, so it cannot be clicked";
            else sim::clickWindow(number);
        } else if (step.verb == "set") {
            notes.push_back(setSetting(first, step.arguments[1]));
        } else if (step.verb == "screenshot") {
            std::error_code ec;
            std::filesystem::create_directories(options.outputDirectory, ec);
            const auto path = options.outputDirectory / (first + ".png");
            std::string why;
            if (ec) problem = "could not write " + path.string() + ": " + ec.message();
            else if (!sim::renderDesktopPNG(path, &why)) problem = "could not write " + path.string() + ": " + why;
            else notes.push_back("wrote " + path.string());
        } else if (step.verb == "url") {
            std::vector<NSURL> urls;
            for (const auto& text : step.arguments) urls.push_back(*NSURL::URLWithString(text));
            NSApplication::shared().openURLs(urls);
        } else if (step.verb == "activate") {
            // The user clicks the application (its icon or a window): a click
            // closes an open menu, even when the application is in front.
            sim::Menus::current().closeMenu();
            // Looked up again: the application may have quit since the script was read.
            if (auto pid = findApplication(first)) sim::activateApplication(*pid);
            else problem = "no application " + inQuotes(first) + " runs now";
        } else if (step.verb == "grant" || step.verb == "revoke") {
            // The delegate re-checks 0.1 s after the notification: let that pass.
            sim::setAccessibilityTrusted(step.verb == "grant");
            RunLoop::main().advance(0.2);
        } else if (step.verb == "menu") {
            std::string error;
            if (!sim::Menus::current().openStatusItemMenu(0, &error)) problem = error;
            else notes.push_back("items: " + menuItemPaths());
        } else if (step.verb == "choose") {
            std::string path;
            for (const auto& w : step.arguments) path += (path.empty() ? "" : " ") + w;
            std::string error;
            if (!sim::Menus::current().chooseItem(path, &error)) problem = error;
        } else if (step.verb == "reopen") {
            NSApplication::shared().reopen();
        } else if (step.verb == "close") {
            // The user clicks the window's close button: a click elsewhere
            // closes an open menu first. A window without one (the overlay,
            // the dimming panel, the permission panel) cannot be closed so.
            sim::Menus::current().closeMenu();
            const auto number = static_cast<std::uint32_t>(std::stoul(first));
            if (auto* window = WindowServer::shared().windowWithNumber(number)) {
                if (!window->performClose()) problem = windowLabel(number) + " has no close button, so the user cannot close it" + closableHint();
            } else {
                problem = "Pagrove has no window numbered " + first;
            }
        } else if (isSettingsStep(step.verb)) {
            std::optional<sim::KeyChord> key;
            if (step.verb == "record") key = parseKey(first);
            auto outcome = runSettingsStep(step, options.outputDirectory, key);
            notes.insert(notes.end(), outcome.notes.begin(), outcome.notes.end());
            problem = std::move(outcome.error);
        } else if (step.verb == "quit") {
            NSApplication::shared().terminate();
        }
        // What the session itself has to say of the step.
        for (const auto& n : notes) recorder.note("session", n);
        if (!problem) problem = refusal();
        if (problem) fail(step.place, *problem);
        recorder.checkState();
        // Output that cannot be written ends the session: nobody sees it.
        if (failure || !out.flush()) break;
    }
    keyboard.releaseAll();
    recorder.checkState();
    return !failure;
}
