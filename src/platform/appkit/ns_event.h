#pragma once
// Application-level key events: what the application's key monitors and
// windows receive. An event made from a Quartz event keeps a copy of it; its
// characters are those the key types under the key mapper's current layout.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/events/cg_event.h"

namespace platform {

enum class NSEventType : std::uint32_t {
    keyDown = 10,
    keyUp = 11,
    flagsChanged = 12,
};

// Which event types a monitor wants: 1 << the type's number.
using NSEventMask = std::uint64_t;
inline constexpr NSEventMask NSEventMaskKeyDown = 1ULL << 10;
inline constexpr NSEventMask NSEventMaskKeyUp = 1ULL << 11;
inline constexpr NSEventMask NSEventMaskFlagsChanged = 1ULL << 12;

using NSEventModifierFlags = std::uint64_t;
inline constexpr NSEventModifierFlags NSEventModifierFlagCapsLock = 1ULL << 16;
inline constexpr NSEventModifierFlags NSEventModifierFlagShift = 1ULL << 17;
inline constexpr NSEventModifierFlags NSEventModifierFlagControl = 1ULL << 18;
inline constexpr NSEventModifierFlags NSEventModifierFlagOption = 1ULL << 19;
inline constexpr NSEventModifierFlags NSEventModifierFlagCommand = 1ULL << 20;
inline constexpr NSEventModifierFlags NSEventModifierFlagNumericPad = 1ULL << 21;
inline constexpr NSEventModifierFlags NSEventModifierFlagHelp = 1ULL << 22;
inline constexpr NSEventModifierFlags NSEventModifierFlagFunction = 1ULL << 23;
inline constexpr NSEventModifierFlags NSEventModifierFlagDeviceIndependentFlagsMask = 0xFFFF0000ULL;

class NSEvent;

// What installing a local monitor answers; hand it back to remove the
// monitor. Opaque to its holder.
struct NSEventMonitorToken {
    std::uint64_t id = 0;
    friend bool operator==(const NSEventMonitorToken&, const NSEventMonitorToken&) = default;
};

class NSEvent {
public:
    // A local monitor sees the events of the types in its mask that reach
    // our application, before its windows do. It answers the event to let
    // it go on (possibly another one), or null to swallow it.
    using LocalMonitorHandler = std::function<std::shared_ptr<NSEvent>(const std::shared_ptr<NSEvent>&)>;

    // Installs a local monitor; monitors run in the order they were
    // installed. None when the window system refuses (a desktop can say so).
    static std::optional<NSEventMonitorToken> addLocalMonitorForEventsMatchingMask(NSEventMask mask,
                                                                                  LocalMonitorHandler handler);
    // Removes a monitor; a token that names none, or one removed already,
    // changes nothing.
    static void removeMonitor(const NSEventMonitorToken& token);
    static std::size_t localMonitorCount();
    // The window system's side: hands `event` to the local monitors whose
    // mask has its type, in install order, each one the event the one
    // before let through. Null once one swallows it. A monitor removed
    // while an event is under way sees no more of it.
    static std::shared_ptr<NSEvent> dispatchToLocalMonitors(std::shared_ptr<NSEvent> event);
    // Forgets every monitor.
    static void removeAllLocalMonitors();

    // The key event of a Quartz keyboard event (key-down, key-up or
    // flags-changed); null for any other type, or when creation is made to
    // fail.
    static std::shared_ptr<NSEvent> eventWithCGEvent(const CGEvent& cgEvent);
    // A key event that carries no Quartz event, as some events the window
    // system makes itself do not.
    static std::shared_ptr<NSEvent> keyEventWithoutCGEvent(NSEventType type, std::uint16_t keyCode,
                                                           NSEventModifierFlags modifierFlags,
                                                           bool isARepeat);
    // While set, eventWithCGEvent fails.
    static void failCreation(bool fail);

    // The Quartz event this one was made from, or none.
    const CGEvent* cgEvent() const { return cgEvent_ ? &*cgEvent_ : nullptr; }
    NSEventType type() const { return type_; }
    std::uint16_t keyCode() const { return keyCode_; }
    NSEventModifierFlags modifierFlags() const { return modifierFlags_; }
    bool isARepeat() const { return isARepeat_; }

    // What the key types with Shift as the only modifier that counts (Shift
    // held or not); none for a flags-changed event.
    std::optional<std::string> charactersIgnoringModifiers() const;
    // What the key types with these modifiers instead of the held ones:
    // Shift picks the shifted character, Control turns a letter into its
    // control character; the others change nothing here. None for a
    // flags-changed event.
    std::optional<std::string> charactersByApplyingModifiers(NSEventModifierFlags modifiers) const;

private:
    NSEvent(NSEventType type, std::uint16_t keyCode, NSEventModifierFlags modifierFlags,
            bool isARepeat, std::optional<CGEvent> cgEvent);

    NSEventType type_;
    std::uint16_t keyCode_;
    NSEventModifierFlags modifierFlags_;
    bool isARepeat_;
    std::optional<CGEvent> cgEvent_;
};

}  // namespace platform
