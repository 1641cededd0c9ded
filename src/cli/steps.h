#pragma once
// What each session step does when it runs, but for the settings window's
// steps (cli/settings_steps.h): keys on the simulated keyboard, time
// passing, clicks, settings stored from outside, pictures of the screens,
// URLs, activations, the accessibility permission, the status menu and
// quitting. The step table (cli/script.cpp) names each kind's run; a step
// runs only once its script has been checked, so its arguments have the
// form its check asks for.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct SessionStep;

// What a step did: notes for the trace, or why it could not do what it says.
struct StepOutcome {
    std::vector<std::string> notes;
    std::optional<std::string> error;
};

// How a kind of step runs; pictures go to `outputDirectory`.
using StepRun = StepOutcome (*)(const SessionStep& step, const std::filesystem::path& outputDirectory);

StepOutcome runShortcut(const SessionStep& step, const std::filesystem::path& outputDirectory);
StepOutcome runPress(const SessionStep& step, const std::filesystem::path& outputDirectory);
StepOutcome runRelease(const SessionStep& step, const std::filesystem::path& outputDirectory);
StepOutcome runTap(const SessionStep& step, const std::filesystem::path& outputDirectory);
StepOutcome runHold(const SessionStep& step, const std::filesystem::path& outputDirectory);
StepOutcome runWait(const SessionStep& step, const std::filesystem::path& outputDirectory);
StepOutcome runClick(const SessionStep& step, const std::filesystem::path& outputDirectory);
StepOutcome runSet(const SessionStep& step, const std::filesystem::path& outputDirectory);
StepOutcome runScreenshot(const SessionStep& step, const std::filesystem::path& outputDirectory);
StepOutcome runUrl(const SessionStep& step, const std::filesystem::path& outputDirectory);
StepOutcome runActivate(const SessionStep& step, const std::filesystem::path& outputDirectory);
StepOutcome runGrant(const SessionStep& step, const std::filesystem::path& outputDirectory);
StepOutcome runRevoke(const SessionStep& step, const std::filesystem::path& outputDirectory);
StepOutcome runMenu(const SessionStep& step, const std::filesystem::path& outputDirectory);
StepOutcome runChoose(const SessionStep& step, const std::filesystem::path& outputDirectory);
StepOutcome runReopen(const SessionStep& step, const std::filesystem::path& outputDirectory);
StepOutcome runClose(const SessionStep& step, const std::filesystem::path& outputDirectory);
StepOutcome runQuit(const SessionStep& step, const std::filesystem::path& outputDirectory);
