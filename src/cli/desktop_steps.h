#pragma once
// The session steps where the user acts on the desktop's windows and
// applications: a click on a window, a click on one of Pagrove's close
// buttons, activating an application. Each does what the user's click does
// and only where the user could click: a window that is not on screen, or
// an application that is not running at that moment, fails the step with
// the reason and changes nothing.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What such a step did, for the trace, or why it could not.
struct DesktopStepOutcome {
    std::vector<std::string> notes;
    std::optional<std::string> error;
};

// `click NUMBER`: a window that ignores the mouse lets the click through at
// its centre to the window beneath it, and the note says where it went.
DesktopStepOutcome clickStep(std::uint32_t number);
// `close NUMBER`: the close button of Pagrove's window.
DesktopStepOutcome closeStep(std::uint32_t number);
// `activate APP`: by bundle identifier or process identifier.
DesktopStepOutcome activateStep(const std::string& application);

// The application a script's `activate APP` names, before anything runs: one
// the desktop lists, running now or launching later; none when there is no
// such application.
std::optional<pid_t> applicationOnDesktop(const std::string& application);
