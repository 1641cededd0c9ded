/*
 * Keeps a list of named reset steps that higher layers register, and on reset runs them newest
 * first before putting each of the platform's shared objects back to its start state. Registering
 * an existing name again swaps the step in place.
 */
#include "platform/program_state.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/appkit/application.h"
#include "platform/appkit/ns_event.h"
#include "platform/appkit/status_bar.h"
#include "platform/appkit/workspace.h"
#include "platform/foundation/notifications.h"
#include "platform/services/global_shortcuts.h"
#include "platform/services/launch_at_login.h"
#include "platform/sim/desktop.h"
#include "platform/sim/keyboard.h"
#include "platform/sim/menus.h"

namespace platform {
namespace {

std::vector<std::pair<std::string, std::function<void()>>>& steps() {
    // Allocated and never freed, so a registration or reset made while statics are being destroyed
    // still finds the list.
    static auto* const registered = new std::vector<std::pair<std::string, std::function<void()>>>;  // never destroyed
    return *registered;
}

}  // namespace

void registerProgramStateReset(const std::string& name, std::function<void()> step) {
    auto& all = steps();
    // A replaced step keeps its first position, so it still runs in the order its name was first
    // registered.
    auto it = std::find_if(all.begin(), all.end(), [&](const auto& entry) { return entry.first == name; });
    if (it != all.end()) {
        it->second = std::move(step);
    } else {
        all.emplace_back(name, std::move(step));
    }
}

void resetProgramState() {
    // Copied: a step may register another.
    const auto registered = steps();
    // Newest first: steps registered as A then B run B, then A; an empty step is skipped.
    for (auto it = registered.rbegin(); it != registered.rend(); ++it)
        if (it->second) it->second();

    // Runs after every registered step, so those steps still find the platform objects as they
    // were.
    NSApplication::shared().reset();
    NSEvent::removeAllLocalMonitors();
    GlobalShortcuts::shared().reset();
    NSStatusBar::systemStatusBar().reset();
    NotificationCenter::defaultCenter().removeAllObservers();
    NSWorkspace::sharedWorkspace().notificationCenter().removeAllObservers();
    DistributedNotificationCenter::defaultCenter().removeOwnObservers();
    LaunchAtLogin::shared().reset();
    sim::Keyboard::current().reset();
    sim::Menus::current().reset();
    sim::Desktop::current().reset();
}

}  // namespace platform
