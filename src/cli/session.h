#pragma once
// `pagrove session`: Pagrove launched through its entry on the simulated
// desktop and driven by a script the way a user drives it: keys pressed on
// the simulated keyboard (and routed by the window system, so the global
// shortcut and the key monitor see them as they would), time passing,
// clicks, the status menu, URLs, activations and the accessibility
// permission. Each step prints what happened, each key with the
// application that received it and what became of it.
//
// Script steps, one a line (or separated by ';'); '#' starts a comment:
//   shortcut                 press the recorded global shortcut (Control+Command+Space at first)
//   press KEY | release KEY  a key going down or up, e.g. j, shift+g, ctrl+d, cmd+comma, 3, fn+downArrow
//   tap KEY                  press and release
//   hold KEY SECONDS         press, let time pass (the key repeats), release
//   wait SECONDS             let time pass
//   click NUMBER             the user clicks the window with that number
//   set KEY VALUE            change a setting (true, false, a number or a text)
//   screenshot NAME          write NAME.png into the output folder
//   url TEXT                 the system opens a URL of ours, e.g. pagrove://toggle
//   activate APP             the user activates an application (bundle identifier or pid)
//   grant | revoke           the accessibility permission changes; 0.2 s then pass
//   menu                     open the status item's menu
//   choose TITLE>PATH        choose an item of the open menu, e.g. Not working on ...>Report by email
//   reopen                   the user opens Pagrove again
//   close NUMBER             close our window with that number
//   quit                     end Pagrove; later steps do not run
//
// Arguments are checked when the script is read (against the current
// desktop for applications), so a mistake stops the session before any
// step runs.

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

// Reads a script; `source` names it in messages. Applications named by
// `activate` must run on the current desktop.
std::vector<SessionStep> parseSessionScript(const std::string& text, const std::string& source);

// What `scripts/run.sh` shows when given nothing else.
const std::string& demoSessionScript();

// Launches Pagrove on the current simulated desktop, then runs the steps,
// printing a trace ("launch" first).
void runSession(const std::vector<SessionStep>& steps, const SessionOptions& options, std::ostream& out);
