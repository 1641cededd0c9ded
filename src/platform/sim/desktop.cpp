/*
 * Implements the simulated desktop behind the platform facades: interned attribute names,
 * process-wide counters of tree changes, the desktop's building and look-ups, and the
 * accessibility calls. Each call first resolves its handle to an element, then takes the answer
 * from a stored attribute (its stages applied at the run loop's present moment) or, lacking one,
 * derives it from the element's given frame and child list, the process's own windows or the
 * window list. Every call is then logged through record(), counted even when logging is off;
 * writes also go to the journal. Window reordering and removal keep each window element's index
 * into the list in step.
 */
#include "platform/sim/desktop.h"

#include "platform/services/key_mapper.h"

#include <algorithm>
#include <utility>

#include "platform/sim/events.h"
#include "platform/sim/own_windows.h"
#include "platform/sim/journal.h"
#include <stdexcept>
#include <unordered_map>

namespace platform::sim {
namespace {

// Transparent, so that ids.find can take a string_view without first building a std::string.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// names[id] is the name of id and ids[name] is its id; attr() is the only place that adds to
// either, and it adds to both.
struct Interner {
    std::vector<std::string> names;
    std::unordered_map<std::string, AttrId, NameHash, std::equal_to<>> ids;
};

// Held by a function-local static so that the attrs constants below, made while this file's
// statics are initialised, find the interner already built.
Interner& interner() {
    static Interner* const in = new Interner;  // never destroyed, see WindowServer::shared()
    return *in;
}

}  // namespace

// A known name keeps its id; a new one gets the count of names so far, so ids are dense and never
// reused: with three names interned, a fourth gets 3. Interning stops at 0xffff names, which keeps
// every id below the 16-bit AttrId's largest value.
AttrId attr(std::string_view name) {
    auto& in = interner();
    auto it = in.ids.find(name);
    if (it != in.ids.end()) return it->second;
    if (in.names.size() >= 0xffff) throw std::length_error("too many attribute names");
    const auto id = static_cast<AttrId>(in.names.size());
    in.names.emplace_back(name);
    in.ids.emplace(std::string(name), id);
    return id;
}

// Throws std::out_of_range for an id that attr() never handed out.
const std::string& attrName(AttrId id) { return interner().names.at(id); }

namespace attrs {
const AttrId role = attr("AXRole");
const AttrId position = attr("AXPosition");
const AttrId size = attr("AXSize");
const AttrId children = attr("AXChildren");
const AttrId visibleChildren = attr("AXVisibleChildren");
const AttrId childrenInNavigationOrder = attr("AXChildrenInNavigationOrder");
const AttrId rows = attr("AXRows");
const AttrId visibleRows = attr("AXVisibleRows");
const AttrId focusedWindow = attr("AXFocusedWindow");
const AttrId mainWindow = attr("AXMainWindow");
const AttrId windows = attr("AXWindows");
const AttrId focusedApplication = attr("AXFocusedApplication");
const AttrId focusedUIElement = attr("AXFocusedUIElement");
const AttrId parent = attr("AXParent");
const AttrId fullScreen = attr("AXFullScreen");
const AttrId verticalScrollBar = attr("AXVerticalScrollBar");
const AttrId horizontalScrollBar = attr("AXHorizontalScrollBar");
const AttrId title = attr("AXTitle");
const AttrId enhancedUserInterface = attr("AXEnhancedUserInterface");
const AttrId manualAccessibility = attr("AXManualAccessibility");
const AttrId selectedTextRange = attr("AXSelectedTextRange");
const AttrId boundsForRange = attr("AXBoundsForRange");
}  // namespace attrs

namespace {
// One set of counters for the whole process, shared by every desktop.
TreeChanges& changes() {
    static TreeChanges counts;
    return counts;
}
}  // namespace

const TreeChanges& treeChanges() { return changes(); }
void noteTreeStructureChange() { ++changes().structure; }
void noteTreeAnswerChange() { ++changes().answers; }

// --- Element -------------------------------------------------------------

Attribute* Element::find(AttrId a) {
    // Whoever holds the attribute may change it.
    noteTreeAnswerChange();
    for (auto& at : attributes)
        if (at.id == a) return &at;
    return nullptr;
}

// Unlike the non-const overload, this one counts no change, so reads through answerOf leave
// treeChanges().answers alone.
const Attribute* Element::find(AttrId a) const {
    for (const auto& at : attributes)
        if (at.id == a) return &at;
    return nullptr;
}

// A new attribute answers unsupported with no value until something sets it, and from then on
// answerOf uses it rather than derived(). Adding one may move the element's other attributes, so
// earlier Attribute pointers into it go stale.
Attribute& Element::ensure(AttrId a) {
    if (auto* at = find(a)) return *at;
    Attribute fresh;
    fresh.id = a;
    fresh.base.code = kAXErrorAttributeUnsupported;
    attributes.push_back(std::move(fresh));
    return attributes.back();
}

// Dropping the stages makes the new answer hold at every moment and after any number of writes.
void Element::set(AttrId a, Answer answer) {
    Attribute& at = ensure(a);
    at.base = std::move(answer);
    at.stages.clear();
}

// --- Desktop ---------------------------------------------------------------

Desktop& Desktop::current() {
    // Never destroyed, see WindowServer::shared().
    static Desktop* const desktop = [] {
        // Reset at once, so the first user finds the clock at zero and the system-wide element and
        // own process in place.
        auto* d = new Desktop;
        d->reset();
        return d;
    }();
    return *desktop;
}

// The key mapper is handed keyboardLayout only after clear() has set it back to "us".
void Desktop::reset() {
    clear();
    Journal::current().reset();
    KeyMapper::shared().setCurrentLayout(keyboardLayout);
    RunLoop::main().reset();
}

// The system-wide element is pushed after elements are emptied and before selfApp(), since ids are
// positions: on an empty desktop it gets id 0 and the own application's element id 1.
void Desktop::clear(bool addSelf) {
    screens.clear();
    mainScreen = 0;
    detachedMainScreen.reset();
    separateSpaces = true;
    trusted = true;
    trustPrompts = 0;
    keyboardLayout = "us";
    platformVersion = {14, 0};
    pointer = {};
    apps.clear();
    appIndex_.clear();
    frontmost.reset();
    elements.clear();
    windows.clear();
    calls.clear();
    callCount = 0;
    writes.clear();
    logCalls = true;
    keepPostedEvents = true;
    keepKeyDeliveries = true;
    postedEvents.clear();
    postedEventCount = 0;
    Journal::current().clear();
    distributedPosts.clear();
    windowListFails = false;
    windowInfoFaults.clear();
    bundle = Bundle{};
    bundle.version = std::string(PAGROVE_VERSION);
    loginItem = LoginItem{};
    updates = Updates{};
    trustChanges.clear();
    canCheckChanges.clear();
    openedURLs.clear();
    initialDefaults.clear();
    keyRepeat = KeyRepeat{};
    refusesLocalMonitors = false;
    activationHistory.clear();
    focusPinned = false;
    activationInfoFault = ActivationInfoFault::none;
    activations.clear();
    keyDeliveries.clear();
    ++generation;
    noteTreeStructureChange();
    installEventEffects();
    // Element 0 is the system-wide element.
    Element systemWide;
    systemWide.id = 0;
    systemWide.pid = -1;
    systemWide.role = "AXSystemWide";
    elements.push_back(std::move(systemWide));
    // Our own process is always there, so nothing adds it later while
    // someone holds on to another application.
    if (addSelf) selfApp();
}

// The id is the element's position in `elements`; the parent is not checked. Earlier elements keep
// their places, so references to them stay good while elements are added.
std::uint32_t Desktop::addElement(pid_t pid, SharedText role, std::uint32_t parent) {
    Element e;
    e.id = static_cast<std::uint32_t>(elements.size());
    e.pid = pid;
    e.role = std::move(role);
    e.parent = parent;
    elements.push_back(std::move(e));
    noteTreeStructureChange();
    return elements.back().id;
}

// try_emplace keeps the first application listed with a pid: a second one with the same pid is in
// `apps`, but app(pid) still finds the first.
App& Desktop::addApp(pid_t pid) {
    App a;
    a.pid = pid;
    a.element = addElement(pid, "AXApplication", 0);
    apps.push_back(std::move(a));
    appIndex_.try_emplace(pid, apps.size() - 1);
    return apps.back();
}

// Without a listed own process, takes the first free pid from kDefaultSelfPid upward: with 4242
// and 4243 taken it gets 4244.
App& Desktop::selfApp() {
    for (auto& a : apps)
        if (a.isSelf) return a;
    pid_t pid = kDefaultSelfPid;
    while (app(pid)) ++pid;
    App& a = addApp(pid);
    a.bundleIdentifier = kPagroveBundleIdentifier;
    a.name = "Pagrove";
    a.isSelf = true;
    return a;
}

// The first element in id order with that name; elements without a name never match.
std::optional<std::uint32_t> Desktop::elementNamed(std::string_view name) const {
    for (const auto& e : elements)
        if (!e.name.empty() && e.name == name) return e.id;
    return std::nullopt;
}

App* Desktop::app(pid_t pid) {
    return const_cast<App*>(std::as_const(*this).app(pid));
}

// Also answers null when the stored position lies past the end of `apps`.
const App* Desktop::app(pid_t pid) const {
    const auto found = appIndex_.find(pid);
    if (found == appIndex_.end() || found->second >= apps.size()) return nullptr;
    return &apps[found->second];
}

// Id 0 is the system-wide element, and an application's own element becomes an application handle;
// elements.at throws for an id past the end.
AXUIElement Desktop::handle(std::uint32_t id) const {
    if (id == 0) return AXUIElement{AXUIElement::Kind::systemWide, -1, 0};
    const Element& e = elements.at(id);
    if (const App* a = app(e.pid); a && a->element == id) {
        return AXUIElement{AXUIElement::Kind::application, e.pid, id};
    }
    return AXUIElement{AXUIElement::Kind::element, e.pid, id};
}

// Running over the half-open span [launchAt, quitAt): launched at 5 and quitting at 10, it runs
// from 5 through 9 and not at 10.
bool Desktop::isRunning(const App& a) const {
    const Nanoseconds now = RunLoop::main().now();
    if (now < a.launchAt) return false;
    if (a.quitAt && now >= *a.quitAt) return false;
    return true;
}

bool Desktop::isShown(const Window& w) const {
    if (!w.onScreen) return false;
    // A desktop built by hand may list a window without its process: it
    // has no times to keep.
    const App* owner = app(w.owner);
    return !owner || isRunning(*owner);
}

std::vector<const App*> Desktop::runningApps() const {
    std::vector<const App*> out;
    for (const auto& a : apps)
        if (isRunning(a)) out.push_back(&a);
    return out;
}

// Null when the frontmost pid is unknown or not running, even though `frontmost` still holds it.
const App* Desktop::frontmostApp() const {
    if (!frontmost) return nullptr;
    const App* a = app(*frontmost);
    return a && isRunning(*a) ? a : nullptr;
}

// Removing the pid before appending keeps each pid once, the latest last: history [3, 5, 7]
// becomes [3, 7, 5] after setFrontmost(5).
void Desktop::setFrontmost(pid_t pid) {
    frontmost = pid;
    activationHistory.erase(std::remove(activationHistory.begin(), activationHistory.end(), pid),
                            activationHistory.end());
    activationHistory.push_back(pid);
}

double Desktop::primaryHeight() const {
    return screens.empty() ? 0.0 : CGRectGetHeight(screens.front().frame);
}

Window* Desktop::windowNumbered(std::uint32_t number) {
    for (auto& w : windows)
        if (w.number == number) return &w;
    return nullptr;
}

std::uint32_t Desktop::nextWindowNumber() {
    // One past the highest; once that is the last number, the lowest free
    // one, so that a number never wraps to 0 or repeats.
    std::uint32_t highest = 0;
    for (const auto& w : windows) highest = std::max(highest, w.number);
    if (highest < UINT32_MAX) return highest + 1;
    std::vector<std::uint32_t> taken;
    for (const auto& w : windows) taken.push_back(w.number);
    std::sort(taken.begin(), taken.end());
    // Lowest number missing from the sorted list: with numbers {1, 2, 4, UINT32_MAX}, n climbs
    // past 1 and 2 to 3, then 4 > 3 stops the scan and 3 is returned. With no windows, highest is
    // 0 and the first branch returns 1.
    std::uint32_t n = 1;
    for (auto t : taken) {
        if (t == n) ++n;
        else if (t > n) break;
    }
    return n;
}

void Desktop::moveWindow(std::size_t from, std::size_t to) {
    // Out-of-range or equal positions change nothing and count no change.
    if (from >= windows.size() || to >= windows.size() || from == to) return;
    Window moving = std::move(windows[from]);
    windows.erase(windows.begin() + static_cast<std::ptrdiff_t>(from));
    windows.insert(windows.begin() + static_cast<std::ptrdiff_t>(to), std::move(moving));
    // Window elements hold positions in the list; the ones between the two
    // places shift by one.
    noteTreeStructureChange();
    // Example: moving from 1 to 3, an element at 1 goes to 3, those at 2 and 3 go to 1 and 2, and
    // one at 0 stays.
    for (auto& e : elements) {
        if (!e.window) continue;
        std::uint32_t& i = *e.window;
        if (i == from) {
            i = static_cast<std::uint32_t>(to);
        } else if (from < to && i > from && i <= to) {
            --i;
        } else if (to < from && i >= to && i < from) {
            ++i;
        }
    }
}

// Elements of the removed window lose their window; those of later windows shift down by one, so
// after removing 1 an index of 2 becomes 1.
void Desktop::removeWindow(std::size_t index) {
    if (index >= windows.size()) return;
    windows.erase(windows.begin() + static_cast<std::ptrdiff_t>(index));
    noteTreeStructureChange();
    for (auto& e : elements) {
        if (!e.window) continue;
        if (*e.window == index) {
            e.window.reset();
        } else if (*e.window > index) {
            --*e.window;
        }
    }
}

// Stages are tried in order and the last that applies wins; a stage with neither a moment nor a
// write count always applies. Example: stages [from 100 → A, after 2 writes of size → B], at
// moment 150 with one write of size, A is answered.
std::optional<Answer> Desktop::answerOf(const Element& e, AttrId a) const {
    const Attribute* at = e.find(a);
    if (!at) return derived(e, a);
    const Answer* chosen = &at->base;
    const Nanoseconds now = RunLoop::main().now();
    for (const Stage& s : at->stages) {
        bool applies = true;
        if (s.from && now < *s.from) applies = false;
        if (s.writesOf) {
            // A counted attribute the element does not hold has no writes, so the stage does not
            // apply.
            const Attribute* counted = e.find(*s.writesOf);
            if (!counted || counted->writes < s.writes) applies = false;
        }
        if (applies) chosen = &s.answer;
    }
    return *chosen;
}

// The frame comes first, then the bar flag, then the list forms. With childListAsRows,
// "AXChildren", "AXRows" and "AXVisibleRows" answer the list and "AXVisibleChildren" answers
// nothing from here.
std::optional<Answer> Desktop::givenAnswer(const Element& e, AttrId a) {
    if (e.frame) {
        if (a == attrs::position) return Answer{kAXErrorSuccess, AXValue(e.frame->origin)};
        if (a == attrs::size) return Answer{kAXErrorSuccess, AXValue(e.frame->size)};
    }
    if (e.barsAnswerNone && (a == attrs::verticalScrollBar || a == attrs::horizontalScrollBar))
        return Answer{kAXErrorSuccess, std::nullopt};
    if (!e.childList) return std::nullopt;
    const bool form = a == attrs::children ||
                      (e.childListAsRows ? a == attrs::rows || a == attrs::visibleRows
                                         : a == attrs::visibleChildren || a == attrs::childrenInNavigationOrder);
    if (!form) return std::nullopt;
    return Answer{kAXErrorSuccess, AXValue(e.childList)};
}

// Attributes that follow from the desktop itself rather than being stored:
// a window's geometry is the window list's, so both views agree.
std::optional<Answer> Desktop::derived(const Element& e, AttrId a) const {
    // The order matters: a stored role text wins over everything, given answers over the own
    // application's, and those over the window list's geometry and title.
    if (a == attrs::role && !e.role.empty()) return Answer{kAXErrorSuccess, AXValue(e.role.str())};
    if (auto given = givenAnswer(e, a)) return given;
    // Our own application answers for its windows from what it shows.
    if (e.parent == 0 && e.role == "AXApplication") {
        if (const App* self = app(e.pid); self && self->isSelf && self->element == e.id) {
            if (auto answer = ownApplicationAnswer(*this, a)) return answer;
        }
    }
    // An index past the end of the window list answers nothing from it.
    if (e.window && *e.window < windows.size()) {
        const Window& w = windows[*e.window];
        if (a == attrs::position) return Answer{kAXErrorSuccess, AXValue(w.bounds.origin)};
        if (a == attrs::size) return Answer{kAXErrorSuccess, AXValue(w.bounds.size)};
        if (a == attrs::title) return Answer{kAXErrorSuccess, AXValue(w.title)};
    }
    // The system-wide element and elements without a parent answer no parent.
    if (a == attrs::parent && e.parent != kNoElement && e.id != 0) {
        return Answer{kAXErrorSuccess, AXValue(handle(e.parent))};
    }
    return std::nullopt;
}

AXError Desktop::resolve(const AXUIElement& h, const Element*& out) const {
    // Checked before the handle's kind, so an untrusted desktop fails every handle alike.
    if (!trusted) return kAXErrorAPIDisabled;
    switch (h.kind) {
        case AXUIElement::Kind::systemWide:
            out = &elements.front();
            return kAXErrorSuccess;
        case AXUIElement::Kind::application: {
            const App* a = app(h.pid);
            // An application that has not launched, has quit or has vanished cannot complete; an
            // element of one that is not running is invalid instead.
            if (!a || !isRunning(*a) || a->vanished) return kAXErrorCannotComplete;
            out = &elements.at(a->element);
            return kAXErrorSuccess;
        }
        case AXUIElement::Kind::element: {
            if (h.id >= elements.size()) return kAXErrorInvalidUIElement;
            const Element& e = elements[h.id];
            const App* a = app(e.pid);
            if (!a || !isRunning(*a)) return kAXErrorInvalidUIElement;
            if (a->vanished) return kAXErrorCannotComplete;
            out = &e;
            return kAXErrorSuccess;
        }
    }
    return kAXErrorIllegalArgument;
}

// An attribute neither stored nor derived is unsupported; otherwise its stored code comes back as
// it stands, which may be success without a value.
AXError Desktop::answerRead(const Element& e, AttrId a, std::optional<AXValue>& value) const {
    auto answer = answerOf(e, a);
    if (!answer) {
        value.reset();
        return kAXErrorAttributeUnsupported;
    }
    value = answer->value;
    return answer->code;
}

void Desktop::record(AXCall::Op op, AXError code, AttrId attribute, const AXUIElement& h,
                     const std::vector<std::string_view>* multiple) {
    // Counted before the logging check, so callCount grows even when calls are not kept.
    ++callCount;
    if (!logCalls) return;
    // For an application handle the logged element is the application's own, or kNoElement when
    // its pid is unknown.
    const std::uint32_t id =
        h.kind == AXUIElement::Kind::application ? (app(h.pid) ? app(h.pid)->element : kNoElement) : h.id;
    calls.push_back(AXCall{op, code, attribute, h.pid, id, RunLoop::main().now()});
    if (multiple) {
        auto& all = calls.back().attributes;
        all.reserve(multiple->size());
        for (std::string_view name : *multiple) all.push_back(attr(name));
    }
}

AXError Desktop::read(const AXUIElement& h, AttrId a, std::optional<AXValue>& value) {
    const Element* e = nullptr;
    AXError code = resolve(h, e);
    if (code == kAXErrorSuccess) {
        code = answerRead(*e, a, value);
    } else {
        value.reset();
    }
    record(AXCall::Op::read, code, a, h);
    return code;
}

// The element's multipleReadError overrides a successful resolve. Success without a value counts
// as no value. Without stop-on-error each failure fills its slot as an AXErrorValue: names [A, B]
// with B unsupported give [a, error] and success. With it, the first failure becomes the call's
// code and `values` stays empty.
AXError Desktop::readMultiple(const AXUIElement& h, const std::vector<std::string_view>& names, int options,
                              std::optional<AXValue::List>& values) {
    values.reset();
    const Element* e = nullptr;
    AXError code = resolve(h, e);
    // The first name is what the log keeps as the call's attribute; no names log 0.
    const AttrId first = names.empty() ? 0 : attr(names.front());
    if (code == kAXErrorSuccess && e->multipleReadError) code = *e->multipleReadError;
    if (code == kAXErrorSuccess) {
        AXValue::List slots;
        slots.reserve(names.size());
        for (std::string_view name : names) {
            std::optional<AXValue> v;
            const AXError c = answerRead(*e, attr(name), v);
            if (c == kAXErrorSuccess && v) {
                slots.push_back(std::move(*v));
                continue;
            }
            const AXError failure = c == kAXErrorSuccess ? kAXErrorNoValue : c;
            if (options & kAXCopyMultipleAttributeOptionStopOnError) {
                code = failure;
                break;
            }
            slots.emplace_back(AXErrorValue{failure});
        }
        if (code == kAXErrorSuccess) values = std::move(slots);
    }
    record(AXCall::Op::multipleRead, code, first, h, &names);
    return code;
}

AXError Desktop::readParameterized(const AXUIElement& h, AttrId a, const AXValue& parameter,
                                   std::optional<AXValue>& value) {
    const Element* e = nullptr;
    AXError code = resolve(h, e);
    value.reset();
    if (code == kAXErrorSuccess) {
        // Only the parameter's type is checked; the answer is the stored one whatever the
        // parameter holds.
        if (a == attrs::boundsForRange && parameter.type() != kAXValueCFRangeType) {
            code = kAXErrorIllegalArgument;
        } else {
            auto answer = answerOf(*e, a);
            if (!answer) {
                code = kAXErrorParameterizedAttributeUnsupported;
            } else {
                code = answer->code;
                value = answer->value;
            }
        }
    }
    record(AXCall::Op::parameterizedRead, code, a, h);
    return code;
}

// resolve() hands out a const element, so the mutable one is taken by its id.
AXError Desktop::write(const AXUIElement& h, AttrId a, const AXValue& value) {
    const Element* found = nullptr;
    AXError code = resolve(h, found);
    if (code == kAXErrorSuccess) {
        Element& e = elements[found->id];
        // An answer the element was given (its frame, a form of its
        // children list) becomes an attribute of its own when written to,
        // answering as before.
        std::optional<Answer> given = found->find(a) ? std::nullopt : givenAnswer(*found, a);
        Attribute& at = e.ensure(a);
        if (given) at.base = std::move(*given);
        // Counted, and kept in `writes`, whatever writeCode is, so stages that count writes
        // advance on failed writes too.
        ++at.writes;
        writes.push_back(Write{e.pid, e.id, a, value, RunLoop::main().now()});
        code = at.writeCode;
        if (code == kAXErrorSuccess && at.settable) {
            at.base = Answer{kAXErrorSuccess, value};
            at.stages.clear();
        }
    }
    record(AXCall::Op::write, code, a, h);
    // Every call reaches the journal, an unresolved handle with its own pid and id and without a
    // name or role.
    WriteEntry written;
    written.pid = found ? found->pid : h.pid;
    written.element = found ? found->id : h.id;
    if (found) {
        written.elementName = found->name;
        written.role = found->role;
    }
    written.attribute = attrName(a);
    written.value = valueText(value);
    written.code = code;
    Journal::current().record(std::move(written));
    return code;
}

// Does not go through resolve(): it answers when untrusted and for processes that are not running,
// failing only for the system-wide element, an unknown element or an injected pidError.
AXError Desktop::pidOf(const AXUIElement& h, pid_t& pid) {
    AXError code = kAXErrorSuccess;
    if (h.kind == AXUIElement::Kind::systemWide) {
        code = kAXErrorIllegalArgument;
    } else {
        const Element* e = nullptr;
        if (h.kind == AXUIElement::Kind::application) {
            const App* a = app(h.pid);
            e = a ? &elements.at(a->element) : nullptr;
        } else if (h.id < elements.size()) {
            e = &elements[h.id];
        }
        if (!e) {
            code = kAXErrorInvalidUIElement;
        } else if (e->pidError) {
            code = *e->pidError;
        } else {
            pid = e->pid;
        }
    }
    record(AXCall::Op::getPid, code, 0, h);
    return code;
}

// An element without a window, or whose index lies past the end of the list, fails.
AXError Desktop::windowOf(const AXUIElement& h, std::uint32_t& number) {
    const Element* e = nullptr;
    AXError code = resolve(h, e);
    if (code == kAXErrorSuccess) {
        if (e->windowNumberError) {
            code = *e->windowNumberError;
        } else if (e->window && *e->window < windows.size()) {
            number = windows[*e->window].number;
        } else {
            code = kAXErrorFailure;
        }
    }
    record(AXCall::Op::getWindow, code, 0, h);
    return code;
}

namespace {

// A multiple read matches when any attribute it asked for matches.
bool asks(const AXCall& call, AttrId attribute) {
    if (call.op != AXCall::Op::multipleRead) return call.attribute == attribute;
    return std::find(call.attributes.begin(), call.attributes.end(), attribute) != call.attributes.end();
}

}  // namespace

// Without an attribute every call of the kind counts; naming one interns it if it is new.
std::size_t Desktop::countCalls(AXCall::Op op, std::string_view attribute) const {
    std::optional<AttrId> a;
    if (!attribute.empty()) a = attr(attribute);
    return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), [&](const AXCall& c) {
        return c.op == op && (!a || asks(c, *a));
    }));
}

std::size_t Desktop::countCalls(AXCall::Op op, std::string_view attribute, pid_t pid) const {
    const AttrId a = attr(attribute);
    return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), [&](const AXCall& c) {
        return c.op == op && asks(c, a) && c.pid == pid;
    }));
}

}  // namespace platform::sim
