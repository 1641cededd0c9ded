/*
 * Implements the in-process notification centre and the distributed one, recording each post in
 * the simulation's journal. NotificationCenter keeps observers as id-tagged entries and delivers a
 * post to every entry whose name matches or is unset. DistributedNotificationCenter holds an inner
 * observer list, telling observers registered for this process apart from those standing for other
 * processes, and also logs posts on the desktop while the journal keeps entries.
 * DistributedListener registers such foreign observers and collects what they hear for counting.
 */
#include "platform/foundation/notifications.h"

#include <algorithm>

#include "platform/foundation/run_loop.h"
#include "platform/sim/desktop.h"
#include "platform/sim/journal.h"

namespace platform {
namespace {

// What the journal says of a notification's object: a text as it is,
// anything else by its being there.
std::string describeObject(const std::any& object) {
    // An absent object journals as an empty string; a null const char* does too.
    if (!object.has_value()) return {};
    if (const auto* text = std::any_cast<std::string>(&object)) return *text;
    if (const auto* text = std::any_cast<const char*>(&object)) return *text ? *text : "";
    // any_cast matches exact types only, so a string_view or any other type journals as (object).
    return "(object)";
}

void journalPost(sim::NotificationCentre centre, const std::string& name, std::string sender,
                 const std::optional<NotificationUserInfo>& userInfo, bool deliverImmediately,
                 std::size_t deliveries) {
    sim::NotificationEntry e;
    e.centre = centre;
    e.name = name;
    e.sender = std::move(sender);
    e.hasUserInfo = userInfo.has_value();
    if (userInfo) {
        for (const auto& [key, value] : *userInfo) e.userInfoKeys.push_back(key);   // a map: sorted already
    }
    e.deliverImmediately = deliverImmediately;
    // The count of matching observers at posting time, narrowed to 32 bits.
    e.deliveries = static_cast<std::uint32_t>(deliveries);
    sim::Journal::current().record(std::move(e));
}

}  // namespace

// --- NotificationCenter ---------------------------------------------------------

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter* const center = new NotificationCenter;  // never destroyed, see WindowServer::shared()
    return *center;
}

NotificationObserver NotificationCenter::addObserver(std::optional<std::string> name, Block block) {
    // Ids only increase, so a removed observer's id is not handed out again and its stale handle
    // matches nothing.
    const std::uint64_t id = nextId_++;
    entries_.push_back(Entry{id, std::move(name), std::move(block)});
    return NotificationObserver{id};
}

void NotificationCenter::removeObserver(NotificationObserver observer) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](const Entry& e) { return e.id == observer.id; }),
                   entries_.end());
}

void NotificationCenter::post(const Notification& notification) {
    // Observers may add or remove observers while they run: go by id over
    // the ones present at the start, skipping any removed meanwhile.
    std::vector<std::uint64_t> ids;
    ids.reserve(entries_.size());
    // An observer with no name hears every post.
    for (const auto& e : entries_)
        if (!e.name || *e.name == notification.name) ids.push_back(e.id);
    // The journal counts the observers present at the start, including any removed before their
    // turn.
    if (journaled_ != Journaled::none) {
        journalPost(journaled_ == Journaled::workspace ? sim::NotificationCentre::workspace
                                                       : sim::NotificationCentre::local,
                    notification.name, describeObject(notification.object), notification.userInfo, false,
                    ids.size());
    }
    for (std::uint64_t id : ids) {
        auto it = std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
        // Skips entries removed by an earlier block; ones added meanwhile are not in ids, so they
        // first hear the next post.
        if (it == entries_.end()) continue;
        // The copy keeps the function alive if the call removes its own entry, which would
        // otherwise destroy it while it runs.
        Block block = it->block;  // the entry may go away during the call
        block(notification);
    }
}

void NotificationCenter::postNotificationName(const std::string& name, std::any object,
                                              std::optional<NotificationUserInfo> userInfo) {
    post(Notification{name, std::move(object), std::move(userInfo)});
}

