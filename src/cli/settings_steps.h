#pragma once
// The session steps that work Pagrove's settings window as the user does:
// opening it from the status menu, switching tabs, operating its controls
// by their labels, recording and clearing the shortcut, and pictures of it.
// Each is a row of the step table (cli/script.cpp) with its check and its
// run here:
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
// share one, the section's header comes first, joined by '>' (or the
// headers of all the sections around it). A name names a control as the
// window finds it (ui::controlsNamed), when the script is checked as when
// the step runs: a name that names no control, or several on every tab
// that has it, is refused before anything runs.

#include <filesystem>
#include <memory>

#include "cli/steps.h"

struct SessionStep;
class StepCheck;

namespace platform::ui {
class NSHostingView;
}

// The settings window's panes as the user would find them: every tab's
// title and the controls it shows, laid out from the settings window's own
// content for the current desktop and settings. The controls each tab
// shows stay the same whatever the settings, so a script is checked against
// them, and a step that finds a control on another tab than the one shown
// says which tab from them.
struct SettingsPanes;

// The settings window's panes for checking a script. Nothing changes while
// a script is read, so they are laid out once, at the first step that needs
// them, and serve every step after it (and those steps' runs).
class SettingsStepCheck {
public:
    const std::shared_ptr<const SettingsPanes>& panes();

private:
    std::shared_ptr<const SettingsPanes> panes_;
};

// The settings window's view, while the window is on screen; null otherwise.
platform::ui::NSHostingView* settingsHostingView();

// The checks of the settings window's steps (each fails through the
// StepCheck, naming the step); those that name a control keep the panes
// they were checked against with the step, for its run.
void checkTab(const StepCheck& c);
void checkToggle(const StepCheck& c);
void checkSlide(const StepCheck& c);
void checkPick(const StepCheck& c);
void checkRecord(const StepCheck& c);
void checkHover(const StepCheck& c);
void checkClearShortcut(const StepCheck& c);
void checkPicture(const StepCheck& c);

// Their runs: the notes say what the control shows after, for the trace.
StepOutcome runSettings(const SessionStep& step, const std::filesystem::path& outputDirectory);
StepOutcome runTab(const SessionStep& step, const std::filesystem::path& outputDirectory);
StepOutcome runToggle(const SessionStep& step, const std::filesystem::path& outputDirectory);
StepOutcome runSlide(const SessionStep& step, const std::filesystem::path& outputDirectory);
StepOutcome runPick(const SessionStep& step, const std::filesystem::path& outputDirectory);
StepOutcome runRecord(const SessionStep& step, const std::filesystem::path& outputDirectory);
StepOutcome runHover(const SessionStep& step, const std::filesystem::path& outputDirectory);
StepOutcome runClearShortcut(const SessionStep& step, const std::filesystem::path& outputDirectory);
StepOutcome runPicture(const SessionStep& step, const std::filesystem::path& outputDirectory);
