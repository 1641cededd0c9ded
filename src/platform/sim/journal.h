#pragma once
// The journal of the simulated desktop: everything that happens in the
// world, in order, each entry stamped with the virtual time and a sequence
// number. The readable trace and the JSON lines of the pagrove program are
// two views of it, and tests assert on it. docs/journal.md lists every kind
// of entry and every field.
//
// Entries hold plain values (numbers, texts), never pointers into the
// desktop, so they stay meaningful after the desktop changes or goes.
// Recording is O(1): an event entry is a handful of numbers, formatted only
// when a view prints it. With keeping off nothing accumulates; a sink sees
// every entry as it is recorded either way.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/ax/ax.h"
#include "platform/events/cg_event.h"
#include "platform/foundation/run_loop.h"
#include "platform/geometry.h"

namespace platform::sim {

// An event posted into the desktop's input stream, with all its fields.
// Location in the top-left convention.
struct EventEntry {
    CGEventType type = kCGEventNull;
    std::uint8_t tap = 0;            // CGEventTapLocation
    CGPoint location;
    std::int32_t wheel1 = 0, wheel2 = 0, wheel3 = 0;
    std::uint8_t wheelCount = 0;     // wheels the event was made with (1 to 3); 0 for other events
    std::uint8_t units = 0;          // CGScrollEventUnit: 0 pixels, 1 lines
    std::int64_t userData = 0;       // the source user-data field
    CGKeyCode keyCode = 0;
    CGEventFlags flags = 0;
    bool isRepeat = false;           // the keyboard autorepeat field
    std::int64_t mouseButton = 0;
};

// The pointer went somewhere new (top-left convention).
struct PointerEntry {
    CGPoint from;
    CGPoint to;
    bool warped = false;             // moved without an event
};

// A scroll area an event reached and how far it is scrolled now. Frame and
// offsets in the top-left convention.
struct ScrollEntry {
    std::uint32_t element = 0;       // the element id on the desktop
    std::string elementName;         // its id in the desktop file, if any (short: no allocation)
    pid_t pid = -1;
    std::uint32_t window = 0;        // the window's number, 0 when unknown
    CGRect frame;
    CGPoint offsetBefore;
    CGPoint offsetAfter;
};

// An attribute written into an application's accessibility tree.
struct WriteEntry {
    pid_t pid = -1;
    std::uint32_t element = 0;
    std::string elementName;
    std::string role;
    std::string attribute;
    std::string value;               // the value as text
    std::int32_t code = 0;           // the AXError the write answered
};

enum class NotificationCentre : std::uint8_t { local, workspace, distributed };

// One post on a notification centre: each post is its own entry.
struct NotificationEntry {
    NotificationCentre centre = NotificationCentre::local;
    std::string name;
    std::string sender;              // a description of the object; empty when none
    std::vector<std::string> userInfoKeys;   // sorted; none and empty differ through hasUserInfo
    bool hasUserInfo = false;
    bool deliverImmediately = false;         // distributed posts only
    std::uint32_t deliveries = 0;            // observers reached
};

// A URL the workspace was asked to open.
struct UrlEntry {
    std::string text;
    bool handled = false;
};

enum class WindowChange : std::uint8_t { shown, hidden, moved, ordered, level, alpha, fade, key, resignedKey, closed };

// A change to a window. `frame` is in the bottom-left convention (as our
// windows see it), `bounds` the same rectangle top-left (as the window list
// sees it). `index` is the window's place in the window list (0 frontmost),
// `above` the number of the window directly in front of it, 0 when none.
struct WindowEntry {
    WindowChange change = WindowChange::shown;
    std::uint32_t number = 0;
    pid_t owner = -1;
    std::string title;
    CGRect frame;
    CGRect bounds;
    std::int32_t level = 0;
    double alpha = 1;
    double fadeFrom = 0, fadeTo = 0, fadeDuration = 0;   // seconds; a fade entry's start and target
    std::int64_t index = -1;
    std::uint32_t above = 0;
    bool onScreen = false;
};

enum class ApplicationChange : std::uint8_t { launched, activated, hidden, unhidden, terminated };

struct ApplicationEntry {
    ApplicationChange change = ApplicationChange::activated;
    pid_t pid = -1;
    std::string name;
    std::string bundleIdentifier;
};

enum class MenuChange : std::uint8_t { opened, chosen, closed, draggedOut };

// A menu opened or closed (`path` is the menu's name: the status item's,
// say), one of its items chosen (`path` goes through the titles from the
// top menu, joined by ">"), or a status item dragged out of the menu bar
// (`path` is the status item's name).
struct MenuEntry {
    MenuChange change = MenuChange::opened;
    std::string path;
    bool byKeyEquivalent = false;    // chosen with the keyboard
};

enum class KeyOutcome : std::uint8_t {
    menu,             // an open menu took it
    shortcut,         // the global-shortcut facility took it
    monitor,          // one of our local monitors swallowed it
    keyEquivalent,    // a key equivalent of our main menu took it
    window,           // it reached our key window
    application,      // it reached our application, which has no key window
    cancelOperation,  // Escape: the key window's cancel operation
    defaultButton,    // Return: the key window's default button
    otherApplication, // another application received it
    nobody,           // no application to receive it
};

// A key event the window system routed, and what became of it.
struct KeyEntry {
    CGKeyCode keyCode = 0;
    CGEventFlags flags = 0;
    bool keyDown = true;
    bool isRepeat = false;
    bool posted = false;             // posted by a process, not typed
    pid_t receiver = -1;
    KeyOutcome outcome = KeyOutcome::nobody;
};

enum class ViewChange : std::uint8_t { added, removed };

// A view added to or removed from one of our windows. `frame` is in the
// window (bottom-left from the window's own corner), `screenFrame` on the
// screen (bottom-left), `screenBounds` on the screen (top-left).
struct ViewEntry {
    ViewChange change = ViewChange::added;
    std::uint32_t window = 0;
    CGRect frame;
    CGRect screenFrame;
    CGRect screenBounds;
    std::string description;
};

// Free text from the program: session steps, the engine's mode.
struct NoteEntry {
    std::string topic;
    std::string text;
    // The note reports a step that failed.
    bool error = false;
};

template <class T, class... Ts>
constexpr std::size_t indexIn(std::variant<Ts...>*) {
    std::size_t i = 0;
    (void)((std::is_same_v<T, Ts> ? true : (++i, false)) || ...);
    return i;
}

struct JournalEntry {
    enum class Kind : std::uint8_t { event, pointer, scroll, write, notification, url, window, application, menu, key, view, note };
    using Data = std::variant<EventEntry, PointerEntry, ScrollEntry, WriteEntry, NotificationEntry, UrlEntry,
                              WindowEntry, ApplicationEntry, MenuEntry, KeyEntry, ViewEntry, NoteEntry>;