std::size_t NotificationCenter::observerCount() const { return entries_.size(); }

std::size_t NotificationCenter::observerCount(const std::string& name) const {
    // Counts unnamed observers too, the same set post would deliver to.
    return static_cast<std::size_t>(std::count_if(
        entries_.begin(), entries_.end(), [&](const Entry& e) { return !e.name || *e.name == name; }));
}

// --- DistributedNotificationCenter ---------------------------------------------

DistributedNotificationCenter& DistributedNotificationCenter::defaultCenter() {
    static DistributedNotificationCenter* const center = new DistributedNotificationCenter;  // never destroyed, see WindowServer::shared()
    return *center;
}

NotificationObserver DistributedNotificationCenter::addObserver(std::optional<std::string> name, Block block) {
    const NotificationObserver observer = observers_.addObserver(std::move(name), std::move(block));
    // Own observers are remembered so removeOwnObservers can drop them without touching foreign
    // ones.
    own_.push_back(observer);
    return observer;
}

void DistributedNotificationCenter::removeOwnObservers() {
    for (NotificationObserver o : own_) observers_.removeObserver(o);
    own_.clear();
}

NotificationObserver DistributedNotificationCenter::addForeignObserver(pid_t, std::optional<std::string> name,
                                                                       Block block) {
    // Every process hears the same posts in the same order here, so another
    // process's observer differs from ours only in whom it stands for.
    return observers_.addObserver(std::move(name), std::move(block));
}

void DistributedNotificationCenter::removeObserver(NotificationObserver observer) {
    observers_.removeObserver(observer);
    // Works for own and foreign observers alike; own_ is pruned so removeOwnObservers does not
    // remove it again.
    own_.erase(std::remove_if(own_.begin(), own_.end(), [&](NotificationObserver o) { return o.id == observer.id; }),
               own_.end());
}

void DistributedNotificationCenter::postNotificationName(const std::string& name,
                                                         std::optional<std::string> object,
                                                         std::optional<NotificationUserInfo> userInfo,
                                                         bool deliverImmediately) {
    // Kept like the journal's entries: not while a session streams them.
    if (sim::Journal::current().keeping())
        sim::Desktop::current().distributedPosts.push_back(sim::DistributedPost{
            name, object.has_value(), userInfo.has_value(), deliverImmediately, RunLoop::main().now()});
    // The delivery count is taken before posting and includes foreign observers; an absent object
    // journals as empty text.
    journalPost(sim::NotificationCentre::distributed, name, object.value_or(""), userInfo, deliverImmediately,
                observers_.observerCount(name));
    Notification n;
    n.name = name;
    // Left empty when absent, so observers can tell no object from an empty string.
    if (object) n.object = *object;
    n.userInfo = std::move(userInfo);
    observers_.post(n);
}

}  // namespace platform

namespace platform::sim {

DistributedListener::DistributedListener(std::vector<std::string> names, pid_t pid) {
    auto& center = DistributedNotificationCenter::defaultCenter();
    // The lambda holds this, so the listener must stay at its address until its destructor
    // unregisters the observers.
    auto keep = [this](const Notification& n) { received_.push_back(n); };
    if (names.empty()) {
        // No names means one observer that hears everything; a repeated name registers twice and
        // records each such post twice.
        observers_.push_back(center.addForeignObserver(pid, std::nullopt, keep));
    } else {
        for (auto& name : names) observers_.push_back(center.addForeignObserver(pid, std::move(name), keep));
    }
}

DistributedListener::~DistributedListener() {
    for (auto o : observers_) DistributedNotificationCenter::defaultCenter().removeObserver(o);
}

std::size_t DistributedListener::count(const std::string& name) const {
    return static_cast<std::size_t>(
        std::count_if(received_.begin(), received_.end(), [&](const Notification& n) { return n.name == name; }));
}

}  // namespace platform::sim
