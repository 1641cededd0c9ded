/*
 * Reads a session script into checked steps and writes the help that lists them.
 * parseSessionScript cuts each line into steps at ';' and before '#' (stepsOfLine) and looks up
 * each step's first word in kStepKinds. It collects the step's arguments, with everything after
 * `restAfter` words kept as one, then runs the row's check through a StepCheck and keeps the row's
 * run function on the step. StepCheck's members throw SessionScriptError, naming the source and
 * the step's place, so the first mistake ends the parse before any step runs. The window and
 * application checks read sim::Desktop::current(), so the desktop must be loaded before a script
 * is parsed.
 */
#include "cli/script.h"
#include "cli/quoted_text.h"
#include "cli/key_names.h"
#include "cli/setting_values.h"
#include "cli/settings_steps.h"

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <type_traits>

#include "platform/foundation/url.h"
#include "platform/sim/desktop.h"

using namespace platform;

// A step's time: a plain decimal number from 0 to kMaxStepSeconds.
std::optional<double> stepSeconds(const std::string& text) {
    // The character filter shuts out what strtod would otherwise take: "inf", "nan", hexadecimal
    // such as "0x10", and leading spaces.
    if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string::npos) return std::nullopt;
    char* end = nullptr;
    // `end` must reach the end of the text, so "1.2.3" (strtod stops at the second '.') is
    // refused; "1e999" overflows to infinity and fails isfinite; "-0" reads as 0 and passes.
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(v) || v < 0 || v > kMaxStepSeconds) return std::nullopt;
    return v;
}

// An id of one to nine digits is a process identifier and must be one the desktop lists; nine
// digits keep std::stol in range. Anything else, ten digits or more included, is matched as a
// bundle identifier: the first running application with it, else the first listed, else none.
std::optional<pid_t> findApplication(const std::string& id) {
    auto& d = sim::Desktop::current();
    if (!id.empty() && id.find_first_not_of("0123456789") == std::string::npos && id.size() < 10) {
        const pid_t pid = static_cast<pid_t>(std::stol(id));
        if (d.app(pid)) return pid;
        return std::nullopt;
    }
    // Of several with that bundle identifier, the one running now.
    std::optional<pid_t> listed;
    for (const auto& app : d.apps) {
        if (!app.bundleIdentifier || *app.bundleIdentifier != id) continue;
        if (d.isRunning(app)) return app.pid;
        if (!listed) listed = app.pid;
    }
    return listed;
}

namespace {

// Any decimal number, for saying why a time is refused.
std::optional<double> plainNumber(const std::string& text) {
    // Uses the same filter as stepSeconds but has no range, so time() can tell a time that is too
    // long from text that is no number at all.
    if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string::npos) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return std::nullopt;
    return v;
}

}  // namespace

// Always throws, so a check that calls it stops there; callers rely on this and put nothing after
// a failing branch.
void StepCheck::fail(const std::string& problem) const {
    throw SessionScriptError(source_ + ": " + step.place + ": " + problem);
}

// The count must match exactly: one argument too many fails just as one too few does.
void StepCheck::expect(std::size_t count, const std::string& form) const {
    if (step.arguments.size() != count) fail(inQuotes(step.verb) + " takes " + form);
}

// Uses at(), which throws std::out_of_range for a missing argument, so each check calls expect
// before key.
void StepCheck::key(std::size_t i) const {
    if (!parseKey(step.arguments.at(i))) fail(keyProblem(step.arguments[i]));
}

// Chooses between two messages: "900000000" (above kMaxStepSeconds) is told as too long, while
// "abc" or "-1" (plainNumber gives -1, which is not above the limit) is told as not a time.
void StepCheck::time(std::size_t i) const {
    const std::string& text = step.arguments.at(i);
    if (stepSeconds(text)) return;
    if (auto n = plainNumber(text); n && *n > kMaxStepSeconds)
        fail(inQuotes(text) + " seconds is longer than a step may take: at most " +
             std::to_string(static_cast<long long>(kMaxStepSeconds)) +
             " seconds (a key held that long at the fastest speed posts some 2.5 million events); "
             "split it into several steps");
    fail(inQuotes(text) + " is not a time in seconds (0 to " + std::to_string(static_cast<long long>(kMaxStepSeconds)) +
         ")");
}

