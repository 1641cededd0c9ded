/*
 * Keeps a process-wide registry of live updaters and of watches on their canCheck value.
 * observeCanCheck adds a watch and reports the current value at once. notifyUpdaters then compares
 * each updater's value with its last reported value and tells that updater's watches only when it
 * changed. Observations end their watch by id, and a destroyed updater drops all of its watches.
 */
#include "platform/services/software_update.h"

#include <algorithm>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/sim/desktop.h"

namespace platform {
namespace {

struct Watch {
    std::uint64_t id;
    SoftwareUpdater* updater;
    std::function<void(bool)> onValue;
};

struct Registry {
    std::vector<SoftwareUpdater*> updaters;
    std::vector<Watch> watches;
    std::uint64_t nextId = 1;
};

Registry& registry() {
    static Registry* const r = new Registry;  // never destroyed, see WindowServer::shared()
    return *r;
}

// Calls the observers of `updater` present now with `value`; an observer
// that ends another (or itself) during the calls is skipped from then on.
void tell(SoftwareUpdater* updater, bool value) {
    auto& r = registry();
    // The ids are collected first and each watch is looked up again before its call, because a
    // call may erase watches.
    std::vector<std::uint64_t> ids;
    for (const auto& w : r.watches)
        if (w.updater == updater) ids.push_back(w.id);
    for (auto id : ids) {
        auto it = std::find_if(r.watches.begin(), r.watches.end(), [id](const Watch& w) { return w.id == id; });
        if (it == r.watches.end()) continue;
        // The callback is copied before the call, because the call may erase this watch and
        // invalidate the iterator and the function it points to.
        auto call = it->onValue;
        call(value);
    }
}

}  // namespace

// --- Observation ---------------------------------------------------------------

Observation& Observation::operator=(Observation&& other) noexcept {
    if (this != &other) {
        // Ends this observation's own watch before taking the other's id. The moved-from
        // observation gets id 0, so ending it later does nothing.
        end();
        id_ = other.id_;
        other.id_ = 0;
    }
    return *this;
}

void Observation::end() {
    // Id 0 means there is no watch: the observation was moved from or already ended.
    if (id_ == 0) return;
    auto& watches = registry().watches;
    const auto id = id_;
    watches.erase(std::remove_if(watches.begin(), watches.end(), [id](const Watch& w) { return w.id == id; }),
                  watches.end());
    id_ = 0;
}

bool Observation::isActive() const {
    const auto& watches = registry().watches;
    const auto id = id_;
    return id != 0 && std::any_of(watches.begin(), watches.end(), [id](const Watch& w) { return w.id == id; });
}

// --- SoftwareUpdater -------------------------------------------------------------

SoftwareUpdater::SoftwareUpdater() { registry().updaters.push_back(this); }

SoftwareUpdater::~SoftwareUpdater() {
    auto& r = registry();
    r.updaters.erase(std::remove(r.updaters.begin(), r.updaters.end(), this), r.updaters.end());
    // Observations that outlive the updater end quietly.
    r.watches.erase(std::remove_if(r.watches.begin(), r.watches.end(), [this](const Watch& w) { return w.updater == this; }),
                    r.watches.end());
}

void SoftwareUpdater::start() {
    if (started_) return;
    started_ = true;
    // Starting can change canCheck from false, so the observers are told.
    notifyUpdaters();
}

bool SoftwareUpdater::canCheck() const { return started_ && sim::Desktop::current().updates.canCheck; }

Observation SoftwareUpdater::observeCanCheck(std::function<void(bool)> onValue) {
    auto& r = registry();
    const std::uint64_t id = r.nextId++;
    r.watches.push_back(Watch{id, this, onValue});
    // Records the reported value, so the next notifyUpdaters reports only a change from it.
    lastValue_ = canCheck();
    onValue(lastValue_);
    return Observation(id);
}

bool SoftwareUpdater::automaticChecks() const {
    // A value stored by setAutomaticChecks wins; while none is stored, the desktop's default
    // applies.
    return UserDefaults::standard().boolValue(kAutomaticChecksKey).value_or(
        sim::Desktop::current().updates.automaticChecksDefault);
}

void SoftwareUpdater::setAutomaticChecks(bool enabled) { UserDefaults::standard().set(kAutomaticChecksKey, enabled); }

void SoftwareUpdater::requestCheck() {
    // A check is logged even while canCheck is false, with that value and the main run loop's
    // time.
    sim::Desktop::current().updates.checks.push_back(
        sim::UpdateCheck{RunLoop::main().now(), canCheck()});
}

void notifyUpdaters() {
    // A copy: an observer may make or destroy updaters.
    const auto updaters = registry().updaters;
    for (SoftwareUpdater* u : updaters) {
        auto& live = registry().updaters;
        // Skips updaters that an earlier observer destroyed during this pass.
        if (std::find(live.begin(), live.end(), u) == live.end()) continue;
        const bool now = u->canCheck();
        if (now == u->lastValue_) continue;
        u->lastValue_ = now;
        tell(u, now);
    }
}

// --- StandardUpdateController ------------------------------------------------------

StandardUpdateController::StandardUpdateController(bool startingUpdater) {
    // Without starting, canCheck answers false until start() is called.
    if (startingUpdater) updater_.start();
}

}  // namespace platform

namespace platform::sim {

void setUpdaterCanCheck(bool canCheck) {
    Desktop::current().updates.canCheck = canCheck;
    // Notifies after the flag changes, so observers are told the new value and only on a real
    // change.
    notifyUpdaters();
}

}  // namespace platform::sim
