#include "cli/key_names.h"
#include "cli/quoted_text.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <unordered_map>

#include "platform/services/key_mapper.h"

using namespace platform;

namespace {

std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// Every key's name, as the key mapper gives it.
const std::vector<std::string>& keyNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (std::size_t i = 0; i < kLayoutKeyCount; ++i) all.emplace_back(layoutKeyName(static_cast<LayoutKey>(i)));
        return all;
    }();
    return names;
}

namespace {

// A key's name as the user may write it: a digit for its word, and any
// case where only one name has those letters ("Escape", "pagedown"). The
// names are grouped by their letters in lower case once, so a script's keys
// are each found at the cost of one look-up.
std::optional<std::string> canonicalKeyName(const std::string& name) {
    static const char* digits[] = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return digits[name[0] - '0'];
    static const std::unordered_map<std::string, std::vector<std::string>> byLetters = [] {
        std::unordered_map<std::string, std::vector<std::string>> groups;
        for (const auto& known : keyNames()) groups[lowered(known)].push_back(known);
        return groups;
    }();
    const auto group = byLetters.find(lowered(name));
    if (group == byLetters.end()) return std::nullopt;
    std::optional<std::string> found;
    for (const auto& known : group->second) {
        if (known == name) return known;
        if (found) return std::nullopt;   // two names differ only in case: the case tells them apart
        found = known;
    }
    return found;
}

}  // namespace

// "shift+g", "cmd+comma", "3", "fn+downArrow", "code:52": modifiers, then a
// key name or a raw key code.
std::optional<sim::KeyChord> parseKey(const std::string& text) {
    const auto plus = text.rfind('+');
    const std::size_t keyAt = plus == std::string::npos || plus + 1 == text.size() ? 0 : plus + 1;
    const std::string modifiers = text.substr(0, keyAt), key = text.substr(keyAt);
    if (lowered(key).rfind("code:", 0) == 0) {
        const std::string digits = key.substr(5);
        if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(digits) > kHighestKeyCode)
            return std::nullopt;
        // The modifiers are read with any key in place of the code.
        auto chord = sim::parseKeyChord(modifiers + "a");
        if (!chord) return std::nullopt;
        chord->keyCode = static_cast<CGKeyCode>(std::stoi(digits));
        return chord;
    }
    // A capital letter is the letter typed with Shift: G goes to the bottom
    // as shift+g does, where any case of a longer name is the same key.
    if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') {
        auto chord = sim::parseKeyChord(modifiers + static_cast<char>(key[0] - 'A' + 'a'));
        if (chord) chord->modifiers |= kCGEventFlagMaskShift;
        return chord;
    }
    const auto named = canonicalKeyName(key);
    if (!named) return std::nullopt;
    return sim::parseKeyChord(modifiers + *named);
}

namespace {

// How many single-character edits turn one text into the other.
std::size_t editDistance(const std::string& a, const std::string& b) {
    // Rows i - 2 (before), i - 1 (previous) and i (row) of the table.
    std::vector<std::size_t> row(b.size() + 1), previous, before(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    previous = row;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // Two letters swapped count as one slip.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                row[j] = std::min(row[j], before[j - 2] + 1);
            diagonal = above;
        }
        before.swap(previous);
        previous = row;
    }
    return row[b.size()];
}

}  // namespace

// The name among `names` nearest to `word`, in any case, when it is within
// `slips` edits; none for a word longer than `longest`, which names nothing
// and is not worth comparing.
std::optional<std::string> nearestName(const std::string& word, const std::vector<std::string>& names,
                                       std::size_t slips, std::size_t longest) {
    if (word.empty() || word.size() > longest) return std::nullopt;
    const std::string* nearest = nullptr;
    std::size_t best = std::numeric_limits<std::size_t>::max();
    for (const auto& name : names)
        if (const std::size_t d = editDistance(lowered(word), lowered(name)); d < best) best = d, nearest = &name;
    if (!nearest || best > slips) return std::nullopt;
    return *nearest;
}

// Why a key's text names no key, with the text put right where each part
// that names nothing is near a name (a modifier among the modifiers, the key
// among the keys): "ctl+d" is met with ctrl+d, not with a bare ctrl.
std::string keyProblem(const std::string& text) {
    static const std::vector<std::string> modifierNames = {"fn", "control", "ctrl", "option", "alt", "shift",
                                                           "command", "cmd"};
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const auto plus = text.find('+', start);
        parts.push_back(text.substr(start, plus == std::string::npos ? std::string::npos : plus - start));
        if (plus == std::string::npos) break;
        start = plus + 1;
    }
    std::string problem = "unknown key " + inQuotes(text);
    if (lowered(parts.back()).rfind("code:", 0) == 0 && !parseKey(parts.back()))
        return problem + " (a key code is code: and a number from 0 to " + std::to_string(kHighestKeyCode) + ")";
    std::string suggestion;
    bool near = true;
    for (std::size_t i = 0; near && i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        std::string part = parts[i];
        const bool known = last ? parseKey(part).has_value()
                                : std::find(modifierNames.begin(), modifierNames.end(), lowered(part)) !=
                                      modifierNames.end();
        if (!known) {
            const auto nearest = nearestName(part, last ? keyNames() : modifierNames,
                                             std::max<std::size_t>(1, part.size() / 3), 40);
            near = nearest.has_value();
            if (near) part = *nearest;
        }
        suggestion += (i > 0 ? "+" : "") + part;
    }
    if (near && parseKey(suggestion))
        problem += " (did you mean " + suggestion + "?";
    else
        problem += " (keys are named like j, shift+g, cmd+comma, tab, escape, 3, fn+downArrow, code:52;";
    return problem + " pagrove --help lists the keys)";
}