// The desktop's windows are known now; ours open later and take numbers
// above the highest in use.
std::uint32_t StepCheck::windowNumber(std::size_t i, bool oursOnly) const {
    // The size test runs before either stoull, so stoull never sees more than ten digits and
    // cannot throw; ten digits may still exceed 32 bits, hence the range test, and 0 is refused.
    const std::string& text = step.arguments.at(i);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 10 ||
        std::stoull(text) > std::numeric_limits<std::uint32_t>::max() || std::stoull(text) == 0)
        fail(inQuotes(text) + " is not a window number (a whole number from 1 to 4294967295)");
    const auto n = static_cast<std::uint32_t>(std::stoull(text));
    auto& d = sim::Desktop::current();
    std::uint32_t highest = 0;
    // The highest number among all the desktop's windows, whoever owns them.
    for (const auto& w : d.windows) highest = std::max(highest, w.number);
    // A number that exists is taken; with `oursOnly` (the close step) it must also belong to
    // Pagrove's own process.
    if (const sim::Window* w = d.windowNumbered(n)) {
        if (oursOnly && w->owner != d.selfPid())
            fail("window " + text + " belongs to another application (pid " + std::to_string(w->owner) +
                 "), not to Pagrove");
        return n;
    }
    // A missing number at or below the highest is a gap and is refused; one above it passes, as a
    // window Pagrove will open later. With windows 1 to 6, "7" passes and an absent "4" fails.
    // When the highest is already the 32-bit maximum, highest + 1 would wrap to 0, so the test is
    // skipped.
    if (n <= highest && highest < std::numeric_limits<std::uint32_t>::max())
        fail("no window numbered " + text + " on the desktop (Pagrove's own windows take numbers from " +
             std::to_string(highest + 1) + " as they open)");
    return n;
}

void StepCheck::pictureName(std::size_t i, const std::string& what) const {
    // The argument comes from word(), so it is never empty and front() has a character to read.
    const std::string& name = step.arguments.at(i);
    // A bare name: it never leaves the output folder.
    if (name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.") !=
            std::string::npos || name.front() == '.')
        fail(inQuotes(name) + " is not a " + what + " name: ASCII letters, digits, '-', '_' and '.', not starting "
             "with '.'");
    // Length is checked only after the characters, so a long name with a bad character gets the
    // character message.
    if (name.size() > 200) fail(inQuotes(name) + " is not a " + what + " name: it is at most 200 characters long");
}

