/*
 * Stamps each journal entry with the run loop's time and a running sequence number, then keeps it
 * in memory, hands it to a sink, or both. The helpers below build window and application entries
 * from the current desktop's state at the moment of the call. The rest renders entries and
 * accessibility values as text for messages and as JSON, one object per entry, with the common
 * fields first and then those of the entry's own kind.
 */
#include "platform/sim/journal.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/sim/desktop.h"
#include "platform/sim/menus.h"

namespace platform::sim {

Journal& Journal::current() {
    static Journal* const journal = new Journal;  // never destroyed, see WindowServer::shared()
    return *journal;
}

// The entry is taken by value so it can be stamped here. The sequence counts every entry recorded
// since the last clear, kept or not: with keeping off, three records still get 0, 1 and 2 while
// entries_ stays empty.
void Journal::record(JournalEntry entry) {
    entry.time = RunLoop::main().now();
    entry.sequence = count_++;
    // Kept before the sink sees it: a sink that records in turn keeps the
    // entries in the order of their sequence numbers.
    if (!sink_) {
        // With no sink the entry is moved in, and nothing is copied.
        if (keeping_) entries_.push_back(std::move(entry));
        return;
    }
    // The sink still needs the entry, so the kept one is a copy; it is pushed first so that
    // entries the sink records come after it in entries_.
    if (keeping_) entries_.push_back(entry);
    sink_(entry);
}

// The pointers point into entries_ and dangle after the next record that grows the vector, or
// after clear().
std::vector<const JournalEntry*> Journal::entriesOf(JournalEntry::Kind kind) const {
    std::vector<const JournalEntry*> out;
    for (const auto& e : entries_)
        if (e.kind == kind) out.push_back(&e);
    return out;
}

// The sequence restarts at 0; keeping_ and sink_ stay as they are, unlike reset().
void Journal::clear() {
    // Give the memory back too: a long session may have kept much.
    std::vector<JournalEntry>().swap(entries_);
    count_ = 0;
}

// Also turns keeping back on and drops any sink.
void Journal::reset() {
    clear();
    keeping_ = true;
    sink_ = nullptr;
}

namespace {

// Snapshots the window at `index` as it stands now. `bounds` is in the top-left convention;
// `frame` flips it against the primary screen's height. With primaryHeight 900 and bounds y 100,
// height 200, frame y is 900 − 300 = 600.
WindowEntry windowEntry(const Desktop& d, std::size_t index, WindowChange change) {
    const Window& w = d.windows[index];
    WindowEntry e;
    e.change = change;
    e.number = w.number;
    e.owner = w.owner;
    e.title = w.title;
    e.bounds = w.bounds;
    e.frame = CGRect(w.bounds.origin.x, d.primaryHeight() - (w.bounds.origin.y + w.bounds.size.height),
                     w.bounds.size.width, w.bounds.size.height);
    e.level = w.layer;
    e.alpha = w.alpha;
    e.index = static_cast<std::int64_t>(index);
    // Walks indices index−1 down to 0 without unsigned wraparound; at index 0 it checks nothing.
    // Lower indices are nearer the front, so `above` is the nearest shown window in front. With
    // none, `above` keeps its default.
    for (std::size_t i = index; i-- > 0;) {
        if (d.isShown(d.windows[i])) {
            e.above = d.windows[i].number;
            break;
        }
    }
    e.onScreen = w.onScreen;
    return e;
}

}  // namespace

// A linear search of the current desktop's window list, in list order; nullopt when no window has
// that number.
std::optional<std::size_t> windowIndex(std::uint32_t number) {
    const Desktop& d = Desktop::current();
    for (std::size_t i = 0; i < d.windows.size(); ++i)
        if (d.windows[i].number == number) return i;
    return std::nullopt;
}

// An unknown number records nothing.
void recordWindow(WindowChange change, std::uint32_t number) {
    if (const auto index = windowIndex(number)) {
        Journal::current().record(windowEntry(Desktop::current(), *index, change));
    }
}

// The same snapshot as recordWindow, with the fade's endpoints and duration added; these are
// written only for fade entries.
void recordWindowFade(std::uint32_t number, double from, double to, double duration) {
    if (const auto index = windowIndex(number)) {
        WindowEntry e = windowEntry(Desktop::current(), *index, WindowChange::fade);
        e.fadeFrom = from;
        e.fadeTo = to;
        e.fadeDuration = duration;
        Journal::current().record(std::move(e));
    }
}

// Name and bundle identifier are empty strings when the pid names no app, or when the app lacks
// them.
void recordApplication(ApplicationChange change, pid_t pid) {
    ApplicationEntry e;
    e.change = change;
    e.pid = pid;
    if (const App* app = Desktop::current().app(pid)) {
        e.name = app->name.value_or("");
        e.bundleIdentifier = app->bundleIdentifier.value_or("");
    }
    Journal::current().record(std::move(e));
}

// Whole numbers below 1e15 in magnitude print as integers (3.0 gives "3"), because the cast to
// int64 is exact there. NaN and infinities get names. Everything else goes through to_chars'
// shortest round-trip form (0.1 gives "0.1"); 64 bytes holds any double.
std::string numberText(double value) {
    if (std::isfinite(value) && std::fabs(value) < 1e15 && std::trunc(value) == value) {
        return std::to_string(static_cast<std::int64_t>(value));
    }
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Strings are quoted but not escaped. Points and sizes print as "point(1, 2)" and "size(3, 4)",
// elements by id and pid, errors by code. The last branch covers the list alternative and shows
// only its length, 0 when it holds no list.
std::string valueText(const AXValue& value) {
    auto pair = [](double a, double b) { return "(" + numberText(a) + ", " + numberText(b) + ")"; };
    return std::visit(
        [&](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) return "\"" + v + "\"";
            else if constexpr (std::is_same_v<T, bool>) return v ? "true" : "false";
            else if constexpr (std::is_same_v<T, double>) return numberText(v);
            else if constexpr (std::is_same_v<T, CGPoint>) return "point" + pair(v.x, v.y);
            else if constexpr (std::is_same_v<T, CGSize>) return "size" + pair(v.width, v.height);
            else if constexpr (std::is_same_v<T, CGRect>)
                return "rect(" + numberText(v.origin.x) + ", " + numberText(v.origin.y) + ", " +
                       numberText(v.size.width) + ", " + numberText(v.size.height) + ")";
            else if constexpr (std::is_same_v<T, CFRange>)
                return "range(" + std::to_string(v.location) + ", " + std::to_string(v.length) + ")";
            else if constexpr (std::is_same_v<T, AXUIElement>)
                return "element#" + std::to_string(v.id) + "(pid " + std::to_string(v.pid) + ")";
            else if constexpr (std::is_same_v<T, AXErrorValue>) return "error(" + std::to_string(v.code) + ")";
            else return "list[" + std::to_string(v ? v->size() : 0) + "]";
        },
        value.storage());
}

// Each name function returns "?" for a value outside the listed cases, such as an out-of-range
// cast.
const char* kindName(JournalEntry::Kind kind) {
    switch (kind) {
        case JournalEntry::Kind::event: return "event";
        case JournalEntry::Kind::pointer: return "pointer";
        case JournalEntry::Kind::scroll: return "scroll";
        case JournalEntry::Kind::write: return "write";
        case JournalEntry::Kind::notification: return "notification";
        case JournalEntry::Kind::url: return "url";
        case JournalEntry::Kind::window: return "window";
        case JournalEntry::Kind::application: return "application";
        case JournalEntry::Kind::menu: return "menu";
        case JournalEntry::Kind::key: return "key";
        case JournalEntry::Kind::view: return "view";
        case JournalEntry::Kind::note: return "note";
    }
    return "?";
}

const char* changeName(WindowChange change) {
    switch (change) {
        case WindowChange::shown: return "shown";
        case WindowChange::hidden: return "hidden";
        case WindowChange::moved: return "moved";
        case WindowChange::ordered: return "ordered";
        case WindowChange::level: return "level";
        case WindowChange::alpha: return "alpha";
        case WindowChange::fade: return "fade";
        case WindowChange::key: return "key";
        case WindowChange::resignedKey: return "resignedKey";
        case WindowChange::closed: return "closed";
    }
    return "?";
}

const char* changeName(ApplicationChange change) {
    switch (change) {
        case ApplicationChange::launched: return "launched";
        case ApplicationChange::activated: return "activated";
        case ApplicationChange::hidden: return "hidden";
        case ApplicationChange::unhidden: return "unhidden";
        case ApplicationChange::terminated: return "terminated";
    }
    return "?";
}

const char* changeName(MenuChange change) {
    switch (change) {
        case MenuChange::opened: return "opened";
        case MenuChange::chosen: return "chosen";
        case MenuChange::closed: return "closed";
        case MenuChange::draggedOut: return "draggedOut";
    }
    return "?";
}

// Any value other than added is named "removed".
const char* changeName(ViewChange change) { return change == ViewChange::added ? "added" : "removed"; }

const char* centreName(NotificationCentre centre) {
    switch (centre) {
        case NotificationCentre::local: return "local";
        case NotificationCentre::workspace: return "workspace";
        case NotificationCentre::distributed: return "distributed";
    }
    return "?";
}

const char* outcomeName(KeyOutcome outcome) {
    switch (outcome) {
        case KeyOutcome::menu: return "menu";
        case KeyOutcome::shortcut: return "shortcut";
        case KeyOutcome::monitor: return "monitor";
        case KeyOutcome::keyEquivalent: return "keyEquivalent";
        case KeyOutcome::window: return "window";
        case KeyOutcome::application: return "application";
        case KeyOutcome::cancelOperation: return "cancelOperation";
        case KeyOutcome::defaultButton: return "defaultButton";
        case KeyOutcome::otherApplication: return "otherApplication";
        case KeyOutcome::nobody: return "nobody";
    }
    return "?";
}

namespace {

using nlohmann::json;

// Shortens jsonNumber for the fill functions below.
json number(double v) { return jsonNumber(v); }

json point(CGPoint p) { return json{{"x", number(p.x)}, {"y", number(p.y)}}; }

json rect(const CGRect& r) {
    return json{{"x", number(r.origin.x)}, {"y", number(r.origin.y)},
                {"width", number(r.size.width)}, {"height", number(r.size.height)}};
}

void fill(json& j, const EventEntry& e) {
    j["type"] = static_cast<std::uint32_t>(e.type);
    j["tap"] = e.tap;
    j["location"] = point(e.location);
    j["wheel1"] = e.wheel1;
    j["wheel2"] = e.wheel2;
    j["wheel3"] = e.wheel3;
    j["wheelCount"] = e.wheelCount;
    // A units value of 1 is written as "line"; any other value is written as "pixel".
    j["units"] = e.units == 1 ? "line" : "pixel";
    j["userData"] = e.userData;
    j["keyCode"] = e.keyCode;
    j["flags"] = e.flags;
    j["repeat"] = e.isRepeat;
    j["mouseButton"] = e.mouseButton;
}

void fill(json& j, const PointerEntry& e) {
    j["from"] = point(e.from);
    j["to"] = point(e.to);
    j["warped"] = e.warped;
}

void fill(json& j, const ScrollEntry& e) {
    j["element"] = e.element;
    j["elementName"] = e.elementName;
    j["pid"] = e.pid;
    j["window"] = e.window;
    j["frame"] = rect(e.frame);
    j["offsetBefore"] = point(e.offsetBefore);
    j["offsetAfter"] = point(e.offsetAfter);
}

void fill(json& j, const WriteEntry& e) {
    j["pid"] = e.pid;
    j["element"] = e.element;
    j["elementName"] = e.elementName;
    j["role"] = e.role;
    j["attribute"] = e.attribute;
    j["value"] = e.value;
    j["code"] = e.code;
}

void fill(json& j, const NotificationEntry& e) {
    j["centre"] = centreName(e.centre);
    j["name"] = e.name;
    j["sender"] = e.sender;
    j["hasUserInfo"] = e.hasUserInfo;
    j["userInfoKeys"] = e.userInfoKeys;
    j["deliverImmediately"] = e.deliverImmediately;
    j["deliveries"] = e.deliveries;
}

void fill(json& j, const UrlEntry& e) {
    j["text"] = e.text;
    j["handled"] = e.handled;
}

void fill(json& j, const WindowEntry& e) {
    j["change"] = changeName(e.change);
    j["number"] = e.number;
    j["owner"] = e.owner;
    j["title"] = e.title;
    j["frame"] = rect(e.frame);
    j["bounds"] = rect(e.bounds);
    j["level"] = e.level;
    j["alpha"] = number(e.alpha);
    // Fade fields are written only for fade changes, so other window entries do not carry leftover
    // defaults.
    if (e.change == WindowChange::fade) {
        j["fadeFrom"] = number(e.fadeFrom);
        j["fadeTo"] = number(e.fadeTo);
        j["fadeDuration"] = number(e.fadeDuration);
    }
    j["index"] = e.index;
    j["above"] = e.above;
    j["onScreen"] = e.onScreen;
}

void fill(json& j, const ApplicationEntry& e) {
    j["change"] = changeName(e.change);
    j["pid"] = e.pid;
    j["name"] = e.name;
    j["bundleIdentifier"] = e.bundleIdentifier;
}

void fill(json& j, const MenuEntry& e) {
    j["change"] = changeName(e.change);
    j["path"] = e.path;
    j["byKeyEquivalent"] = e.byKeyEquivalent;
}

void fill(json& j, const KeyEntry& e) {
    j["keyCode"] = e.keyCode;
    j["flags"] = e.flags;
    // A key-up is "up" whatever its repeat flag; a key-down is "repeat" or "down".
    j["phase"] = !e.keyDown ? "up" : e.isRepeat ? "repeat" : "down";
    j["posted"] = e.posted;
    j["receiver"] = e.receiver;
    j["outcome"] = outcomeName(e.outcome);
}

void fill(json& j, const ViewEntry& e) {
    j["change"] = changeName(e.change);
    j["window"] = e.window;
    j["frame"] = rect(e.frame);
    j["screenFrame"] = rect(e.screenFrame);
    j["screenBounds"] = rect(e.screenBounds);
    j["description"] = e.description;
}

void fill(json& j, const NoteEntry& e) {
    j["topic"] = e.topic;
    j["text"] = e.text;
    // Only where it is so, so that the field alone finds every failure.
    if (e.error) j["error"] = true;
}

}  // namespace

// Whole values within ±2^53, where doubles are still exact integers, become JSON integers so they
// print without a fraction: 4.0 gives 4, while 2.5 fails the round trip and stays a double. The v
// == v test sends NaN to the double branch before any cast, and the range check keeps the int64
// cast defined.
nlohmann::json jsonNumber(double v) {
    if (v == v && v >= -9007199254740992.0 && v <= 9007199254740992.0 && static_cast<double>(static_cast<std::int64_t>(v)) == v)
        return static_cast<std::int64_t>(v);
    return v;
}

// The kind, sequence and time come first. The visit then calls the fill overload that matches the
// type held in entry.data, so each kind adds only its own fields.
nlohmann::json toJson(const JournalEntry& entry) {
    json j;
    j["kind"] = kindName(entry.kind);
    j["sequence"] = entry.sequence;
    j["time"] = entry.time;
    std::visit([&](const auto& fields) { fill(j, fields); }, entry.data);
    return j;
}

}  // namespace platform::sim
