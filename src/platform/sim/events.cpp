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

ClickOutcome clickWindow(std::uint32_t number) {
    Desktop& d = Desktop::current();
    ClickOutcome outcome;
    std::optional<std::size_t> index;
    for (std::size_t i = 0; i < d.windows.size() && !index; ++i)
        if (d.windows[i].number == number) index = i;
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
    // A click outside an open menu closes it, and goes on to the window.
    Menus::current().closeMenu();
    if (takesMouseEvents(target)) {
        outcome.kind = ClickOutcome::Kind::clicked;
        outcome.receiver = number;
        take(d, *index);
        return outcome;
    }
    outcome.kind = ClickOutcome::Kind::passedThrough;
    outcome.point = CGPoint{CGRectGetMidX(target.bounds), CGRectGetMidY(target.bounds)};
    // Closing the menu may have reordered the list: look the window up again.
    index.reset();
    for (std::size_t i = 0; i < d.windows.size() && !index; ++i)
        if (d.windows[i].number == number) index = i;
    if (!index) return outcome;
    if (const auto beneath = windowAtFrom(d, outcome.point, *index + 1)) {
        outcome.receiver = d.windows[*beneath].number;
        take(d, *beneath);
    }
    return outcome;
}

}  // namespace platform::sim