namespace {

// A function that a row of the step table must name: a row that leaves it
// out, or names nullptr, does not compile. A step that no check reads or no
// run handles would be read as written and then pass as done.
template <typename F>
struct Required {
    // Accepts any function pointer or lambda that converts to F; a literal nullptr is kept out by
    // the constraint, so a table row without its function does not compile.
    template <typename G>
        requires std::convertible_to<G, F> && (!std::is_null_pointer_v<G>)
    constexpr Required(G function) : call(function) {}
    F call;
};

// A kind of step: how it is written, what it does, an example (with the
// steps it needs before it, so that it runs as it stands on the sample
// desktop), the check of its arguments and what it does when it runs. The
// help is made from this table, and a session runs each step by its row.
struct StepKind {
    // Matched exactly and with case, against the step's first word.
    const char* verb;
    // Empty for a step that takes nothing; the help then writes the verb with no space after it.
    const char* form;
    const char* meaning;
    // Printed after "e.g." in the help, and written so that it runs as it stands on the sample
    // desktop.
    const char* example;
    // After this many words the rest of the step is one argument, spaces
    // and all (a setting's value); -1 when every word is an argument.
    int restAfter;
    // Throws through StepCheck when the arguments do not fit; returns nothing on success.
    Required<void (*)(const StepCheck&)> check;
    // Copied onto each parsed step, so a session calls it without looking the row up again.
    Required<StepRun> run;
};

// For steps written as the verb alone: any word after it fails.
void noArguments(const StepCheck& c) { c.expect(0, "nothing"); }
void oneKey(const StepCheck& c) {
    c.expect(1, "a key, such as j, shift+g, cmd+comma or fn+downArrow");
    c.key(0);
}

// Row order is both the order the help lists the steps in and the order of the lookup. For "set",
// restAfter 1 makes "set x "a b" c" give the arguments x and "a b" c; for "url", restAfter 0 keeps
// the whole rest as one argument, which urlsOf splits afterwards.
constexpr StepKind kStepKinds[] = {
        {"shortcut", "", "press the recorded global shortcut as keys (Control+Command+Space at first)", "shortcut",
         -1, noArguments, runShortcut},
        {"press", "KEY",
         "a key goes down (and repeats while it stays down); a key still down when the session ends is released "
         "then",
         "press j", -1, oneKey, runPress},
        {"release", "KEY", "the key goes up", "release j", -1, oneKey, runRelease},
        {"tap", "KEY",
         "press and release a key at once; no time passes while it is down, so a scroll key tapped scrolls nothing "
         "(hold scrolls)",
         "tap tab", -1, oneKey, runTap},
        {"hold", "KEY SECONDS", "press, let the time pass (the key repeats and scrolls), release", "hold j 0.5", -1,
         [](const StepCheck& c) {
             // expect comes first so that key(0) and time(1) always find their arguments.
             c.expect(2, "a key and a time in seconds");
             c.key(0);
             c.time(1);
         }, runHold},
        {"wait", "SECONDS", "let virtual time pass", "wait 1", -1,
         [](const StepCheck& c) {
             c.expect(1, "a time in seconds");
             c.time(0);
         }, runWait},
        {"click", "NUMBER",
         "the user clicks the window with that number (another application's or Pagrove's) where it is seen: at "
         "its centre, else (the centre off screen or under another window) at the middle of its largest part in "
         "view, and the trace says where; the step fails on a window not on screen, of an application not running "
         "then, off every screen or under other windows, naming them. A window that ignores the mouse (the "
         "overlay, the dimming panel) lets the click at its centre through to the topmost window there that takes "
         "clicks, in front of it or behind (the trace says which)",
         "click 3", -1,
         [](const StepCheck& c) {
             c.expect(1, "a window number");
             c.windowNumber(0, false);
         }, runClick},
        {"set", "KEY VALUE",
         "store a setting from outside, as another program would (no control reacts): a number, true or "
         "false, \"a quoted text\", for shortcut.NAME a shortcut {\"carbonKeyCode\":49,\"carbonModifiers\":4352} "
         "or false; any other value is stored as the text it is. Where Pagrove does not take the value, the trace "
         "says what it reads instead",
         "set scrollingSpeed fastest", 1,
         [](const StepCheck& c) {
             // The rest of the step is one argument, so this fails only when the value is missing.
             c.expect(2, "a setting's key and a value");
             try {
                 // An invalid_argument thrown by the value parser becomes this step's failure; the
                 // value is checked before the key.
                 sessionSettingValue(c.step.arguments[0], c.step.arguments[1]);
             } catch (const std::invalid_argument& e) {
                 c.fail(e.what());
             }
             if (auto problem = settingKeyProblem(c.step.arguments[0])) c.fail(*problem);
         }, runSet},
        {"screenshot", "NAME",
         "write a picture of the screens to NAME.png in the --out folder, one pixel per point (at most 32767 a "
         "side, else the step fails; windows of applications not running left out); NAME is ASCII letters, "
         "digits, '-', '_' and '.', at most 200 characters, not starting with '.'",
         "screenshot engaged", -1,
         [](const StepCheck& c) {
             c.expect(1, "a name");
             c.pictureName(0, "screenshot");
         }, runScreenshot},
        {"url", "URL...",
         "the system opens URLs of ours, handed over together; quote a URL that holds '#' or ';' "
         "(\"pagrove://toggle#x\")",
         "url pagrove://toggle", 0,
         [](const StepCheck& c) {
             // No expect here, because any number of URLs from one up is allowed; each must parse
             // as an NSURL.
             if (c.step.arguments.empty()) c.fail("\"url\" takes one or more URLs, such as pagrove://toggle");
             for (const auto& url : c.step.arguments)
                 if (!NSURL::URLWithString(url)) c.fail(inQuotes(url) + " is not a URL");
         }, runUrl},
        {"activate", "APP",
         "the user activates an application, by bundle identifier or process identifier (a click: an open menu "
         "closes); the step fails when it is not running then",
         "activate com.brave.Browser", -1,
         [](const StepCheck& c) {
             c.expect(1, "an application's bundle identifier or process identifier");
             // Checks only that the desktop lists the application; whether it is running is left
             // to when the step runs.
             if (!findApplication(c.step.arguments[0]))
                 c.fail("no application " + inQuotes(c.step.arguments[0]) + " on the desktop");
         }, runActivate},
        {"grant", "", "the accessibility permission is granted; 0.2 s then pass", "grant", -1, noArguments, runGrant},
        {"revoke", "", "the accessibility permission is revoked; 0.2 s then pass", "revoke", -1, noArguments, runRevoke},
        {"menu", "", "open the status item's menu (its items are traced)", "menu", -1, noArguments, runMenu},
        {"choose", "TITLE>PATH", "choose an item of the open menu by its titles, submenus joined by '>'",
         "menu; choose Not working on ...>Report by email", -1,
         [](const StepCheck& c) {
             // Only checks that a title path is present; the titles themselves are not checked
             // against a menu here.
             if (c.step.arguments.empty()) c.fail("\"choose\" takes a menu item's title path, such as Quit");
         }, runChoose},
        {"reopen", "", "the user opens Pagrove again while it runs", "reopen", -1, noArguments, runReopen},
        {"close", "NUMBER",
         "click the close button of Pagrove's window with that number: the settings window has one (the settings "
         "step gives its number); the overlay, the dimming panel and the permission panel have none, and the step "
         "fails on them, as on a window not on screen (closed already)",
         "settings; close 7", -1,
         [](const StepCheck& c) {
             c.expect(1, "a window number");
             c.windowNumber(0, true);
         }, runClose},
        {"settings", "", "open the settings window as the user does, with the status menu's settings item",
         "settings", -1, noArguments, runSettings},
        {"tab", "TITLE", "show a tab of the settings window", "settings; tab Looks", -1, checkTab, runTab},
        {"toggle", "LABEL... on|off", "switch a toggle of the settings window, named by its label",
         "settings; tab Extra; toggle Allow cycling through Areas on", -1, checkToggle, runToggle},
        {"slide", "LABEL... VALUE",
         "move a slider of the settings window; where two share a label, their section's header comes first, "
         "joined by '>'",
         "settings; tab Looks; slide Non Primary Areas>Opacity: 0.8", -1, checkSlide, runSlide},
        {"pick", "LABEL...>OPTION", "pick an option of a pop-up menu of the settings window", "settings; tab Looks; pick Color:>VoiceOver", -1, checkPick, runPick},
        {"record", "KEY", "click the shortcut recorder, then press the key on the keyboard (it goes to our key window)",
         "settings; record cmd+shift+k", -1, checkRecord, runRecord},
        {"hover", "LABEL...",
         "move the pointer onto a control of the settings window and let it rest there; the trace says which help "
         "tag shows. Where two share a label, their section's header comes first, joined by '>'",
         "settings; tab Scrolling; hover Speed:", -1, checkHover, runHover},
        {"clear-shortcut", "", "clear the recorded shortcut", "settings; clear-shortcut", -1, checkClearShortcut, runClearShortcut},
        {"picture", "NAME",
         "write a picture of the settings window alone, title bar and all, to NAME.png in the --out folder: "
         "the size the trace gives the window, the same wherever it sits; NAME follows the rules of "
         "screenshot's",
         "settings; picture general", -1, checkPicture, runPicture},
        {"quit", "", "end Pagrove; it is the last step (a step after it is a mistake)", "quit", -1, noArguments, runQuit},
};

// A script line cut into steps at ';' and before '#'; neither counts inside
// "double quotes" (a backslash there keeps the next character). The comment,
// '#' and all, goes to `comment`; `unclosed` tells that the last step opens
// a quote it does not close (the steps before it are whole, and are checked
// first, so that the mistake is placed at its own step).
std::vector<std::string> stepsOfLine(const std::string& line, std::string& comment, bool& unclosed) {
    // Starts with one empty part, so a line without ';' gives exactly one; empty parts from ";;"
    // or a blank line are skipped later, because their verb is empty. The quote characters and
    // backslashes stay in the part: `url "a;b" # c` gives the part `url "a;b" ` and the comment "#
    // c".
    std::vector<std::string> parts(1);
    bool quoted = false;
    comment.clear();
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            parts.back() += c;
            // Inside quotes a backslash and the character after it are both kept, so \" does not
            // close the quote.
            if (c == '\\' && i + 1 < line.size()) parts.back() += line[++i];
            else if (c == '"') quoted = false;
        } else if (c == '#') {
            comment = line.substr(i);
            break;
        } else if (c == ';') {
            parts.emplace_back();
        } else {
            parts.back() += c;
            // Outside quotes a backslash is plain, and only a '"' opens a quote.
            quoted = c == '"';
        }
    }
    // Set only when the line ends inside a quote, and that can only be the last part.
    unclosed = quoted;
    return parts;
}

