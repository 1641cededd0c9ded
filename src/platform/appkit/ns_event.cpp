#include "platform/appkit/ns_event.h"

#include <utility>

#include "platform/services/key_mapper.h"

namespace platform {

namespace {

bool& creationFails() {
    static bool fails = false;
    return fails;
}

}  // namespace

NSEvent::NSEvent(NSEventType type, std::uint16_t keyCode, NSEventModifierFlags modifierFlags,
                 bool isARepeat, std::optional<CGEvent> cgEvent)
    : type_(type),
      keyCode_(keyCode),
      modifierFlags_(modifierFlags),
      isARepeat_(isARepeat),
      cgEvent_(std::move(cgEvent)) {}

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
    const bool isARepeat = cgEvent.integerValueField(kCGKeyboardEventAutorepeat) != 0;
    return std::shared_ptr<NSEvent>(
        new NSEvent(type, cgEvent.keyCode(), flags, isARepeat, cgEvent));
}

std::shared_ptr<NSEvent> NSEvent::keyEventWithoutCGEvent(NSEventType type, std::uint16_t keyCode,
                                                         NSEventModifierFlags modifierFlags,
                                                         bool isARepeat) {
    return std::shared_ptr<NSEvent>(
        new NSEvent(type, keyCode, modifierFlags, isARepeat, std::nullopt));
}

void NSEvent::failCreation(bool fail) { creationFails() = fail; }

std::optional<std::string> NSEvent::charactersIgnoringModifiers() const {
    return charactersByApplyingModifiers(modifierFlags_ & NSEventModifierFlagShift);
}

std::optional<std::string> NSEvent::charactersByApplyingModifiers(
    NSEventModifierFlags modifiers) const {
    if (type_ == NSEventType::flagsChanged) return std::nullopt;
    std::string text = KeyMapper::shared().characters(
        keyCode_, (modifiers & NSEventModifierFlagShift) != 0);
    if ((modifiers & NSEventModifierFlagControl) && text.size() == 1) {
        const char c = text[0];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) text[0] = static_cast<char>(c & 0x1F);
    }
    return text;
}

}  // namespace platform
