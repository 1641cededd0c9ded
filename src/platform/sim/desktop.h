#pragma once
// The simulated desktop: screens, running applications with accessibility
// trees, on-screen windows, the pointer and the keyboard layout. It is the
// one truth behind every platform facade, and it keeps a log of what the
// system did to it (attribute reads and writes, posted events).
//
// Desktops are usually loaded from desktop files (see desktop_file.h); tests
// may also build or change one through this interface.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/ax/ax.h"
#include "platform/events/cg_event.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/run_loop.h"
#include "platform/geometry.h"
#include "platform/sim/chunked_list.h"
#include "platform/sim/journal.h"
#include "platform/sim/shared_text.h"

namespace platform::sim {

// Attribute names are interned so that elements store small numbers.
using AttrId = std::uint16_t;
AttrId attr(std::string_view name);
const std::string& attrName(AttrId id);

// What one read of an attribute answers.
struct Answer {
    AXError code = kAXErrorSuccess;
    std::optional<AXValue> value;
};

// A later answer of an attribute: from a moment on, and/or after a number of
// writes (of this or another attribute of the same element).
struct Stage {
    std::optional<Nanoseconds> from;
    std::optional<AttrId> writesOf;
    int writes = 0;
    Answer answer;
};

struct Attribute {
    AttrId id = 0;
    bool settable = false;           // a write replaces the base answer
    AXError writeCode = kAXErrorSuccess;
    int writes = 0;
    Answer base;
    std::vector<Stage> stages;       // the last one that applies wins
};

inline constexpr std::uint32_t kNoElement = 0xffffffffu;

// Counts of changes to the accessibility trees, for whoever remembers what
// it found in them (the wheel's hit test, sim/events.h). They are counted
// for every desktop at once: an element does not know its desktop.
// - structure: elements added, replaced or re-parented, a role changed,
//   windows reordered or removed. Desktop's building functions count it;
//   whoever changes an element's parent, role or slot directly calls
//   noteTreeStructureChange().
// - answers: an attribute set, made, handed out for change or written
//   (Element::find, ensure and set, Desktop::write count it).
struct TreeChanges {
    std::uint64_t structure = 0;
    std::uint64_t answers = 0;
};
const TreeChanges& treeChanges();
void noteTreeStructureChange();
void noteTreeAnswerChange();

struct Element {
    std::uint32_t id = 0;
    pid_t pid = -1;
    std::uint32_t parent = kNoElement;
    // Index into Desktop::windows for window elements.
    std::optional<std::uint32_t> window;
    std::optional<AXError> multipleReadError;
    std::optional<AXError> pidError;
    std::optional<AXError> windowNumberError;
    bool childListAsRows = false;     // see childList
    // A scroll area a desktop file gave without a bar on a side answers
    // success without a value for that side's bar attribute, unless it
    // holds the attribute itself: most areas have no bars, and the flag
    // takes no room.
    bool barsAnswerNone = false;
    SharedText name;                  // the id given in the desktop file, if any
    SharedText role;
    std::vector<Attribute> attributes;
    // A scroll area's content: its size and how far it is scrolled.
    std::optional<CGSize> contentSize;
    CGPoint contentOffset;
    // The frame a desktop file gave the node, which "AXPosition" and
    // "AXSize" answer unless the element holds either itself: most nodes
    // of a file answer nothing else of their own, and a frame is far
    // smaller than two attributes.
    std::optional<CGRect> frame;
    // The children list a desktop file gave, which every form of the list
    // answers (the list itself, visible and in navigation order; rows and
    // visible rows for a table or an outline) unless one is set on its own:
    // a node keeps its list once rather than as several attributes.
    std::shared_ptr<const AXValue::List> childList;

