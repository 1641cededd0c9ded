#pragma once
// Quartz-style events: keyboard, mouse and scroll-wheel events made by the
// program and posted into the simulated desktop's input stream.
//
// An event is a small plain value (no heap, trivially copyable), so one made
// in advance can be posted thousands of times a second at no cost beyond the
// sink's own. Creation answers a CGEventRef that is null when the event could
// not be made; tests make creation fail per kind of event.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/geometry.h"

namespace platform {

enum CGEventType : std::uint32_t {
    kCGEventNull = 0,
    kCGEventLeftMouseDown = 1,
    kCGEventLeftMouseUp = 2,
    kCGEventRightMouseDown = 3,
    kCGEventRightMouseUp = 4,
    kCGEventMouseMoved = 5,
    kCGEventLeftMouseDragged = 6,
    kCGEventRightMouseDragged = 7,
    kCGEventKeyDown = 10,
    kCGEventKeyUp = 11,
    kCGEventFlagsChanged = 12,
    kCGEventScrollWheel = 22,
    kCGEventOtherMouseDown = 25,
    kCGEventOtherMouseUp = 26,
    kCGEventOtherMouseDragged = 27,
};

using CGEventFlags = std::uint64_t;
inline constexpr CGEventFlags kCGEventFlagMaskAlphaShift = 0x10000;
inline constexpr CGEventFlags kCGEventFlagMaskShift = 0x20000;
inline constexpr CGEventFlags kCGEventFlagMaskControl = 0x40000;
inline constexpr CGEventFlags kCGEventFlagMaskAlternate = 0x80000;
inline constexpr CGEventFlags kCGEventFlagMaskCommand = 0x100000;
inline constexpr CGEventFlags kCGEventFlagMaskNumericPad = 0x200000;
inline constexpr CGEventFlags kCGEventFlagMaskHelp = 0x400000;
inline constexpr CGEventFlags kCGEventFlagMaskSecondaryFn = 0x800000;

// Integer fields by their field numbers. A field that the event does not
// carry reads 0 and ignores writes.
enum CGEventField : std::uint32_t {
    kCGMouseEventButtonNumber = 3,
    kCGKeyboardEventAutorepeat = 8,
    kCGKeyboardEventKeycode = 9,
    // The wheel values as given at creation, in the event's own units.
    kCGScrollWheelEventDeltaAxis1 = 11,
    kCGScrollWheelEventDeltaAxis2 = 12,
    kCGScrollWheelEventDeltaAxis3 = 13,
    kCGEventSourceUserData = 42,
    // 1 for pixel units, 0 for line units.
    kCGScrollWheelEventIsContinuous = 88,
};

enum CGMouseButton : std::uint32_t {
    kCGMouseButtonLeft = 0,
    kCGMouseButtonRight = 1,
    kCGMouseButtonCenter = 2,
};

enum CGScrollEventUnit : std::uint32_t {
    kCGScrollEventUnitPixel = 0,
    kCGScrollEventUnitLine = 1,
};

enum CGEventTapLocation : std::uint32_t {
    kCGHIDEventTap = 0,
    kCGSessionEventTap = 1,
    kCGAnnotatedSessionEventTap = 2,
};

using CGKeyCode = std::uint16_t;

// Event sources are not modelled: every event is made without one.
struct CGEventSource;
using CGEventSourceRef = const CGEventSource*;

class CGEvent {
public:
    explicit CGEvent(CGEventType type = kCGEventNull) : type_(type) {}

    CGEventType type() const { return type_; }
    void setType(CGEventType type) { type_ = type; }
    CGEventFlags flags() const { return flags_; }
    void setFlags(CGEventFlags flags) { flags_ = flags; }
    // Top-left global coordinates.
    CGPoint location() const { return location_; }
    void setLocation(CGPoint location) { location_ = location; }

    std::int64_t integerValueField(CGEventField field) const;
    void setIntegerValueField(CGEventField field, std::int64_t value);

