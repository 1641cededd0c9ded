/*
 * Builds key events either from Quartz events or from raw values, and keeps one process-wide list
 * of local monitors. dispatchToLocalMonitors passes a matching event through them in registration
 * order, each handler receiving the previous handler's result. Registering returns a token whose
 * id is later used for removal; ids count up from 1 and are not reused. failCreation sets a switch
 * that every later eventWithCGEvent call obeys until it is reset. Characters come from the key
 * mapper using only the key code and Shift, with Control turning a single letter into its control
 * character.
 */
#include "platform/appkit/ns_event.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/services/key_mapper.h"
#include "platform/sim/desktop.h"

namespace platform {

namespace {

bool& creationFails() {
    static bool fails = false;
    return fails;
}

struct LocalMonitor {
    std::uint64_t id;
    NSEventMask mask;
    NSEvent::LocalMonitorHandler handler;
};

struct LocalMonitors {
    std::vector<LocalMonitor> list;
    std::uint64_t nextId = 1;
};

LocalMonitors& localMonitors() {
    // Allocated and never freed, so the list stays usable during static destruction.
    static auto* const monitors = new LocalMonitors;  // never destroyed, see WindowServer::shared()
    return *monitors;
}

}  // namespace

std::optional<NSEventMonitorToken> NSEvent::addLocalMonitorForEventsMatchingMask(NSEventMask mask,
                                                                                LocalMonitorHandler handler) {
    // When the current desktop refuses local monitors, or the handler is empty, nothing is
    // registered and nextId is left unchanged.
    if (sim::Desktop::current().refusesLocalMonitors || !handler) return std::nullopt;
    auto& monitors = localMonitors();
    const std::uint64_t id = monitors.nextId++;
    monitors.list.push_back(LocalMonitor{id, mask, std::move(handler)});
    return NSEventMonitorToken{id};
}

// An unknown or already removed token does nothing.
void NSEvent::removeMonitor(const NSEventMonitorToken& token) {
    auto& list = localMonitors().list;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const LocalMonitor& m) { return m.id == token.id; }),
               list.end());
}

std::size_t NSEvent::localMonitorCount() { return localMonitors().list.size(); }

void NSEvent::removeAllLocalMonitors() { localMonitors().list.clear(); }

std::shared_ptr<NSEvent> NSEvent::dispatchToLocalMonitors(std::shared_ptr<NSEvent> event) {
    if (!event) return nullptr;
    // The event type's value is the bit index: a type whose value is 3 selects mask bit 1<<3,
    // which is 8.
    const NSEventMask bit = 1ULL << static_cast<std::uint32_t>(event->type());
    // A handler may add or remove monitors: go by id over those present now.
    std::vector<std::uint64_t> ids;
    // Only the ids are taken now. Monitors added during dispatch do not see this event, and
    // monitors removed by an earlier handler are skipped.
    for (const auto& m : localMonitors().list)
        if (m.mask & bit) ids.push_back(m.id);
    for (std::uint64_t id : ids) {
        auto& list = localMonitors().list;
        auto it = std::find_if(list.begin(), list.end(), [id](const LocalMonitor& m) { return m.id == id; });
        if (it == list.end()) continue;
        const LocalMonitorHandler handler = it->handler;  // the monitor may go during the call
        event = handler(event);
        // A handler that returns null swallows the event, and later monitors are not called.
        if (!event) return nullptr;
    }
    return event;
}

NSEvent::NSEvent(NSEventType type, std::uint16_t keyCode, NSEventModifierFlags modifierFlags,
                 bool isARepeat, std::optional<CGEvent> cgEvent)
    : type_(type),
      keyCode_(keyCode),
      modifierFlags_(modifierFlags),
      isARepeat_(isARepeat),
      cgEvent_(std::move(cgEvent)) {}

// Only key down, key up and flags changed are converted; other Quartz types yield null. The event
// keeps its own copy of the Quartz event.
std::shared_ptr<NSEvent> NSEvent::eventWithCGEvent(const CGEvent& cgEvent) {
    if (creationFails()) return nullptr;
    NSEventType type;
    switch (cgEvent.type()) {
    case kCGEventKeyDown:
        type = NSEventType::keyDown;
        break;
    case kCGEventKeyUp:
        type = NSEventType::keyUp;
        break;
    case kCGEventFlagsChanged:
        type = NSEventType::flagsChanged;
        break;
    default:
        return nullptr;
    }
    // The Quartz masks sit on the same bits as the modifier flags.
    const NSEventModifierFlags flags =
        cgEvent.flags() & NSEventModifierFlagDeviceIndependentFlagsMask;
    // Any nonzero autorepeat field counts as a repeat.
    const bool isARepeat = cgEvent.integerValueField(kCGKeyboardEventAutorepeat) != 0;
    // The constructor is private, so make_shared cannot reach it.
    return std::shared_ptr<NSEvent>(
        new NSEvent(type, cgEvent.keyCode(), flags, isARepeat, cgEvent));
}

// Has no Quartz event and is not affected by failCreation.
std::shared_ptr<NSEvent> NSEvent::keyEventWithoutCGEvent(NSEventType type, std::uint16_t keyCode,
                                                         NSEventModifierFlags modifierFlags,
                                                         bool isARepeat) {
    return std::shared_ptr<NSEvent>(
        new NSEvent(type, keyCode, modifierFlags, isARepeat, std::nullopt));
}

void NSEvent::failCreation(bool fail) { creationFails() = fail; }

std::optional<std::string> NSEvent::charactersIgnoringModifiers() const {
    // Keeps Shift, which picks the shifted character, and drops Control, Option and Command.
    return charactersByApplyingModifiers(modifierFlags_ & NSEventModifierFlagShift);
}

std::optional<std::string> NSEvent::charactersByApplyingModifiers(
    NSEventModifierFlags modifiers) const {
    // Modifier-only events carry no characters.
    if (type_ == NSEventType::flagsChanged) return std::nullopt;
    std::string text = KeyMapper::shared().characters(
        keyCode_, (modifiers & NSEventModifierFlagShift) != 0);
    if ((modifiers & NSEventModifierFlagControl) && text.size() == 1) {
        const char c = text[0];
        // Masking to the low five bits maps both 'a' (0x61) and 'A' (0x41) to 0x01, and 'z' to
        // 0x1A; longer texts and non-letters are returned unchanged.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) text[0] = static_cast<char>(c & 0x1F);
    }
    return text;
}

}  // namespace platform
