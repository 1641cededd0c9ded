#include "platform/sim/events.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

#include "platform/appkit/window.h"
#include "platform/sim/activation.h"
#include "platform/sim/area_index.h"
#include "platform/sim/journal.h"
#include "platform/sim/keyboard.h"
#include "platform/sim/menus.h"
#include "platform/sim/own_windows.h"
#include "platform/ui/tooltip.h"

namespace platform::sim {
namespace {

std::function<void(const CGEvent&)>& keyboardReceiver() {
    static auto* const receiver = new std::function<void(const CGEvent&)>;  // never destroyed, see WindowServer::shared()
    return *receiver;
}

bool contains(const CGRect& r, CGPoint p) {
    return p.x >= CGRectGetMinX(r) && p.x < CGRectGetMaxX(r) && p.y >= CGRectGetMinY(r) && p.y < CGRectGetMaxY(r);
}

// The wheel's hit test, remembered. For each window element asked about, an
// index of the scroll areas below it (sim/area_index.h), made once per
// structure of the trees and told when answers change; and the last answer,
// good while the pointer (at the same place, or within the region around it
// where the answer stands), the window under it, the trees and the moment
// (for answers that change at a time) allow. A held key's wheels, and a
// wheel after the pointer moved, then cost about the same whatever the size
// of the desktop.
class HitIndex {
public:
    // The area and its frame, which the wheel needs too: a held key's
    // wheels then read neither again. Good until the next question.
    const AreaIndex::Found& areaAt(const Desktop& d, std::size_t windowIndex, CGPoint point) {
        static const AreaIndex::Found nothing;
        const std::uint32_t root = d.windows[windowIndex].element;
        if (root == kNoElement || root >= d.elements.size()) return nothing;
        const TreeChanges& changes = treeChanges();
        const Nanoseconds now = RunLoop::main().now();
        if (&d != desktop_ || d.generation != generation_ || changes.structure != structure_ ||
            d.elements.size() != elementCount_) {
            desktop_ = &d;
            generation_ = d.generation;
            structure_ = changes.structure;
            answers_ = changes.answers;
            elementCount_ = d.elements.size();
            byRoot_.clear();
            remembered_ = false;
        } else if (changes.answers != answers_) {
            // The areas and their order stand; where they are may not.
            answers_ = changes.answers;
            for (auto& [_, index] : byRoot_) index.answersChanged();
            remembered_ = false;
        }
        if (remembered_ && root == lastRoot_ && ((point.x == lastPoint_.x && point.y == lastPoint_.y) || last_.around.holds(point)) &&
            now >= since_ && now < last_.until) {
            return last_;
        }
        auto found = byRoot_.find(root);
        if (found == byRoot_.end()) found = byRoot_.emplace(root, AreaIndex(d, root)).first;

        // A window element's frame follows the window list, which is not
        // counted, so a result that looked at one is not kept; one that
        // looked at staged answers holds until the next stage.
        last_ = found->second.areaAt(d, point, now);
        remembered_ = !last_.followsWindowList;
        lastRoot_ = root;
        lastPoint_ = point;
        since_ = now;
        return last_;
    }

private:
    const Desktop* desktop_ = nullptr;
    std::uint64_t generation_ = 0, structure_ = 0, answers_ = 0;
    std::size_t elementCount_ = 0;
    std::unordered_map<std::uint32_t, AreaIndex> byRoot_;
    bool remembered_ = false;
    std::uint32_t lastRoot_ = kNoElement;
    AreaIndex::Found last_;
    CGPoint lastPoint_;
    Nanoseconds since_ = 0;
};

HitIndex& hitIndex() {
    static auto* const index = new HitIndex;  // never destroyed, see WindowServer::shared()
    return *index;
}

double clampOffset(double offset, double content, double visible) {
    const double most = std::max(0.0, content - visible);
    return std::clamp(offset, 0.0, most);
}

void postEvent(const CGEvent& event, CGEventTapLocation tap) {
    Desktop& d = Desktop::current();
    PostedEvent rec;
    rec.time = RunLoop::main().now();
    rec.type = event.type();
    rec.flags = event.flags();
    rec.location = event.location();
    rec.userData = event.integerValueField(kCGEventSourceUserData);
    rec.keyCode = event.keyCode();
    rec.wheel1 = event.wheel(1);
    rec.wheel2 = event.wheel(2);
    rec.wheel3 = event.wheel(3);
    rec.units = static_cast<std::uint8_t>(event.scrollUnits());
    rec.tap = static_cast<std::uint8_t>(tap);

    Journal& journal = Journal::current();
    {
        EventEntry posted;
        posted.type = rec.type;
        posted.tap = rec.tap;
        posted.location = rec.location;
        posted.wheel1 = rec.wheel1;
        posted.wheel2 = rec.wheel2;
        posted.wheel3 = rec.wheel3;
        posted.wheelCount = static_cast<std::uint8_t>(event.wheelCount());
        posted.units = rec.units;
        posted.userData = rec.userData;
        posted.keyCode = rec.keyCode;
        posted.flags = rec.flags;
        posted.isRepeat = event.integerValueField(kCGKeyboardEventAutorepeat) != 0;
        posted.mouseButton = event.integerValueField(kCGMouseEventButtonNumber);
        journal.record(posted);
    }

    const CGEventType type = event.type();
    if (isMouseType(type)) {
        // A pointer cannot go to a place that is not a number.
        if (isFinitePoint(event.location()) && !(event.location() == d.pointer)) {
            journal.record(PointerEntry{d.pointer, event.location(), false});
            d.pointer = event.location();
            // Our views hear where it went: their help tags.
            ui::pointerMovedOnScreen(d.pointer);
        }
    } else if (type == kCGEventScrollWheel) {
        const auto window = windowAt(d, d.pointer);
        const AreaIndex::Found hit = window ? hitIndex().areaAt(d, *window, d.pointer) : AreaIndex::Found{};
        const std::uint32_t id = hit.area;
        if (id != kNoElement) {
            Element& area = d.element(id);
            const CGRect& frame = hit.frame;
            if (area.contentSize) {
                const double unit = event.scrollUnits() == kCGScrollEventUnitLine ? kLinePixels : 1;
                const CGPoint before = area.contentOffset;
                const CGPoint offsetBefore = area.contentOffset;
                area.contentOffset.y = clampOffset(area.contentOffset.y - unit * event.wheel(1),
                                                   area.contentSize->height, frame.size.height);
                area.contentOffset.x = clampOffset(area.contentOffset.x - unit * event.wheel(2),
                                                   area.contentSize->width, frame.size.width);
                rec.scrolled = id;
                ScrollEntry scrolled;
                scrolled.element = id;
                scrolled.elementName = area.name;
                scrolled.pid = area.pid;
                scrolled.window = d.windows[*window].number;
                scrolled.frame = frame;
                scrolled.offsetBefore = offsetBefore;
                scrolled.offsetAfter = area.contentOffset;
                journal.record(std::move(scrolled));
                // One of our own scroll views: its view follows the new offset.
                const App* owner = d.app(area.pid);
                if (owner && owner->isSelf && !(area.contentOffset == before)) ownScrollAreaScrolled(id);
            }
        }
    } else if (type == kCGEventKeyDown || type == kCGEventKeyUp || type == kCGEventFlagsChanged) {
        if (const App* front = d.frontmostApp()) rec.receiver = front->pid;
    }

    ++d.postedEventCount;
    if (d.keepPostedEvents) d.postedEvents.push_back(rec);

    if ((type == kCGEventKeyDown || type == kCGEventKeyUp || type == kCGEventFlagsChanged) && keyboardReceiver()) {
        keyboardReceiver()(event);
    }
}

}  // namespace

void installEventEffects() {
    setEventPostSink(&postEvent);
    // Posted keys go through the window system's routing, and new keyboard
    // events start with the modifiers the user holds.
    keyboardReceiver() = [](const CGEvent& event) { Keyboard::current().posted(event); };
    setHeldModifierFlagsSource([] { return Keyboard::current().heldModifierFlags(); });
    setPointerLocationSource([] { return Desktop::current().pointer; });
}

void setKeyboardEventReceiver(std::function<void(const CGEvent&)> receiver) {
    keyboardReceiver() = std::move(receiver);
}

std::optional<CGRect> elementFrame(const Desktop& d, const Element& e) {
    const auto position = d.answerOf(e, attrs::position);
    const auto size = d.answerOf(e, attrs::size);
    if (!position || !size || position->code != kAXErrorSuccess || size->code != kAXErrorSuccess ||
        !position->value || !size->value) {
        return std::nullopt;
    }
    CGPoint p;
    CGSize s;
    if (!AXValueGetValue(*position->value, &p) || !AXValueGetValue(*size->value, &s)) return std::nullopt;
    return CGRect(p, s);
}

namespace {

bool takesMouseEvents(const Window& w) { return !w.ignoresMouseEvents && w.alpha > 0; }

// The frontmost window from `first` on that a click or wheel at `point` reaches.
std::optional<std::size_t> windowAtFrom(const Desktop& d, CGPoint point, std::size_t first) {
    for (std::size_t i = first; i < d.windows.size(); ++i) {
        const Window& w = d.windows[i];
        if (!takesMouseEvents(w) || !contains(w.bounds, point) || !d.isShown(w)) continue;
        return i;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::size_t> windowAt(const Desktop& d, CGPoint point) { return windowAtFrom(d, point, 0); }

std::uint32_t scrollAreaAt(const Desktop& d, CGPoint point) {
    const auto index = windowAt(d, point);
    return index ? hitIndex().areaAt(d, *index, point).area : kNoElement;
}

void warpPointer(CGPoint to) {
    Desktop& d = Desktop::current();
    if (!isFinitePoint(to) || to == d.pointer) return;
    Journal::current().record(PointerEntry{d.pointer, to, true});
    d.pointer = to;
}

std::size_t countPostedEvents(const Desktop& d, CGEventType type) {
    return static_cast<std::size_t>(std::count_if(d.postedEvents.begin(), d.postedEvents.end(),
                                                  [type](const PostedEvent& e) { return e.type == type; }));
}

namespace {

// The click itself, on a window that takes it.
void take(Desktop& d, std::size_t index) {
    const std::uint32_t number = d.windows[index].number;
    WindowServer& server = WindowServer::shared();
    if (NSWindow* ours = server.windowWithNumber(number)) {
        // A window that cannot become key leaves key status where it was.
        ours->orderFront();
        if (!(ours->styleMask() & NSWindowStyleMaskNonactivatingPanel)) activateApplication(d.selfPid());
        ours->makeKeyWindow();
        return;
    }
    const pid_t owner = d.windows[index].owner;
    const int layer = d.windows[index].layer;
    std::size_t to = 0;
    while (to < d.windows.size() && !(d.isShown(d.windows[to]) && d.windows[to].layer <= layer)) ++to;
    if (to > index) to = index;
    d.moveWindow(index, to);
    if (to != index) recordWindow(WindowChange::ordered, number);
    // Activating raises the application's other windows too, and moves the
    // accessibility focus; an application already active only loses us key.
    activateApplication(owner);
    server.otherApplicationTookKey();
}

}  // namespace

namespace {

bool rectHasArea(const CGRect& r) { return r.size.width > 0 && r.size.height > 0; }

CGRect rectOverlap(const CGRect& a, const CGRect& b) {
    const double x0 = std::max(CGRectGetMinX(a), CGRectGetMinX(b)), x1 = std::min(CGRectGetMaxX(a), CGRectGetMaxX(b));
    const double y0 = std::max(CGRectGetMinY(a), CGRectGetMinY(b)), y1 = std::min(CGRectGetMaxY(a), CGRectGetMaxY(b));
    if (!(x0 < x1) || !(y0 < y1)) return CGRect{};
    return CGRect(x0, y0, x1 - x0, y1 - y0);
}

// What is left of `r` outside `cut`: the bands above and below it, full
// width, then those to its left and right.
void subtractRect(const CGRect& r, const CGRect& cut, std::vector<CGRect>& out) {
    const CGRect i = rectOverlap(r, cut);
    if (!rectHasArea(i)) {
        out.push_back(r);
        return;
    }
    const double x0 = CGRectGetMinX(r), x1 = CGRectGetMaxX(r), y0 = CGRectGetMinY(r), y1 = CGRectGetMaxY(r);
    const CGRect pieces[] = {
        CGRect(x0, y0, x1 - x0, CGRectGetMinY(i) - y0),
        CGRect(x0, CGRectGetMaxY(i), x1 - x0, y1 - CGRectGetMaxY(i)),
        CGRect(x0, CGRectGetMinY(i), CGRectGetMinX(i) - x0, i.size.height),
        CGRect(CGRectGetMaxX(i), CGRectGetMinY(i), x1 - CGRectGetMaxX(i), i.size.height),
    };
    for (const CGRect& p : pieces)
        if (rectHasArea(p)) out.push_back(p);
}

// The screens in the top-left convention.
std::vector<CGRect> screenRectsTopLeft(const Desktop& d) {
    std::vector<CGRect> out;
    const double height = d.primaryHeight();
    for (const Screen& s : d.screens)
        out.emplace_back(s.frame.origin.x, height - (s.frame.origin.y + s.frame.size.height), s.frame.size.width,
                         s.frame.size.height);
    return out;
}

bool onAScreen(const std::vector<CGRect>& screens, CGPoint p) {
    return std::any_of(screens.begin(), screens.end(), [&](const CGRect& s) { return contains(s, p); });
}

std::optional<std::size_t> windowIndexNumbered(const Desktop& d, std::uint32_t number) {
    for (std::size_t i = 0; i < d.windows.size(); ++i)
        if (d.windows[i].number == number) return i;
    return std::nullopt;
}

// The checks every click makes before it lands: the window exists, its
// application runs and it is ordered in.
std::optional<ClickOutcome> clickRefusal(const Desktop& d, std::optional<std::size_t> index) {
    ClickOutcome outcome;
    if (!index) return outcome;
    const Window& target = d.windows[*index];
    const App* owner = d.app(target.owner);
    if (owner && !d.isRunning(*owner)) {
        outcome.kind = ClickOutcome::Kind::notRunning;
        return outcome;
    }
    if (!target.onScreen) {
        outcome.kind = ClickOutcome::Kind::notOnScreen;
        return outcome;
    }
    return std::nullopt;
}

// The click lands at `point`, which reaches the window at `index`, or
// passes through it to whatever takes clicks there.
ClickOutcome landClick(std::uint32_t number, CGPoint point, ClickOutcome outcome) {
    Desktop& d = Desktop::current();
    // A click outside an open menu closes it, and goes on to the window;
    // closing it may reorder the list, so the hit test comes after.
    Menus::current().closeMenu();
    outcome.point = point;
    const auto index = windowIndexNumbered(d, number);
    if (!index) return outcome;
    if (takesMouseEvents(d.windows[*index])) {
        outcome.kind = ClickOutcome::Kind::clicked;
        outcome.receiver = number;
        take(d, *index);
        return outcome;
    }
    outcome.kind = ClickOutcome::Kind::passedThrough;
    if (const auto at = windowAt(d, point)) {
        outcome.receiver = d.windows[*at].number;
        take(d, *at);
    }
    return outcome;
}

}  // namespace

ClickPlace clickPlace(const Desktop& d, std::size_t index) {
    ClickPlace place;
    if (index >= d.windows.size()) return place;
    const Window& target = d.windows[index];
    const std::vector<CGRect> screens = screenRectsTopLeft(d);
    std::vector<CGRect> pieces, next;
    for (const CGRect& s : screens)
        if (const CGRect part = rectOverlap(target.bounds, s); rectHasArea(part)) pieces.push_back(part);
    place.onScreen = !pieces.empty();
    const bool passes = !takesMouseEvents(target);
    const CGPoint centre{CGRectGetMidX(target.bounds), CGRectGetMidY(target.bounds)};
    if (!passes) {
        for (std::size_t i = 0; i < index && !pieces.empty(); ++i) {
            const Window& w = d.windows[i];
            if (!takesMouseEvents(w) || !d.isShown(w)) continue;
            next.clear();
            for (const CGRect& p : pieces) subtractRect(p, w.bounds, next);
            if (next != pieces) place.coveredBy.push_back(w.number);
            pieces.swap(next);
        }
    }
    if (pieces.empty()) return place;
    if (onAScreen(screens, centre)) {
        const auto at = windowAtFrom(d, centre, 0);
        if (passes || (at && *at == index)) {
            place.point = centre;
            place.atCentre = true;
            return place;
        }
        if (at) place.centreCoveredBy = d.windows[*at].number;
    }
    const CGRect* largest = &pieces.front();
    for (const CGRect& p : pieces)
        if (p.size.width * p.size.height > largest->size.width * largest->size.height) largest = &p;
    place.point = CGPoint{CGRectGetMidX(*largest), CGRectGetMidY(*largest)};
    return place;
}

ClickOutcome clickWindow(std::uint32_t number) {
    Desktop& d = Desktop::current();
    const auto index = windowIndexNumbered(d, number);
    if (auto refused = clickRefusal(d, index)) return *refused;
    const ClickPlace place = clickPlace(d, *index);
    ClickOutcome outcome;
    outcome.coveredBy = place.coveredBy;
    outcome.centreCoveredBy = place.centreCoveredBy;
    if (!place.point) {
        outcome.kind = place.onScreen ? ClickOutcome::Kind::covered : ClickOutcome::Kind::offScreen;
        return outcome;
    }
    outcome.atCentre = place.atCentre;
    return landClick(number, *place.point, std::move(outcome));
}

ClickOutcome clickWindowAt(std::uint32_t number, CGPoint point) {
    Desktop& d = Desktop::current();
    const auto index = windowIndexNumbered(d, number);
    if (auto refused = clickRefusal(d, index)) return *refused;
    ClickOutcome outcome;
    outcome.point = point;
    outcome.atCentre = false;
    if (!isFinitePoint(point) || !onAScreen(screenRectsTopLeft(d), point)) {
        outcome.kind = ClickOutcome::Kind::offScreen;
        return outcome;
    }
    const auto at = windowAt(d, point);
    if (takesMouseEvents(d.windows[*index]) && (!at || *at != *index)) {
        outcome.kind = ClickOutcome::Kind::covered;
        if (at) outcome.coveredBy.push_back(d.windows[*at].number);
        return outcome;
    }
    return landClick(number, point, std::move(outcome));
}

}  // namespace platform::sim