    Attribute* find(AttrId a);         // counted as a change of the answers
    const Attribute* find(AttrId a) const;
    Attribute& ensure(AttrId a);
    void set(AttrId a, Answer answer);
};

struct App {
    pid_t pid = -1;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> name;
    std::uint32_t element = kNoElement;   // the application element
    Nanoseconds launchAt = 0;
    std::optional<Nanoseconds> quitAt;
    bool vanished = false;                // every read fails, as for a hung process
    bool hidden = false;
    bool isSelf = false;                  // the system's own process
    // Comes to the front when it launches (a desktop file's "frontmost" on
    // an application that launches later): it is activated then, as any
    // activation, rather than being in front before it runs.
    bool frontmostAtLaunch = false;
};

struct Window {
    std::uint32_t number = 0;
    pid_t owner = -1;
    int layer = 0;
    CGRect bounds;                        // top-left convention
    double alpha = 1;
    bool onScreen = true;
    std::string title;
    std::uint32_t element = kNoElement;
    bool ignoresMouseEvents = false;      // clicks and wheels pass through to what lies below
};

// One event posted into the desktop's input stream, kept small and plain:
// a held scroll key posts thousands a second for minutes.
struct PostedEvent {
    Nanoseconds time = 0;
    CGPoint location;                     // top-left convention
    std::int64_t userData = 0;            // the source user-data field
    CGEventFlags flags = 0;
    std::int32_t wheel1 = 0, wheel2 = 0, wheel3 = 0;
    std::uint32_t scrolled = kNoElement;  // the scroll area a wheel event moved, if any
    pid_t receiver = -1;                  // the application a keyboard event went to
    CGEventType type = kCGEventNull;
    CGKeyCode keyCode = 0;
    std::uint8_t units = 0;               // CGScrollEventUnit
    std::uint8_t tap = 0;                 // CGEventTapLocation
};

// One distributed notification as it went out.
struct DistributedPost {
    std::string name;
    bool hasObject = false;
    bool hasUserInfo = false;
    bool deliverImmediately = false;
    Nanoseconds time = 0;
};

// A change that a desktop makes at a moment of virtual time.
struct TimedChange {
    Nanoseconds at = 0;
    bool value = false;
};

// One request to check for updates, and whether a check could start.
struct UpdateCheck {
    Nanoseconds time = 0;
    bool started = false;
};

// One URL the workspace was asked to open, and whether an application
// handles its scheme.
struct OpenedURL {
    std::string text;
    Nanoseconds time = 0;
    bool handled = false;
};

// One key event and what became of it: which application received it and
// what happened there (see sim/keyboard.h).
struct KeyDelivery {
    // The journal's outcomes (journal.h), one list for both records.
    using Outcome = KeyOutcome;
    Nanoseconds time = 0;
    CGKeyCode keyCode = 0;
    CGEventFlags flags = 0;
    bool keyDown = true;
    bool isRepeat = false;
    bool posted = false;                  // posted by a process, not typed
    pid_t receiver = -1;
    Outcome outcome = Outcome::nobody;
};

// One activation of an application, in order.
struct Activation {
    Nanoseconds time = 0;
    pid_t pid = -1;
};

// Ways a desktop can make the activation notification's user information bad.
enum class ActivationInfoFault : std::uint8_t {
    none,
    noUserInfo,          // the notification carries no user information
    noApplication,       // the user information lacks "NSWorkspaceApplicationKey"
    notAnApplication,    // the key holds a text, not a running application
};

// Ways one entry of the window list can be made malformed.
enum class WindowInfoFault : std::uint8_t {
    notARecord,          // answers its keys but is not a record
    numberNotInteger,    // kCGWindowNumber is a number with a fraction
    numberMissing,       // the record has no kCGWindowNumber
};

struct Screen {
    CGRect frame;                         // bottom-left convention
};

struct AXCall {
    enum class Op : std::uint8_t { read, multipleRead, parameterizedRead, write, getPid, getWindow };
    Op op;
    AXError code;
    AttrId attribute;                     // the first attribute of a multiple read
    pid_t pid;
    std::uint32_t element;
    Nanoseconds time;
    std::vector<AttrId> attributes = {};  // a multiple read's, all in the order asked; empty for other calls
};

class Desktop {
public:
    // The desktop the platform facades talk to. Starts empty.
    static Desktop& current();

    // Empties everything and sets the main run loop's clock back to zero.
    void reset();
    // Empties everything but leaves the clock alone. Our own process is
    // added back unless `addSelf` is false (a loader adds it itself).
    void clear(bool addSelf = true);