    // Scroll-wheel data; `wheel(n)` for n in 1...3, 0 otherwise.
    CGScrollEventUnit scrollUnits() const { return units_; }
    std::uint32_t wheelCount() const { return wheelCount_; }
    std::int32_t wheel(int n) const { return n >= 1 && n <= 3 ? wheels_[n - 1] : 0; }

    CGKeyCode keyCode() const { return keyCode_; }
    CGMouseButton mouseButton() const { return button_; }

    friend bool operator==(const CGEvent&, const CGEvent&) = default;

private:
    // The creation functions fill the parts that only creation sets.
    friend struct EventMaker;

    CGEventType type_;
    CGEventFlags flags_ = 0;
    CGPoint location_{};
    std::int64_t autorepeat_ = 0;
    std::int64_t userData_ = 0;
    CGKeyCode keyCode_ = 0;
    CGMouseButton button_ = kCGMouseButtonLeft;
    CGScrollEventUnit units_ = kCGScrollEventUnitLine;
    std::uint32_t wheelCount_ = 0;
    std::int32_t wheels_[3] = {0, 0, 0};
};

// The caller owns what it creates; null when the event could not be made.
using CGEventRef = std::unique_ptr<CGEvent>;

// A key-down or key-up of `virtualKey`. Its flags start as the modifiers held
// on the keyboard at that moment (see setHeldModifierFlagsSource).
CGEventRef CGEventCreateKeyboardEvent(CGEventSourceRef source, CGKeyCode virtualKey, bool keyDown);
// A mouse event of one of the mouse types at a top-left point; null for a
// type that is not a mouse event.
// Whether events of this type are mouse events (they move the pointer).
bool isMouseType(CGEventType type);

CGEventRef CGEventCreateMouseEvent(CGEventSourceRef source, CGEventType mouseType,
                                   CGPoint mouseCursorPosition, CGMouseButton mouseButton);
// A scroll-wheel event of 1 to 3 wheels (null for another count); the wheels
// past `wheelCount` are 0.
CGEventRef CGEventCreateScrollWheelEvent2(CGEventSourceRef source, CGScrollEventUnit units,
                                          std::uint32_t wheelCount, std::int32_t wheel1,
                                          std::int32_t wheel2, std::int32_t wheel3);

inline CGEventType CGEventGetType(const CGEvent& event) { return event.type(); }
inline CGEventFlags CGEventGetFlags(const CGEvent& event) { return event.flags(); }
inline void CGEventSetFlags(CGEvent& event, CGEventFlags flags) { event.setFlags(flags); }
inline CGPoint CGEventGetLocation(const CGEvent& event) { return event.location(); }
inline std::int64_t CGEventGetIntegerValueField(const CGEvent& event, CGEventField field) {
    return event.integerValueField(field);
}
inline void CGEventSetIntegerValueField(CGEvent& event, CGEventField field, std::int64_t value) {
    event.setIntegerValueField(field, value);
}

// Hands the event to the installed sink; without one it is dropped. Never
// allocates.
void CGEventPost(CGEventTapLocation tap, const CGEvent& event);

// Installed by the simulated desktop; an empty function removes it.
using CGEventPostSink = std::function<void(const CGEvent&, CGEventTapLocation)>;
void setEventPostSink(CGEventPostSink sink);

// The modifier flags held on the keyboard now, as new events start with them.
// Installed by the simulated desktop; without a source nothing is held.
void setHeldModifierFlagsSource(std::function<CGEventFlags()> source);
// Where the pointer is now (top-left): keyboard and scroll-wheel events start
// there, as the window system stamps new events. Installed by the simulated
// desktop; without a source they start at the origin.
void setPointerLocationSource(std::function<CGPoint()> source);

namespace events {

enum class EventKind { keyboard, mouse, scrollWheel };

// While set, every creation of that kind fails.
void failCreation(EventKind kind, bool fail);
// Lets `successes` more creations of that kind through, then fails the rest
// until cleared with failCreation(kind, false).
void failCreationAfter(EventKind kind, int successes);
// Clears every injected failure.
void resetCreationFailures();

}  // namespace events

}  // namespace platform
