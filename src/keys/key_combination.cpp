/*
 * Builds key combinations and derives the vim name once, at construction, storing it as one byte.
 * It compares combinations without their action and prints them for logs. To find the character a
 * combination types under the current layout, it turns the combination into a keyboard event
 * through the adaptor and asks that event.
 */
#include "keys/key_combination.h"

#include "keys/key_combination_adaptor.h"
#include "platform/appkit/ns_event.h"

namespace {

// The first character of a UTF-8 text. A key types one character; should a
// layout ever give more, the first stands for the key rather than failing.
std::string firstCharacter(const std::string& text) {
    // The length comes from the UTF-8 lead byte: 0xF0 and up means four bytes, 0xE0 three, 0xC0
    // two, anything lower one. For "é", whose lead byte is 0xC3, two bytes are taken. The callers
    // pass only non-empty text, and substr clamps a shorter text.
    std::size_t length = 1;
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead >= 0xF0) {
        length = 4;
    } else if (lead >= 0xE0) {
        length = 3;
    } else if (lead >= 0xC0) {
        length = 2;
    }
    return text.substr(0, length);
}

}  // namespace

KeyCombination::KeyCombination(KeyboardKey key, bool fn, bool control, bool option, bool shift,
                               bool command, KeyCombinationAction action)
    : vimKey_(kNoVimKey),
      key_(key),
      fn_(fn),
      control_(control),
      option_(option),
      shift_(shift),
      command_(command),
      action_(action) {
    // A key and modifiers with no vim name leave vimKey_ at kNoVimKey, which vimKey() turns back
    // into none.
    if (const auto name = VimKey::from(key, control, option, shift, command)) {
        vimKey_ = static_cast<std::uint8_t>(static_cast<VimKey::Case>(*name));
    }
}

std::optional<VimKey> KeyCombination::vimKey() const {
    if (vimKey_ == kNoVimKey) return std::nullopt;
    return VimKey(static_cast<VimKey::Case>(vimKey_));
}

bool operator==(const KeyCombination& lhs, const KeyCombination& rhs) {
    // The vim name is compared first as a single byte, then the key and the five modifiers. The
    // action is never looked at.
    if (lhs.vimKey_ != rhs.vimKey_) return false;
    if (lhs.key_ != rhs.key_) return false;
    return lhs.control_ == rhs.control_ && lhs.option_ == rhs.option_ && lhs.fn_ == rhs.fn_ &&
           lhs.command_ == rhs.command_ && lhs.shift_ == rhs.shift_;
}

std::string KeyCombination::character() const {
    // A release yields only a key-up and the other actions start with a key-down. The first event
    // made stands for the combination.
    const auto events = KeyCombinationAdaptor::toCGEvents(*this);
    if (events.empty()) return "?";
    const auto event = platform::NSEvent::eventWithCGEvent(*events.front());
    if (!event) return "?";
    const auto ignoringModifiers = event->charactersIgnoringModifiers();
    if (!ignoringModifiers) return "?";
    // When the key gives no character without modifiers, the event is asked again with Command
    // added to its own modifiers. Only when that also gives nothing is the answer "?".
    if (!ignoringModifiers->empty()) return firstCharacter(*ignoringModifiers);
    const auto withCommand = event->charactersByApplyingModifiers(
        event->modifierFlags() | platform::NSEventModifierFlagCommand);
    if (!withCommand || withCommand->empty()) return "?";
    return firstCharacter(*withCommand);
}

std::ostream& operator<<(std::ostream& os, KeyCombinationAction action) {
    switch (action) {
    case KeyCombinationAction::press:
        return os << "press";
    case KeyCombinationAction::release:
        return os << "release";
    case KeyCombinationAction::both:
        return os << "both";
    }
    // Reached only by a value outside the three cases, and then nothing is written.
    return os;
}

// Prints the held modifiers in a fixed order, the key's raw value, the action and any vim name.
// For example, Command with c released prints "command+c (release)", with no vim part because
// Command rules out a vim name.
std::ostream& operator<<(std::ostream& os, const KeyCombination& combination) {
    os << (combination.fn() ? "fn+" : "") << (combination.control() ? "control+" : "")
       << (combination.option() ? "option+" : "") << (combination.shift() ? "shift+" : "")
       << (combination.command() ? "command+" : "") << combination.key() << " ("
       << combination.action();
    if (const auto name = combination.vimKey()) os << ", vim " << *name;
    return os << ")";
}
