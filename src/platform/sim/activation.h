#pragma once
// Activations on the simulated desktop: an application becomes the active
// one, because the user activated it (clicked its icon or a window of it)
// or because it activated itself.
//
// An activation of an application that is not active yet, in this order:
// - an open menu closes;
// - it becomes frontmost and the latest in the activation history;
// - another application's windows come to the front of their levels (in
//   their order) and our key window, if any, loses key status; our own
//   application is unhidden;
// - the accessibility focus moves to it (what "AXFocusedApplication" and
//   "AXFocusedUIElement" of the system-wide element answer), unless the
//   desktop pins the focus;
// - NSWorkspaceDidActivateApplicationNotification goes out on the
//   workspace's centre with the running application under
//   "NSWorkspaceApplicationKey" (or with the user information a desktop
//   makes bad, see ActivationInfoFault).
// Activating our own application makes its frontmost window that can be key
// the key window, as a user's activation does. Once our process has quit it
// hears nothing: no key status changes, no notification.
// Activating the application that is already active does nothing.

#include <sys/types.h>

#include <optional>

namespace platform::sim {

// False when no running application has that process identifier.
bool activateApplication(pid_t pid);

// The application that was active before the one active now, for when the
// active one hides: the latest of the history that still runs, is not
// hidden and is not `except`. None when there is none.
std::optional<pid_t> previousActiveApplication(pid_t except);

// An application's process starts (at its launch moment): the journal says
// so, and one that comes to the front at launch (App::frontmostAtLaunch) is
// activated as above; its windows on screen are traced as shown, front to
// back, where they are stacked. Nothing happens for an application that
// does not run at that moment or was never listed.
void applicationLaunched(pid_t pid);

// An application's process ends (at its quit moment): the journal says so,
// its windows leave every window list (Desktop::isShown), and when it was
// the active application another one becomes active, activated as above:
// the latest of the activation history that still runs and is not hidden;
// failing that, the owner of the frontmost window of the normal level
// (layer 0) that is on screen; failing that, none is active. When it held
// the accessibility focus, the focus goes to the active application (or
// to nobody), pinned or not: it cannot stay with a process that has gone.
void applicationQuit(pid_t pid);

// Our own process ends (the application terminates): the same as above,
// and from then on it takes no click, no key and no wheel (its windows are
// no longer shown) and hears no notification of the desktop. Once only.
void selfTerminated();

// The application the system-wide element names as focused, if it names one.
std::optional<pid_t> focusedApplication();
// The focus a desktop file gave an application that launches later is its
// only from its launch: until then it is the frontmost application's (or
// nobody's), and at the launch it moves there. sim/timed_changes.h calls
// these at the load and at the launch.
void focusUntilLaunch();
void focusFromLaunch(pid_t pid);

}  // namespace platform::sim
