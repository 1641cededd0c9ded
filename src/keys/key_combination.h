#pragma once
// One key press or release, or a key pattern: the key, the five modifiers,
// the action and the key's vim name. A plain eight-byte value.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "keys/keyboard_key.h"
#include "keys/vim_key.h"

enum class KeyCombinationAction : std::uint8_t {
    press,    // a key-down
    release,  // a key-up
    both,     // a whole keystroke: key-down then key-up
};

std::ostream& operator<<(std::ostream& os, KeyCombinationAction action);

class KeyCombination {
public:
    // The vim name is derived from the key with Control, Option, Shift and
    // Command; Fn takes no part in it.
    KeyCombination(KeyboardKey key, bool fn, bool control, bool option, bool shift, bool command,
                   KeyCombinationAction action);
    // The key and modifiers that `vimKey` names (Shift or Control at most;
    // `caret` is Shift+six), with Fn, Option and Command off.
    KeyCombination(VimKey vimKey, KeyCombinationAction action);

    std::optional<VimKey> vimKey() const;
    KeyboardKey key() const { return key_; }
    bool fn() const { return fn_; }
    bool control() const { return control_; }
    bool option() const { return option_; }
    bool shift() const { return shift_; }
    bool command() const { return command_; }
    KeyCombinationAction action() const { return action_; }
    // The action is the one part that may change after construction.
    void setAction(KeyCombinationAction action) { action_ = action; }

    // Fn, Control, Option or Command; Shift does not count.
    bool hasNonShiftModifier() const { return fn_ || control_ || option_ || command_; }
    // The character the combination types under the current keyboard layout
    // (UTF-8), or "?" when it types none.
    std::string character() const;

    // Equal when vim name, key and all five modifiers are; the action is not
    // compared, so a press, a release and a pattern of one keystroke match.
    friend bool operator==(const KeyCombination& lhs, const KeyCombination& rhs);

private:
    static constexpr std::uint8_t kNoVimKey = 0xFF;

    std::uint8_t vimKey_;  // a VimKey::Case, or kNoVimKey
    KeyboardKey key_;
    bool fn_;
    bool control_;
    bool option_;
    bool shift_;
    bool command_;
    KeyCombinationAction action_;
};

static_assert(sizeof(KeyCombination) == 8);
static_assert(VimKey::caseCount < 0xFF);

std::ostream& operator<<(std::ostream& os, const KeyCombination& combination);
