#pragma once
// The keys a script names: every key's name, a key's text read into what
// the keyboard presses, and why a text names no key (with the nearest name).

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/keyboard.h"

// The highest key code `code:NN` may name: key codes are seven bits.
inline constexpr int kHighestKeyCode = 127;

// Every key's name, as the key mapper gives it.
const std::vector<std::string>& keyNames();

// "shift+g", "cmd+comma", "3", "fn+downArrow", "code:52": modifiers, then a
// key name or a raw key code; none when the text names no key.
std::optional<platform::sim::KeyChord> parseKey(const std::string& text);

// Why a key's text names no key, with the nearest name where one is near.
std::string keyProblem(const std::string& text);

// The name among `names` nearest to `word`, in any case, when it is within
// `slips` edits; none for a word longer than `longest`.
std::optional<std::string> nearestName(const std::string& word, const std::vector<std::string>& names,
                                       std::size_t slips, std::size_t longest);
