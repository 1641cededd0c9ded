#pragma once
// One call that puts every program-wide object back as it was at start, for
// tests and for programs that run several sessions: the layers above the
// platform register their own steps (the application core, say), so the
// platform never needs to know them.

#include <functional>
#include <string>

namespace platform {

// Adds a step that resetProgramState runs first, before the platform's own
// objects are reset. Steps run in the reverse order of registration (the
// layer registered last, the highest, goes first). Registering a name again
// replaces its step.
void registerProgramStateReset(const std::string& name, std::function<void()> step);

// Resets, in this order: the registered steps; the application (its
// delegate goes, which lets it remove its observers), the local key
// monitors, the global-shortcut facility, the status bar, the observers
// of our process on the default, workspace and distributed centres, the
// launch-at-login record, the keyboard; then the simulated desktop with
// its menus, the run loop's timers and clock. Settings storage is left
// alone: tests choose it themselves.
void resetProgramState();

}  // namespace platform
