#pragma once
// `pagrove session`: Pagrove driven by a script on the simulated desktop,
// the way a user drives it: the global shortcut, keys pressed, held and
// released, time passing, clicks on windows, settings changes and
// screenshots. Each step prints what happened.
//
// Script steps, one a line (or separated by ';'); '#' starts a comment:
//   shortcut                 press the global shortcut (Control+Command+Space)
//   press KEY | release KEY  a key going down or up, e.g. j, shift+g, ctrl+d, cmd+comma, 3
//   tap KEY                  press and release
//   hold KEY SECONDS         press, let time pass, release
//   wait SECONDS             let time pass
//   click NUMBER             the user clicks the window with that number
//   set KEY VALUE            change a setting (true, false, a number or a text)
//   screenshot NAME          write NAME.png into the output folder

#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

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

// Reads a script; `source` names it in messages.
std::vector<SessionStep> parseSessionScript(const std::string& text, const std::string& source);

// What `scripts/run.sh` shows when given nothing else.
const std::string& demoSessionScript();

// Runs the steps on the current simulated desktop, printing a trace.
void runSession(const std::vector<SessionStep>& steps, const SessionOptions& options, std::ostream& out);
