/*
 * Creates, edits and posts simulated Quartz events. Each creation function first checks its
 * arguments, then asks mayCreate, whose per-kind table lets tests make creation answer null.
 * EventMaker then fills a fresh event and stamps it with the held modifier flags and, for keyboard
 * and scroll events, the pointer location; both come from replaceable sources. Posting hands the
 * event and tap to whatever sink setEventPostSink installed. The sink, the sources and the failure
 * table are process-wide statics that the setters and the events:: functions replace.
 */
#include "platform/events/cg_event.h"

#include <type_traits>
#include <utility>

namespace platform {

static_assert(std::is_trivially_copyable_v<CGEvent>, "events are posted by copying");

namespace {

// Everything here is touched from the main thread only, like the events.
CGEventPostSink& postSink() {
    static CGEventPostSink* const sink = new CGEventPostSink;  // never destroyed, see WindowServer::shared()
    return *sink;
}

std::function<CGEventFlags()>& heldModifierFlagsSource() {
    static auto* const source = new std::function<CGEventFlags()>;  // never destroyed, see WindowServer::shared()
    return *source;
}

struct CreationFailure {
    bool failing = false;
    // Creations still let through before failing; negative when unlimited.
    int successesLeft = -1;
};

// Each kind's enumerator value selects one of three slots, and every slot starts out not failing
// and unlimited.
CreationFailure& creationFailure(events::EventKind kind) {
    static CreationFailure failures[3];
    return failures[static_cast<int>(kind)];
}

// Answers whether this creation may go ahead, counting it against a limit.
bool mayCreate(events::EventKind kind) {
    CreationFailure& failure = creationFailure(kind);
    if (failure.failing) return false;
    // Example: failCreationAfter(kind, 2) sets 2. The first creation leaves 1, the second 0, and
    // the third sets failing and is refused. Every later call is refused at the failing check
    // until the kind is reset.
    if (failure.successesLeft < 0) return true;
    if (failure.successesLeft == 0) {
        failure.failing = true;
        return false;
    }
    --failure.successesLeft;
    return true;
}

std::function<CGPoint()>& pointerLocationSource() {
    static auto* const source = new std::function<CGPoint()>;  // never destroyed, see WindowServer::shared()
    return *source;
}

CGPoint pointerLocation() {
    const auto& source = pointerLocationSource();
    // With no source installed, events are stamped with a default CGPoint.
    return source ? source() : CGPoint{};
}

CGEventFlags heldModifierFlags() {
    const auto& source = heldModifierFlagsSource();
    // With no source installed, events carry no modifier flags.
    return source ? source() : 0;
}

}  // namespace

// CGEventCreateMouseEvent accepts only these ten types; a key or scroll type yields null.
bool isMouseType(CGEventType type) {
    switch (type) {
    case kCGEventLeftMouseDown:
    case kCGEventLeftMouseUp:
    case kCGEventRightMouseDown:
    case kCGEventRightMouseUp:
    case kCGEventMouseMoved:
    case kCGEventLeftMouseDragged:
    case kCGEventRightMouseDragged:
    case kCGEventOtherMouseDown:
    case kCGEventOtherMouseUp:
    case kCGEventOtherMouseDragged:
        return true;
    default:
        return false;
    }
}


// Mouse events take their location from the caller. Keyboard and scroll events take it from the
// pointer source.
struct EventMaker {
    static CGEventRef keyboard(CGKeyCode virtualKey, bool keyDown) {
        auto event = std::make_unique<CGEvent>(keyDown ? kCGEventKeyDown : kCGEventKeyUp);
        event->keyCode_ = virtualKey;
        event->location_ = pointerLocation();
        event->flags_ = heldModifierFlags();
        return event;
    }

    static CGEventRef mouse(CGEventType type, CGPoint location, CGMouseButton button) {
        auto event = std::make_unique<CGEvent>(type);
        event->location_ = location;
        event->button_ = button;
        event->flags_ = heldModifierFlags();
        return event;
    }

