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
// desktop for applications, keys and window numbers), so a mistake stops
// the session before any step runs.

#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/foundation/user_defaults.h"

struct SessionOptions {
    bool json = false;
    std::filesystem::path outputDirectory = "out";
};

// A script that cannot be run: the message names the line and the problem.
class SessionScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SessionStep {
    int line = 0;
    std::string verb;
    std::vector<std::string> arguments;
};

// Reads a script; `source` names it in messages. Applications named by
// `activate` must run on the current desktop.
std::vector<SessionStep> parseSessionScript(const std::string& text, const std::string& source);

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

// The steps with their forms, meanings and an example each, for --help.
std::string sessionStepsHelp();

// What `pagrove` plays when given nothing else.
const std::string& demoSessionScript();

// Launches Pagrove on the current simulated desktop, then runs the steps,
// printing a trace ("launch" first).
void runSession(const std::vector<SessionStep>& steps, const SessionOptions& options, std::ostream& out);
