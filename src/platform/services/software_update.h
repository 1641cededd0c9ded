#pragma once
// Software updates, without a network: an updater that can be started, whose
// "can check now" state can be observed, with a check action that the
// simulated desktop records (Desktop::updates) instead of asking a server.
// The desktop decides whether a check can start (a desktop file can flip
// it at given times), as a real update server's reachability would.
//
// The user's preference for automatic checks is the facility's own: the
// Boolean "updates.automaticChecks" in the standard user defaults, true
// while it is not stored (unless the desktop's bundle says otherwise).

#include <cstdint>
#include <functional>

namespace platform {

// One observation of a value, ended when this object goes (or by end()).
class Observation {
public:
    Observation() = default;
    explicit Observation(std::uint64_t id) : id_(id) {}
    Observation(Observation&& other) noexcept : id_(other.id_) { other.id_ = 0; }
    Observation& operator=(Observation&& other) noexcept;
    Observation(const Observation&) = delete;
    Observation& operator=(const Observation&) = delete;
    ~Observation() { end(); }

    void end();
    bool isActive() const;

private:
    std::uint64_t id_ = 0;
};

class SoftwareUpdater {
public:
    static constexpr const char* kAutomaticChecksKey = "updates.automaticChecks";

    SoftwareUpdater();
    ~SoftwareUpdater();
    SoftwareUpdater(const SoftwareUpdater&) = delete;
    SoftwareUpdater& operator=(const SoftwareUpdater&) = delete;

    void start();
    bool isStarted() const { return started_; }

    // Whether a check can start now: once started, while the desktop lets it.
    bool canCheck() const;
    // Calls `onValue` at once with the current value, then with each new
    // value as it changes, until the observation ends.
    [[nodiscard]] Observation observeCanCheck(std::function<void(bool)> onValue);

    bool automaticChecks() const;
    void setAutomaticChecks(bool enabled);

    // Starts a check, recorded with its time and whether it could start.
    void requestCheck();

private:
    friend void notifyUpdaters();
    bool started_ = false;
    bool lastValue_ = false;  // what observers were told last
};

// The updater controller an application makes once: it owns an updater,
// started at once unless asked not to, and the check action of the menu.
class StandardUpdateController {
public:
    explicit StandardUpdateController(bool startingUpdater = true);

    SoftwareUpdater& updater() { return updater_; }
    const SoftwareUpdater& updater() const { return updater_; }
    // The "Check for Updates..." action.
    void checkForUpdates() { updater_.requestCheck(); }

private:
    SoftwareUpdater updater_;
};

// Tells every updater's observers whose value has changed. The simulated
// desktop calls it after changing whether checks can start.
void notifyUpdaters();

}  // namespace platform

namespace platform::sim {

// Lets checks start or not from now on, as a change of the update server's
// reachability; observers of updaters whose value changes hear of it.
void setUpdaterCanCheck(bool canCheck);

}  // namespace platform::sim