    static CGEventRef scrollWheel(CGScrollEventUnit units, std::uint32_t wheelCount,
                                  std::int32_t w1, std::int32_t w2, std::int32_t w3) {
        auto event = std::make_unique<CGEvent>(kCGEventScrollWheel);
        event->units_ = units;
        event->wheelCount_ = wheelCount;
        event->wheels_[0] = w1;
        // Axes beyond wheelCount are zeroed; for example, wheelCount 1 with wheel2 5 stores 0 on
        // axis 2.
        event->wheels_[1] = wheelCount >= 2 ? w2 : 0;
        event->wheels_[2] = wheelCount >= 3 ? w3 : 0;
        event->location_ = pointerLocation();
        event->flags_ = heldModifierFlags();
        return event;
    }
};

// Any field not listed reads as 0.
std::int64_t CGEvent::integerValueField(CGEventField field) const {
    switch (field) {
    case kCGMouseEventButtonNumber:
        return button_;
    case kCGKeyboardEventAutorepeat:
        return autorepeat_;
    case kCGKeyboardEventKeycode:
        return keyCode_;
    case kCGScrollWheelEventDeltaAxis1:
        return wheels_[0];
    case kCGScrollWheelEventDeltaAxis2:
        return wheels_[1];
    case kCGScrollWheelEventDeltaAxis3:
        return wheels_[2];
    case kCGEventSourceUserData:
        return userData_;
    case kCGScrollWheelEventIsContinuous:
        // Derived, not stored: 1 only for a scroll-wheel event in pixel units, so any other event
        // type reads 0 even after the units are set.
        return type_ == kCGEventScrollWheel && units_ == kCGScrollEventUnitPixel ? 1 : 0;
    }
    return 0;
}

void CGEvent::setIntegerValueField(CGEventField field, std::int64_t value) {
    // Narrow fields keep the low bits of what is written, as the wire format does.
    switch (field) {
    case kCGMouseEventButtonNumber:
        // The value is first cut to 32 bits; for example, 0x100000002 becomes button 2.
        button_ = static_cast<CGMouseButton>(static_cast<std::uint32_t>(value));
        return;
    case kCGKeyboardEventAutorepeat:
        autorepeat_ = value;
        return;
    case kCGKeyboardEventKeycode:
        keyCode_ = static_cast<CGKeyCode>(value);
        return;
    case kCGScrollWheelEventDeltaAxis1:
        wheels_[0] = static_cast<std::int32_t>(value);
        return;
    case kCGScrollWheelEventDeltaAxis2:
        wheels_[1] = static_cast<std::int32_t>(value);
        return;
    case kCGScrollWheelEventDeltaAxis3:
        wheels_[2] = static_cast<std::int32_t>(value);
        return;
    case kCGEventSourceUserData:
        userData_ = value;
        return;
    case kCGScrollWheelEventIsContinuous:
        // Writing this field changes the units instead: any nonzero value selects pixels, and zero
        // selects lines.
        units_ = value != 0 ? kCGScrollEventUnitPixel : kCGScrollEventUnitLine;
        return;
    }
}

CGEventRef CGEventCreateKeyboardEvent(CGEventSourceRef, CGKeyCode virtualKey, bool keyDown) {
    // Keyboard creation checks no arguments. The event source argument is ignored by all three
    // creation functions.
    if (!mayCreate(events::EventKind::keyboard)) return nullptr;
    return EventMaker::keyboard(virtualKey, keyDown);
}

CGEventRef CGEventCreateMouseEvent(CGEventSourceRef, CGEventType mouseType,
                                   CGPoint mouseCursorPosition, CGMouseButton mouseButton) {
    // The type is checked before mayCreate, so a rejected type does not use up one of a limited
    // number of successes.
    if (!isMouseType(mouseType)) return nullptr;
    if (!mayCreate(events::EventKind::mouse)) return nullptr;
    return EventMaker::mouse(mouseType, mouseCursorPosition, mouseButton);
}

CGEventRef CGEventCreateScrollWheelEvent2(CGEventSourceRef, CGScrollEventUnit units,
                                          std::uint32_t wheelCount, std::int32_t wheel1,
                                          std::int32_t wheel2, std::int32_t wheel3) {
    // A wheel count outside 1 to 3 is rejected before it can count against the limit.
    if (wheelCount < 1 || wheelCount > 3) return nullptr;
    if (!mayCreate(events::EventKind::scrollWheel)) return nullptr;
    return EventMaker::scrollWheel(units, wheelCount, wheel1, wheel2, wheel3);
}

void CGEventPost(CGEventTapLocation tap, const CGEvent& event) {
    const CGEventPostSink& sink = postSink();
    // With no sink installed, the event goes nowhere.
    if (sink) sink(event, tap);
}

void setEventPostSink(CGEventPostSink sink) { postSink() = std::move(sink); }

void setPointerLocationSource(std::function<CGPoint()> source) { pointerLocationSource() = std::move(source); }

void setHeldModifierFlagsSource(std::function<CGEventFlags()> source) {
    heldModifierFlagsSource() = std::move(source);
}

namespace events {

void failCreation(EventKind kind, bool fail) {
    // true refuses every later creation of this kind; false restores unlimited creation and clears
    // any pending limit.
    creationFailure(kind) = CreationFailure{fail, -1};
}

void failCreationAfter(EventKind kind, int successes) {
    // A negative count is clamped to 0, so the next creation is refused.
    creationFailure(kind) = CreationFailure{false, successes < 0 ? 0 : successes};
}

void resetCreationFailures() {
    for (EventKind kind : {EventKind::keyboard, EventKind::mouse, EventKind::scrollWheel}) {
        // Each kind returns to not failing and unlimited.
        creationFailure(kind) = CreationFailure{};
    }
}

}  // namespace events

}  // namespace platform
