#pragma once
// The global-shortcut facility: system-wide key shortcuts that reach their
// handlers whichever application is frontmost.
//
// A shortcut is stored per name in the standard user defaults under
// "shortcut.<name text>" (so "shortcut.toggleWith"), as the JSON text
// {"carbonKeyCode":49,"carbonModifiers":4352}, or as the Boolean false once
// the user cleared it. While nothing is stored under the key, the name's
// default applies; the facility never writes the default itself, so a
// stored value is always one the user recorded or cleared. Any other stored
// value (a number, a text that is no such JSON object, a member that is not
// a whole number in range) means no shortcut; reading it never changes it.
//
// Handlers are called on the main thread, synchronously, while the key
// event is handled, and the shortcut they answer to is the one stored for
// their name at that moment: a newly recorded shortcut works at once.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/events/cg_event.h"

namespace platform {

// Modifier bits as the stored form keeps them.
inline constexpr std::uint32_t kShortcutCommandBit = 0x100;
inline constexpr std::uint32_t kShortcutShiftBit = 0x200;
inline constexpr std::uint32_t kShortcutOptionBit = 0x800;
inline constexpr std::uint32_t kShortcutControlBit = 0x1000;
inline constexpr std::uint32_t kShortcutModifierBits =
    kShortcutCommandBit | kShortcutShiftBit | kShortcutOptionBit | kShortcutControlBit;

// A key code with modifiers.
struct Shortcut {
    CGKeyCode keyCode = 0;
    // Stored-form bits; only the four of kShortcutModifierBits count when a
    // key is matched, the others are kept as they were stored.
    std::uint32_t carbonModifiers = 0;

    // From event modifier masks (control 0x40000, option 0x80000, shift
    // 0x20000, command 0x100000); other flags are dropped.
    static Shortcut fromEventFlags(CGKeyCode keyCode, CGEventFlags flags);
    // The four modifiers as event modifier masks.
    CGEventFlags eventFlags() const;

    // The stored form: {"carbonKeyCode":49,"carbonModifiers":4352}.
    std::string storedText() const;
    // A stored text read back; none unless it is a JSON object whose
    // "carbonKeyCode" is a whole number from 0 to 65535 and whose
    // "carbonModifiers" is one from 0 to 65535. Other members are ignored.
    // Time and memory stay linear in the text, however deep it nests.
    static std::optional<Shortcut> fromStoredText(std::string_view text);

    friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

// A shortcut's name: the text its stored value is kept under, and the
// shortcut it has until the user records or clears one.
class ShortcutName {
public:
    explicit ShortcutName(std::string text, std::optional<Shortcut> defaultShortcut = std::nullopt)
        : text_(std::move(text)), default_(defaultShortcut) {}

    const std::string& text() const { return text_; }
    const std::optional<Shortcut>& defaultShortcut() const { return default_; }
    // The user-defaults key of the stored value: "shortcut." + text.
    std::string defaultsKey() const;

    friend bool operator==(const ShortcutName& a, const ShortcutName& b) { return a.text_ == b.text_; }

private:
    std::string text_;
    std::optional<Shortcut> default_;
};

class GlobalShortcuts {
public:
    using Handler = std::function<void()>;

    // The one facility of the process.
    static GlobalShortcuts& shared();

    // The global switch; on until switched off. While off no shortcut is
    // taken from the keyboard and no handler runs.
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }

    // Registers a handler for the press of the shortcut stored for `name`.
    // Several handlers of one name run in the order they were added.
    void addKeyDownHandler(const ShortcutName& name, Handler handler);
    // Forgets every handler of every name.
    void removeAllHandlers();
    std::size_t handlerCount() const { return handlers_.size(); }
    std::size_t handlerCount(const ShortcutName& name) const;

    // The shortcut of `name` now: the stored one, the default while nothing
    // is stored, none once cleared or when the stored value is unusable.
    std::optional<Shortcut> shortcut(const ShortcutName& name) const;
    // What the recorder stores.
    void record(const ShortcutName& name, const Shortcut& shortcut);
    // Leaves the name without a shortcut (stores false; the default does
    // not come back).
    void clear(const ShortcutName& name);

    // While a recorder records, shortcuts are not taken from the keyboard,
    // so the keys being recorded reach the recorder. Calls nest.
    void beginRecording() { ++recording_; }
    void endRecording() {
        if (recording_ > 0) --recording_;
    }
    bool isRecording() const { return recording_ > 0; }

    // The keyboard's first stop for each physical key event. Answers true
    // when the event is taken: the press of a shortcut that has a handler
    // (its handlers are called), its repeats and, whatever happened in
    // between, the release of its key. The shortcut matches on the key code
    // and exactly the four modifiers; other flags (Fn, caps lock, ...) do
    // not matter. Everything else answers false and is left alone.
    bool handleKeyEvent(CGKeyCode keyCode, CGEventFlags flags, bool isKeyDown, bool isRepeat);
    // How many presses have called handlers.
    std::size_t pressesHandled() const { return presses_; }

    // Back to the state at start: enabled, no handler, not recording, no
    // key held.
    void reset();

    GlobalShortcuts(const GlobalShortcuts&) = delete;
    GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;

private:
    GlobalShortcuts() = default;
    struct Entry {
        std::uint64_t id;
        ShortcutName name;
        Handler handler;
    };
    std::vector<Entry> handlers_;
    std::vector<CGKeyCode> held_;  // keys whose press was taken, until released
    std::uint64_t nextId_ = 1;
    std::size_t presses_ = 0;
    int recording_ = 0;
    bool enabled_ = true;
};

}  // namespace platform
