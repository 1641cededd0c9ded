#pragma once
// Changes of our application's surroundings that the simulated desktop
// makes, now or at a moment of virtual time: accessibility permission
// granted or revoked, checks for updates possible or not, other
// applications launching and quitting.

#include "platform/sim/desktop.h"

namespace platform::sim {

// The name the system posts, on the distributed centre, whenever the list
// of applications trusted for accessibility is edited.
inline constexpr const char* kAccessibilityChangedNotification = "com.apple.accessibility.api";

// Grants (true) or revokes the permission now and posts the notification,
// even when our permission stays as it was: the system posts for every edit
// of the list, whoever's entry it was.
void setAccessibilityTrusted(bool trusted);

// The same at `seconds` of virtual time (at once, at the next drain, for a
// moment already past). Changes due at the same moment happen in the order
// they were scheduled.
void setAccessibilityTrustedAt(double seconds, bool trusted);
void setUpdaterCanCheckAt(double seconds, bool canCheck);

// Puts a desktop's trustChanges and canCheckChanges on the main run loop,
// and the launches and quits of its applications (sim/activation.h) at
// their moments: a launch after 0 s and before the quit, a quit after the
// launch. An application the file gives the accessibility focus that does
// not run yet takes it at its launch; until then the frontmost application
// holds it (or nobody). The desktop-file loader calls it once the new
// desktop is in place.
void scheduleTimedChanges(const Desktop& desktop);

}  // namespace platform::sim
