#pragma once
// The session steps that work Pagrove's settings window as the user does:
// opening it from the status menu, switching tabs, operating its controls
// by their labels, recording and clearing the shortcut, and pictures of it.
//
//   settings                  open the settings window through the status menu's settings item (and say
//                             its window number)
//   tab TITLE                 show another tab, e.g. tab Looks
//   toggle LABEL... on|off    switch a toggle, e.g. toggle Hide it on
//   slide LABEL... VALUE      move a slider, e.g. slide Non Primary Areas>Opacity: 0.8
//   pick LABEL...>OPTION      pick an option, e.g. pick Color:>VoiceOver
//   record KEY                click the shortcut recorder, then press KEY on the keyboard
//                             (a plain key, such as j, makes no shortcut and leaves it recording)
//   hover LABEL...            move the pointer onto a control, let it rest; says which help tag shows
//   clear-shortcut            clear the recorded shortcut
//   picture NAME              write NAME.png of the settings window alone (title bar and all) into the
//                             output folder
//
// A label is what the control shows ("Hue:"); when two controls on a tab
// share one, the section's header comes first, joined by '>'.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/steps.h"

struct SessionStep;

namespace platform::ui {
class NSHostingView;
}

// What is wrong with a settings step as written, before anything runs; none
// when it can run. Tab titles, the controls named and a picker's options
// are checked against the settings window's panes as they are laid out for
// the current desktop. (`record` checks its key with the other key steps.)
std::optional<std::string> settingsStepProblem(const SessionStep& step);

// The settings window's view, while the window is on screen; null otherwise.
platform::ui::NSHostingView* settingsHostingView();

// Runs a settings step, the step table's run for each of them: its notes
// say what the control shows after, for the trace.
StepOutcome runSettingsStep(const SessionStep& step, const std::filesystem::path& outputDirectory);