    Kind kind = Kind::note;
    Nanoseconds time = 0;
    std::uint64_t sequence = 0;      // order of recording, from 0 after each clear
    Data data = NoteEntry{};

    JournalEntry() = default;
    // The kind follows the data: the alternatives are in Kind's order.
    template <class T>
        requires(indexIn<T>(static_cast<Data*>(nullptr)) < std::variant_size_v<Data>)
    JournalEntry(T fields) : kind(static_cast<Kind>(indexIn<T>(static_cast<Data*>(nullptr)))), data(std::move(fields)) {}

    template <class T>
    const T& as() const { return std::get<T>(data); }
    template <class T>
    const T* get() const { return std::get_if<T>(&data); }
};

class Journal {
public:
    // The desktop's journal: Desktop::clear() empties it, Desktop::reset()
    // also turns keeping back on and drops the sink.
    static Journal& current();

    // Stamps the entry with the main run loop's time and the next sequence
    // number, hands it to the sink and keeps it when keeping is on.
    void record(JournalEntry entry);

    // Keep entries in memory (on by default) and/or hand each to a sink as it
    // is recorded: a session streams with keeping off, so memory stays bounded.
    void setKeeping(bool keep) { keeping_ = keep; }
    bool keeping() const { return keeping_; }
    // The sink may record entries itself; it must not replace itself.
    void setSink(std::function<void(const JournalEntry&)> sink) { sink_ = std::move(sink); }

    const std::vector<JournalEntry>& entries() const { return entries_; }
    // All recorded since the last clear, kept or not.
    std::size_t count() const { return count_; }
    // The kept entries of a kind.
    std::vector<const JournalEntry*> entriesOf(JournalEntry::Kind kind) const;

    // Forgets the entries and starts the sequence again; keeping and the sink stay.
    void clear();
    // clear(), keeping on, no sink.
    void reset();

private:
    std::vector<JournalEntry> entries_;
    std::size_t count_ = 0;
    bool keeping_ = true;
    std::function<void(const JournalEntry&)> sink_;
};

// What the platform layer's hooks call: each looks the window or the
// application up on the current desktop and records it as it is now.
// `above` is the nearest on-screen window in front of it.
void recordWindow(WindowChange change, std::uint32_t number);
void recordWindowFade(std::uint32_t number, double from, double to, double duration);
void recordApplication(ApplicationChange change, pid_t pid);
// The window's place in the window list, none when it is not listed.
std::optional<std::size_t> windowIndex(std::uint32_t number);

// A number as the views print it: exactly, whole numbers below 1e15 without
// a fraction or an exponent, others in the shortest form that reads back
// as the same double.
std::string numberText(double value);
// An accessibility value as a write entry holds it, numbers exact.
std::string valueText(const AXValue& value);

// Stable names of the kinds and changes, as the JSON and the trace use them.
const char* kindName(JournalEntry::Kind kind);
const char* changeName(WindowChange change);
const char* changeName(ApplicationChange change);
const char* changeName(MenuChange change);
const char* changeName(ViewChange change);
const char* centreName(NotificationCentre centre);
const char* outcomeName(KeyOutcome outcome);

// A number as the journal's JSON has it: whole numbers as integers, so they
// print without a fraction; anything else (fractions, NaN, huge values) as
// the double.
nlohmann::json jsonNumber(double value);

// One JSON object with the fields docs/journal.md lists. Integers stay
// integers; rectangles are {"x","y","width","height"}, points {"x","y"}.
nlohmann::json toJson(const JournalEntry& entry);

}  // namespace platform::sim