    // --- contents -------------------------------------------------------
    std::vector<Screen> screens;
    std::optional<std::size_t> mainScreen = 0;
    std::optional<Screen> detachedMainScreen;   // a main screen outside `screens`
    bool separateSpaces = true;
    bool trusted = true;
    int trustPrompts = 0;
    std::string keyboardLayout = "us";
    std::pair<int, int> platformVersion{14, 0};   // major, minor
    CGPoint pointer;                      // top-left convention
    std::vector<App> apps;                // in launch (listing) order
    std::optional<pid_t> frontmost;
    // Element 0 is the system-wide element. An element stays where it is
    // while others are added.
    ChunkedList<Element> elements;
    std::vector<Window> windows;          // front to back
    // Grows by one with every reset, so that holders of window numbers can
    // tell that the desktop they were given numbers by has gone.
    std::uint64_t generation = 0;

    // --- building -------------------------------------------------------
    std::uint32_t addElement(pid_t pid, SharedText role, std::uint32_t parent);
    App& addApp(pid_t pid);
    // The system's own process, added on first use when the desktop does
    // not list it (bundle identifier kPagroveBundleIdentifier).
    App& selfApp();
    pid_t selfPid() { return selfApp().pid; }
    Element& element(std::uint32_t id) { return elements.at(id); }
    const Element& element(std::uint32_t id) const { return elements.at(id); }
    std::optional<std::uint32_t> elementNamed(std::string_view name) const;
    App* app(pid_t pid);
    const App* app(pid_t pid) const;
    AXUIElement handle(std::uint32_t id) const;

    // --- state ----------------------------------------------------------
    bool isRunning(const App& app) const;
    // Whether the window is on screen: ordered in, and its process runs. A
    // window of an application that has not launched yet or has quit is in
    // no window list, takes no click and no wheel.
    bool isShown(const Window& window) const;
    std::vector<const App*> runningApps() const;
    const App* frontmostApp() const;
    // Makes `pid` frontmost and the latest in the activation history. Only
    // the state: sim::activateApplication does what an activation does.
    void setFrontmost(pid_t pid);
    // The height of the primary screen: what turns top-left y into
    // bottom-left y. Zero without a screen.
    double primaryHeight() const;
    Window* windowNumbered(std::uint32_t number);
    std::uint32_t nextWindowNumber();
    // Moves windows[from] to position `to` of the resulting order, keeping
    // the window elements pointing at their windows.
    void moveWindow(std::size_t from, std::size_t to);
    // Takes windows[index] out of the list; its element no longer has a window.
    void removeWindow(std::size_t index);

    // The answer an attribute gives now (stages applied), or nothing when the
    // element does not have it.
    std::optional<Answer> answerOf(const Element& element, AttrId attribute) const;

    // --- the accessibility interface -----------------------------------
    AXError read(const AXUIElement& handle, AttrId attribute, std::optional<AXValue>& value);
    AXError readMultiple(const AXUIElement& handle, const std::vector<std::string_view>& attributes, int options,
                         std::optional<AXValue::List>& values);
    AXError readParameterized(const AXUIElement& handle, AttrId attribute, const AXValue& parameter,
                              std::optional<AXValue>& value);
    AXError write(const AXUIElement& handle, AttrId attribute, const AXValue& value);
    AXError pidOf(const AXUIElement& handle, pid_t& pid);
    AXError windowOf(const AXUIElement& handle, std::uint32_t& number);

    // --- the record of what was done -------------------------------------
    bool logCalls = true;
    std::vector<AXCall> calls;
    std::size_t callCount = 0;            // counted even when logCalls is off
    // Calls of a kind, those of an attribute only when one is given; a
    // multiple read counts for each attribute it asked for.
    std::size_t countCalls(AXCall::Op op, std::string_view attribute = {}) const;
    std::size_t countCalls(AXCall::Op op, std::string_view attribute, pid_t pid) const;
    struct Write {
        pid_t pid;
        std::uint32_t element;
        AttrId attribute;
        AXValue value;
        Nanoseconds time;
    };
    std::vector<Write> writes;