// The six C white-space characters, tested directly and not through the locale.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n'; }

// The URLs of a `url` step: words, where a word in "double quotes" may hold
// '#' and ';' (a backslash keeps the next character).
std::vector<std::string> urlsOf(const std::string& text, const std::function<void(const std::string&)>& fail) {
    // `fail` is expected to throw; the quoted form strips its quotes and backslashes, while an
    // unquoted word is kept as typed. `"a b" c` gives a b and c; `"a"b` fails, because a quoted
    // URL must end at a space.
    std::vector<std::string> urls;
    std::size_t i = 0;
    while (true) {
        while (i < text.size() && isSpace(text[i])) ++i;
        if (i == text.size()) break;
        std::string url;
        if (text[i] == '"') {
            bool closed = false;
            // The loop's ++i also steps past the closing quote, so `i` is left just after it for
            // the space test.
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

// Why a word names no step, with the nearest step where one is near (a
// slip of the fingers, or a capital letter: steps are written in lower case).
std::string unknownStep(const std::string& verb) {
    // Built once, from the table's verbs.
    static const std::vector<std::string> verbs = [] {
        std::vector<std::string> all;
        for (const auto& k : kStepKinds) all.emplace_back(k.verb);
        return all;
    }();
    std::string problem = "unknown step " + inQuotes(verb) + " (";
    // The number of edits allowed grows with the word: a third of its length, at least one. So
    // "hol" (1 edit) finds hold, and "HOLD" finds it too, since case does not count.
    if (const auto nearest = nearestName(verb, verbs, std::max<std::size_t>(1, verb.size() / 3), 40))
        problem += "did you mean " + *nearest + "? ";
    return problem + "pagrove --help lists the steps)";
}

}  // namespace

// Writes a step back as script text that reads back into the same arguments. Only url arguments
// are quoted: those holding white space, ';', '#', '"' or '\', and an empty one, which would
// vanish unquoted. Inside the quotes '"' and '\' get a backslash, which urlsOf removes again.
std::string stepText(const SessionStep& step) {
    std::string text = step.verb;
    for (const auto& a : step.arguments) {
        text += ' ';
        // A URL read from quotes goes back into them, so that its ';' or '#'
        // reads as part of it, not as the end of the step.
        const bool quote = step.verb == "url" && (a.empty() || a.find_first_of(" \t\r\v\f\n;#\"\\") != std::string::npos);
        if (!quote) {
            text += a;
            continue;
        }
        text += '"';
        for (const char c : a) {
            if (c == '"' || c == '\\') text += '\\';
            text += c;
        }
        text += '"';
    }
    return text;
}

// Parses every line and checks every step before returning; any mistake throws SessionScriptError,
// and no steps are returned then.
std::vector<SessionStep> parseSessionScript(const std::string& text, const std::string& source, StepPlaces places) {
    std::vector<SessionStep> steps;
    SettingsStepCheck settings;
    // A byte-order mark opening the text is no part of it, as for a desktop file.
    static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    // The mark is stripped only at the very start of the text; lines are counted after it.
    std::istringstream in(text.starts_with(kByteOrderMark) ? text.substr(kByteOrderMark.size()) : text);
    int lineNumber = 0;
    // "line N" for a script file, "step N" for --steps, where N is the count of steps kept so far
    // plus one, so skipped empty parts do not advance it.
    const auto place = [&] {
        return places == StepPlaces::lines ? "line " + std::to_string(lineNumber)
                                           : "step " + std::to_string(steps.size() + 1);
    };
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        const auto lineFail = [&](const std::string& problem) {
            throw SessionScriptError(source + ": " + place() + ": " + problem);
        };
        std::string comment;
        bool unclosed = false;
        const std::vector<std::string> parts = stepsOfLine(line, comment, unclosed);
        for (const std::string& part : parts) {
            // Only the last part can hold the unclosed quote, and the parts before it have already
            // been parsed and checked.
            if (unclosed && &part == &parts.back()) lineFail("a quoted text is not closed");
            std::size_t at = 0;
            auto word = [&]() {
                while (at < part.size() && isSpace(part[at])) ++at;
                const std::size_t start = at;
                while (at < part.size() && !isSpace(part[at])) ++at;
                return part.substr(start, at - start);
            };
            // The place is taken before the step is pushed, so in step numbering it names this
            // step.
            SessionStep step{lineNumber, place(), word(), {}, nullptr, nullptr};
            // A part that is blank, or holds only white space, is skipped.
            if (step.verb.empty()) continue;
            // Pagrove has ended by then: the step would be lost without a word.
            if (!steps.empty() && steps.back().verb == "quit")
                lineFail(inQuotes(step.verb) + " comes after \"quit\" (" + steps.back().place +
                         "), when Pagrove has ended; \"quit\" is the last step");
            // The lookup is exact and case-sensitive; unknownStep suggests the lower-case
            // spelling.
            const auto kind = std::ranges::find_if(kStepKinds, [&](const StepKind& k) { return step.verb == k.verb; });
            if (kind == std::end(kStepKinds)) lineFail(unknownStep(step.verb));
            // With restAfter -1 every word is taken; otherwise words are taken until restAfter of
            // them are in, and `at` is left where the rest begins.
            for (std::string w; (kind->restAfter < 0 || step.arguments.size() < std::size_t(kind->restAfter)) &&
                                !(w = word()).empty();)
                step.arguments.push_back(w);
            // The rest is trimmed at both ends, with its inner spacing kept; an empty rest adds
            // nothing, so "set x" has one argument and fails expect(2).
            if (kind->restAfter >= 0) {
                std::size_t end = part.size();
                while (at < end && isSpace(part[at])) ++at;
                while (end > at && isSpace(part[end - 1])) --end;
                if (end > at) step.arguments.push_back(part.substr(at, end - at));
            }
            // The single rest argument is split into URLs here; lineFail throws from inside urlsOf
            // on a bad quote.
            if (step.verb == "url" && !step.arguments.empty()) step.arguments = urlsOf(step.arguments[0], lineFail);
            // The one SettingsStepCheck made above is handed to every step's check, across all
            // lines.
            kind->check.call(StepCheck(step, source, settings));
            step.run = kind->run.call;
            steps.push_back(std::move(step));
        }
        // Steps given on the command line are one line, where a comment runs
        // to the end and would take the steps after it along without a word.
        if (const auto cut = comment.find(';'); places == StepPlaces::numbers && cut != std::string::npos) {
            // Only --steps is refused: with "tap j # x; tap k" the hidden text "tap k" would never
            // run, while a comment whose ';' is followed only by spaces passes.
            std::string hidden = comment.substr(cut + 1);
            // find_first_not_of gives npos for an all-blank string, and the min turns that into
            // the whole length, so everything is erased.
            hidden.erase(0, std::min(hidden.size(), hidden.find_first_not_of(" \t\r\v\f")));
            if (!hidden.empty())
                throw SessionScriptError(
                    source + ": " + (steps.empty() ? place() : steps.back().place) + ": the comment " +
                    inQuotes(comment) + " runs to the end of the line, so the steps after its ';' (" +
                    inQuotes(hidden) + ") would not run; write a step's '#' in \"quotes\", or put the steps "
                    "with their comments in a --script file");
        }
    }
    return steps;
}

// Splits on any white space, so newlines and runs of spaces in `text` collapse. The first line
// starts with firstIndent spaces and later lines with indent; the result always ends in a newline.
// With width 10 and indent 0, "aaa bbb ccc" gives "aaa bbb" and then "ccc", because 7 + 1 + 3
// exceeds 10.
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
    // The widest "verb form" pair, so that every meaning starts in the same column.
    for (const auto& k : kStepKinds) column = std::max(column, std::strlen(k.verb) + 1 + std::strlen(k.form));
    column += 4;
    // On a narrow terminal the meanings go under the forms.
    const bool beside = width >= column + 30;
    std::string out = wrapText("Steps, one a line or separated by ';' ('#' starts a comment, which runs to the end of "
                               "the line; neither counts in \"quotes\"). In --steps, all on one line, a comment "
                               "with a ';' in it would hide the steps after it and is refused:",
                               width, 0, 0);
    for (const auto& k : kStepKinds) {
        const std::string head = "  " + std::string(k.verb) + (*k.form ? " " : "") + k.form;
        const std::size_t indent = beside ? column : 6;
        if (beside) {
            // wrapText pads the first line out to `column`; cutting head.size() characters off it
            // leaves the meaning starting at `column` after the head. head is at most two
            // characters longer than the widest pair, and column adds four, so the cut never
            // reaches the meaning.
            out += head + wrapText(k.meaning, width, indent, column).substr(head.size());
        } else {
            // In the narrow layout the meaning begins on its own line, indented 6 like its later
            // lines.
            out += head + "\n" + wrapText(k.meaning, width, indent, indent);
        }
        out += std::string(indent, ' ') + "e.g. " + k.example + "\n";
    }
    std::string keys;
    // The key mapper's names, joined by single spaces and wrapped as one paragraph.
    for (const auto& name : keyNames()) keys += (keys.empty() ? "" : " ") + name;
    out += wrapText("KEY: a key's name after any of the modifiers shift+, ctrl+ (control+), option+ (alt+), cmd+ "
                    "(command+) and fn+; case does not matter (Escape, pagedown) but for a single capital letter, "
                    "which is the letter with Shift (G is shift+g), a digit names its key (3 is three), and code:N "
                    "presses the key with key code N (0 to " +
                        std::to_string(kHighestKeyCode) +
                        "), named or not. The trace names the key each event carries the same way, without the fn "
                        "that the arrows, the navigation and the function keys carry of themselves (tap pageDown "
                        "is traced pageDown), and as the key a laptop sends for fn with an arrow (tap fn+downArrow "
                        "is traced pageDown). The key names:",
                    width, 2, 0);
    out += wrapText(keys, width, 2, 2);
    out += wrapText("SECONDS: a decimal number from 0 to " + std::to_string(static_cast<long long>(kMaxStepSeconds)) +
                        ". Time is virtual: hold j 60 takes no minute.",
                    width, 2, 0);
    out += wrapText("Pagrove launches first; keys go through the simulated keyboard and its routing. Input goes "
                    "where the platform sends it: a click or a wheel to the topmost window at its point that is on "
                    "screen, of a running application, and takes the mouse; a key to the active application's key "
                    "window (to the application itself when it has none); nothing to a process that has quit. The "
                    "accessibility focus follows activations and quits. Before the first "
                    "step runs, every step is checked: its form, keys, times, window numbers, applications, the "
                    "values and keys of set, and the settings window's tabs, controls and options. When the last "
                    "step has run, or one has failed, the keys still held are released.",
                    width, 0, 0);
    return out;
}

// Built once and returned by reference; its '#' lines are comments that the parser skips. Its
// steps, such as `activate com.brave.Browser` and the window pictures, assume the built-in sample
// desktop.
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
