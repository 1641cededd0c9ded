#pragma once
// `pagrove session`: Pagrove launched through its entry on the simulated
// desktop and driven by a script the way a user drives it: keys pressed on
// the simulated keyboard (and routed by the window system, so the global
// shortcut and the key monitor see them as they would), time passing,
// clicks, the status menu, URLs, activations and the accessibility
// permission. Each step prints what happened, each key with the
// application that received it and what became of it.
//
// Script steps, one a line (or separated by ';'); '#' starts a comment, and
// neither ';' nor '#' counts inside "double quotes". The steps, their forms,
// meanings and examples are one table in session.cpp, which the help is
// made from (sessionStepsHelp()):
//   shortcut | press KEY | release KEY | tap KEY | hold KEY SECONDS |
//   wait SECONDS | click NUMBER | set KEY VALUE | screenshot NAME | url URL |
//   activate APP | grant | revoke | menu | choose TITLE>PATH | reopen |
//   close NUMBER | quit
// and for the settings window (cli/settings_steps.h):
//   settings | tab TITLE | toggle LABEL... on|off | slide LABEL... VALUE |
//   pick LABEL...>OPTION | record KEY | clear-shortcut | picture NAME
//
// Arguments are checked when the script is read (against the current
// desktop for applications, keys and window numbers, and against the
// settings window's tabs and controls), so a mistake stops the session
// before any step runs. A step that cannot do what it says while it runs
// (no such menu item, a control that is disabled, a picture that cannot be
// written) stops the session there: runSession says so and answers false.

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/foundation/user_defaults.h"

struct SessionOptions {
    bool json = false;
    std::filesystem::path outputDirectory = "out";
    // Where a failed step is reported besides the trace, and the script's
    // name there.
    std::ostream* errors = nullptr;
    std::string source = "script";
    // What ends the process once a stop has been told, in place of exiting
    // with kPagroveStoppedStatus: a fuzz harness aborts, so that the fuzzer
    // keeps the input as a crash.
    std::function<void()> endAfterStop;
};

// A script that cannot be run: the message names the line and the problem.
class SessionScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SessionStep {
    int line = 0;
    // Where the step is, for messages: "line 4", or "step 3" for steps given
    // on the command line, where every step is on one line.
    std::string place;
    std::string verb;
    std::vector<std::string> arguments;
};

// How a script's steps are placed in messages.
enum class StepPlaces { lines, numbers };

// Reads a script; `source` names it in messages. Applications named by
// `activate` must run on the current desktop.
std::vector<SessionStep> parseSessionScript(const std::string& text, const std::string& source,
                                            StepPlaces places = StepPlaces::lines);

// The longest time one `wait` or `hold` may take, in seconds. A key held at
// the fastest speed posts some 4,200 events a second, so this bounds a
// step to about 2.5 million of them; longer times are several steps.
inline constexpr double kMaxStepSeconds = 600;

// What `set KEY VALUE` stores for the value's text: true or false as a
// Boolean; a number (optional sign, digits, optional fraction and exponent)
// as an integer when it is a whole number that fits 64 bits, else as a
// double, and an error when beyond a double's range; "a quoted text" as the
// text inside (a backslash keeps the next character); for a shortcut key
// (shortcut.NAME) an unquoted {...} must be a shortcut's stored form and is
// stored as written; anything else is the text as written. A NUL byte is an
// error. Errors are std::invalid_argument with the problem.
platform::DefaultsValue sessionSettingValue(const std::string& key, const std::string& text);

// The steps with their forms, meanings and an example each, and the key
// names, for --help: lines at most `width` characters long where the words
// allow.
std::string sessionStepsHelp(std::size_t width = 100);

// A paragraph's words in lines of at most `width` characters (a longer word
// has a line to itself); the first line is indented by `firstIndent`, the
// others by `indent`.
std::string wrapText(const std::string& text, std::size_t width, std::size_t indent, std::size_t firstIndent);

// The status a program running a session ends with when Pagrove itself
// stops on a programming error (see runSession).
inline constexpr int kPagroveStoppedStatus = 3;

// The exit statuses of a session, as help says them.
std::string sessionExitStatuses();

// What `pagrove` plays when given nothing else.
const std::string& demoSessionScript();

// Launches Pagrove on the current simulated desktop, then runs the steps,
// printing a trace ("launch" first). A step that fails is noted in the trace
// as an error and stops the session: false, with "SOURCE: PLACE: problem"
// written to options.errors when it is set. Pagrove quitting before the
// last step is such a failure too (the steps left would be lost without a
// word), and so is a change of the settings that could not be written to
// their folder (at the launch too).
//
// Pagrove stopping on a programming error (the platform's fatalError) does
// not return: the trace so far is printed with the stop noted as an error,
// "SOURCE: PLACE: Pagrove stopped: MESSAGE" goes to options.errors, and the
// process ends with kPagroveStoppedStatus.
bool runSession(const std::vector<SessionStep>& steps, const SessionOptions& options, std::ostream& out);