    // Every event posted (see sim/events.h). With keepPostedEvents off they
    // are only counted.
    bool keepPostedEvents = true;
    std::vector<PostedEvent> postedEvents;
    std::size_t postedEventCount = 0;
    // Kept while the journal keeps its entries (not while a session streams).
    std::vector<DistributedPost> distributedPosts;

    // --- our own application's surroundings ------------------------------
    // The bundle's information: its version (absent, or not a text, when a
    // desktop says so) and whether it has its application icon.
    struct Bundle {
        std::optional<std::variant<bool, std::int64_t, double, std::string>> version;
        bool hasAppIcon = true;
    } bundle;
    // The login-item registration, new style, and an old helper-style one
    // that the one-time migration moves over.
    struct LoginItem {
        bool registered = false;
        bool legacyHelper = false;
    } loginItem;
    struct Updates {
        bool canCheck = true;                 // whether a check can start now
        bool automaticChecksDefault = true;   // the bundle's default for automatic checks
        std::vector<UpdateCheck> checks;
    } updates;
    // Changes a desktop file schedules: accessibility permission granted
    // (true) or revoked, checks for updates possible or not. Put on the
    // main run loop when the file is loaded (see sim/timed_changes.h).
    std::vector<TimedChange> trustChanges;
    std::vector<TimedChange> canCheckChanges;
    std::vector<OpenedURL> openedURLs;
    // The settings a run starts from (a desktop file's "defaults"), by key.
    // Loading a file does not write them: the program puts them in its store.
    std::map<std::string, std::variant<bool, std::int64_t, double, std::string>> initialDefaults;

    // --- the keyboard and activations (sim/keyboard.h, sim/activation.h) --
    // A held key repeats after `delay` seconds, then every `interval`.
    struct KeyRepeat {
        bool enabled = true;
        double delay = 0.375;
        double interval = 0.09;
    } keyRepeat;
    // The window system refuses local key monitors (installing gives no token).
    bool refusesLocalMonitors = false;
    // Applications by their last activation, the latest last; each once.
    std::vector<pid_t> activationHistory;
    // The accessibility focus stays where the desktop file put it, whatever
    // is activated, until its application quits.
    bool focusPinned = false;
    ActivationInfoFault activationInfoFault = ActivationInfoFault::none;
    std::vector<Activation> activations;
    // With keepKeyDeliveries off (a streamed session) they go only to the journal.
    bool keepKeyDeliveries = true;
    std::vector<KeyDelivery> keyDeliveries;

    // --- failure injection for the window list --------------------------
    bool windowListFails = false;         // the whole call answers none
    std::map<std::uint32_t, WindowInfoFault> windowInfoFaults;   // by window number

private:
    // Applications by process identifier (the first listed with it), so
    // that a look-up costs the same however many there are.
    std::unordered_map<pid_t, std::size_t> appIndex_;

    // Resolves a handle to an element; fails with the code a read answers.
    AXError resolve(const AXUIElement& handle, const Element*& out) const;
    AXError answerRead(const Element& element, AttrId attribute, std::optional<AXValue>& value) const;
    std::optional<Answer> derived(const Element& element, AttrId attribute) const;
    // What the element answers from what it was given (Element::frame,
    // barsAnswerNone, childList) for an attribute it does not hold itself.
    static std::optional<Answer> givenAnswer(const Element& element, AttrId attribute);
    void record(AXCall::Op op, AXError code, AttrId attribute, const AXUIElement& handle,
                const std::vector<std::string_view>* multiple = nullptr);
};

inline constexpr pid_t kDefaultSelfPid = 4242;

// Well-known attribute ids, interned once.
namespace attrs {
extern const AttrId role, position, size, children, visibleChildren, childrenInNavigationOrder, rows, visibleRows,
    focusedWindow, mainWindow, windows, focusedApplication, focusedUIElement, parent, fullScreen,
    verticalScrollBar, horizontalScrollBar, title, enhancedUserInterface, manualAccessibility, selectedTextRange,
    boundsForRange;
}

}  // namespace platform::sim
