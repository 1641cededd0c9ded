#pragma once
// Notification centres. Delivery is synchronous: posting calls every
// matching observer, in the order they were added, before it returns.
// Observers added during a delivery hear the next post; observers removed
// during one are not called any more.
//
// - NotificationCenter: in-process; a name, an optional object and an
//   optional user-information dictionary. The workspace keeps one of its own.
// - DistributedNotificationCenter: between the processes of one user. Our
//   own observers and those standing for other processes (sim side, see
//   DistributedListener) hear every post, ours included. Each post is
//   recorded in sim::Desktop::distributedPosts while the journal keeps its
//   entries.

#include <sys/types.h>

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

using NotificationUserInfo = std::map<std::string, std::any>;

struct Notification {
    std::string name;
    std::any object;                               // empty when none
    std::optional<NotificationUserInfo> userInfo;  // none, unlike an empty one
};

// What addObserver answers; hand it back to remove the observer.
struct NotificationObserver {
    std::uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
};

class NotificationCenter {
public:
    using Block = std::function<void(const Notification&)>;
    // Which centre the desktop's journal names for this one's posts; a
    // centre whose owner journals its posts itself says none.
    enum class Journaled : std::uint8_t { local, workspace, none };

    // The process's default centre.
    static NotificationCenter& defaultCenter();
    explicit NotificationCenter(Journaled journaled = Journaled::local) : journaled_(journaled) {}
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // `name` none observes every notification.
    NotificationObserver addObserver(std::optional<std::string> name, Block block);
    void removeObserver(NotificationObserver observer);
    void post(const Notification& notification);
    void postNotificationName(const std::string& name, std::any object = {},
                              std::optional<NotificationUserInfo> userInfo = std::nullopt);
    std::size_t observerCount() const;
    // The observers a post of `name` reaches.
    std::size_t observerCount(const std::string& name) const;
    // Forgets every observer; for a fresh program state.
    void removeAllObservers() { entries_.clear(); }

private:
    struct Entry {
        std::uint64_t id;
        std::optional<std::string> name;
        Block block;
    };
    std::vector<Entry> entries_;
    std::uint64_t nextId_ = 1;
    Journaled journaled_ = Journaled::local;
};

class DistributedNotificationCenter {
public:
    using Block = std::function<void(const Notification&)>;

    static DistributedNotificationCenter& defaultCenter();

    // An observer in our own process. `name` none observes everything.
    NotificationObserver addObserver(std::optional<std::string> name, Block block);
    void removeObserver(NotificationObserver observer);

    // Delivery is immediate whatever `deliverImmediately` says (no process
    // here is ever suspended); the flag is recorded. The object, when
    // given, is a text, as between processes.
    void postNotificationName(const std::string& name, std::optional<std::string> object = std::nullopt,
                              std::optional<NotificationUserInfo> userInfo = std::nullopt,
                              bool deliverImmediately = false);

    // An observer standing for another process of the same user.
    NotificationObserver addForeignObserver(pid_t pid, std::optional<std::string> name, Block block);
    // Forgets the observers of our own process; those of other processes
    // stay. For a fresh program state.
    void removeOwnObservers();
    std::size_t ownObserverCount() const { return own_.size(); }

    DistributedNotificationCenter(const DistributedNotificationCenter&) = delete;
    DistributedNotificationCenter& operator=(const DistributedNotificationCenter&) = delete;

private:
    DistributedNotificationCenter() = default;
    NotificationCenter observers_{NotificationCenter::Journaled::none};
    std::vector<NotificationObserver> own_;
};

}  // namespace platform

namespace platform::sim {

// Another process of the same user listening on the distributed centre for
// some names (or all, with none): it keeps what it hears. Stops listening
// when destroyed.
class DistributedListener {
public:
    explicit DistributedListener(std::vector<std::string> names = {}, pid_t pid = 7000);
    ~DistributedListener();
    DistributedListener(const DistributedListener&) = delete;
    DistributedListener& operator=(const DistributedListener&) = delete;

    const std::vector<Notification>& received() const { return received_; }
    std::size_t count(const std::string& name) const;
    void clear() { received_.clear(); }

private:
    std::vector<NotificationObserver> observers_;
    std::vector<Notification> received_;
};

}  // namespace platform::sim
