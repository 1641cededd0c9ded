/*
 * Makes timed changes to the simulated desktop by queuing closures on the main run loop at moments
 * of virtual time. Desktop trust changes, updater changes, and application launches and quits are
 * each scheduled as their own closure. Accessibility focus for a not-yet-running application is
 * also deferred until its launch.
 */
#include "platform/sim/timed_changes.h"

#include <algorithm>

#include "platform/foundation/notifications.h"
#include "platform/foundation/run_loop.h"
#include "platform/services/software_update.h"
#include "platform/sim/activation.h"

namespace platform::sim {
namespace {

// Turns an absolute virtual moment into a delay from the loop's current time. With when at 2 s and
// now at 5 s, the delay clamps to 0, so the change runs at the next drain instead of being
// dropped.
void at(Nanoseconds when, std::function<void()> change) {
    auto& loop = RunLoop::main();
    const Nanoseconds delay = std::max<Nanoseconds>(0, when - loop.now());
    loop.asyncAfter(nanosecondsToSeconds(delay), std::move(change));
}

}  // namespace

void setAccessibilityTrusted(bool trusted) {
    // The flag is set before the notification is posted, so observers that read it on the
    // notification see the new value.
    Desktop::current().trusted = trusted;
    DistributedNotificationCenter::defaultCenter().postNotificationName(kAccessibilityChangedNotification);
}

void setAccessibilityTrustedAt(double seconds, bool trusted) {
    at(secondsToNanoseconds(seconds), [trusted] { setAccessibilityTrusted(trusted); });
}

void setUpdaterCanCheckAt(double seconds, bool canCheck) {
    at(secondsToNanoseconds(seconds), [canCheck] { setUpdaterCanCheck(canCheck); });
}

void scheduleTimedChanges(const Desktop& desktop) {
    for (const auto& c : desktop.trustChanges) {
        at(c.at, [trusted = c.value] { setAccessibilityTrusted(trusted); });
    }
    for (const auto& c : desktop.canCheckChanges) {
        at(c.at, [canCheck = c.value] { setUpdaterCanCheck(canCheck); });
    }
    for (const App& app : desktop.apps) {
        if (app.isSelf) continue;
        // An application whose quit is not after its launch never runs, so neither event is
        // queued: launch 3 s and quit 3 s schedules nothing.
        const bool everRuns = !app.quitAt || *app.quitAt > app.launchAt;
        if (!everRuns) continue;
        // A launchAt of 0 means the application is running from the start, so no launch event is
        // queued for it.
        if (app.launchAt > 0) at(app.launchAt, [pid = app.pid] { applicationLaunched(pid); });
        if (app.quitAt) at(*app.quitAt, [pid = app.pid] { applicationQuit(pid); });
    }
    // The focus the file gives an application that does not run yet is its
    // only from its launch, after the launch's own activation.
    if (&desktop != &Desktop::current()) return;
    // Focus is deferred only for an application that is not running and not our own; otherwise the
    // focus stands as given.
    const auto focused = focusedApplication();
    const App* holder = focused ? desktop.app(*focused) : nullptr;
    if (!holder || holder->isSelf || desktop.isRunning(*holder)) return;
    focusUntilLaunch();
    // The launch only takes over the focus if it is still in the future and comes before any quit;
    // otherwise the frontmost application keeps the focus.
    const bool launches = holder->launchAt > RunLoop::main().now() && (!holder->quitAt || *holder->quitAt > holder->launchAt);
    if (launches) at(holder->launchAt, [pid = holder->pid] { focusFromLaunch(pid); });
}

}  // namespace platform::sim
