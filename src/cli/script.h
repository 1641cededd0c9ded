#pragma once
// A session's script read into steps and checked before anything runs.
//
// Script steps, one a line (or separated by ';'); '#' starts a comment, and
// neither ';' nor '#' counts inside "double quotes". The steps, their forms,
// meanings and examples are one table in script.cpp, which the help is
// made from (sessionStepsHelp()) and which names each kind's check and run,
// so that a new kind of step is one row there and its two functions:
//   shortcut | press KEY | release KEY | tap KEY | hold KEY SECONDS |
//   wait SECONDS | click NUMBER | set KEY VALUE | screenshot NAME | url URL |
//   activate APP | grant | revoke | menu | choose TITLE>PATH | reopen |
//   close NUMBER | quit
// and for the settings window (cli/settings_steps.h):
//   settings | tab TITLE | toggle LABEL... on|off | slide LABEL... VALUE |
//   pick LABEL...>OPTION | record KEY | hover LABEL... | clear-shortcut |
//   picture NAME
//
// Arguments are checked when the script is read (against the current
// desktop for applications, keys and window numbers, and against the
// settings window's tabs and controls), so a mistake stops the session
// before any step runs.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

#include "cli/steps.h"

struct SettingsPanes;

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
    // Set when the script is read: the run of the step's kind, from the
    // step table, and for a step that names a control of the settings
    // window, the panes its names were checked against.
    StepRun run = nullptr;
    std::shared_ptr<const SettingsPanes> settingsPanes;
};

class SettingsStepCheck;

// One step being read: the check of its kind (the step table's) looks at
// its arguments here, and a mistake names the script, the line and the
// problem. A check may leave with the step what its run needs of the check.
class StepCheck {
public:
    StepCheck(SessionStep& step, const std::string& source, SettingsStepCheck& settings)
        : step(step), settings(settings), source_(source) {}

    SessionStep& step;
    // The settings window's steps are checked against its panes, laid out
    // once for the whole script.
    SettingsStepCheck& settings;

    [[noreturn]] void fail(const std::string& problem) const;
    // Exactly `count` arguments, else "VERB takes FORM".
    void expect(std::size_t count, const std::string& form) const;
    void key(std::size_t i) const;
    void time(std::size_t i) const;
    // A window number: 1 to 2^32 - 1, and one that a window has or may
    // have; with `oursOnly`, not another application's.
    std::uint32_t windowNumber(std::size_t i, bool oursOnly) const;
    // The name of a picture file (`what`: "screenshot", "picture"), which
    // never leaves the output folder.
    void pictureName(std::size_t i, const std::string& what) const;

private:
    const std::string& source_;
};

// A step as the trace shows it: its verb and arguments, a URL that holds a
// space, ';', '#', '"' or '\\' in quotes again, as the script has it.
std::string stepText(const SessionStep& step);

// How a script's steps are placed in messages.
enum class StepPlaces { lines, numbers };

// Reads a script; `source` names it in messages. Applications named by
// `activate` must be on the current desktop, running or launching later.
std::vector<SessionStep> parseSessionScript(const std::string& text, const std::string& source,
                                            StepPlaces places = StepPlaces::lines);

// The longest time one `wait` or `hold` may take, in seconds. A key held at
// the fastest speed posts some 4,200 events a second, so this bounds a
// step to about 2.5 million of them; longer times are several steps.
inline constexpr double kMaxStepSeconds = 600;

// The steps with their forms, meanings and an example each, and the key
// names, for --help: lines at most `width` characters long where the words
// allow.
std::string sessionStepsHelp(std::size_t width = 100);

// A paragraph's words in lines of at most `width` characters (a longer word
// has a line to itself); the first line is indented by `firstIndent`, the
// others by `indent`.
std::string wrapText(const std::string& text, std::size_t width, std::size_t indent, std::size_t firstIndent);

// What `pagrove` plays when given nothing else.
const std::string& demoSessionScript();

// A step's time: a plain decimal number from 0 to kMaxStepSeconds.
std::optional<double> stepSeconds(const std::string& text);

// The desktop's application with that bundle identifier or process
// identifier, running now or at another time (of several with one bundle
// identifier, the one running now, else the first listed): for checking a
// script before anything runs, and for `activate` when it runs.
std::optional<pid_t> findApplication(const std::string& id);
