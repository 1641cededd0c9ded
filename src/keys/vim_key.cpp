/*
 * Backs VimKey with its raw names and maps between vim names and keys with modifiers. One table of
 * rows gives each named key its plain, shifted and control name. At compile time that table is
 * spread into a per-key lookup, used by VimKey::from, and inverted into a per-name origin, used by
 * the KeyCombination constructor that takes a vim key. Static checks make sure every name has an
 * origin and that caret comes from Shift+six.
 */
#include "keys/vim_key.h"

#include <utility>

#include "keys/key_combination.h"

namespace {

// Entry i is the raw value of VimKey case i, so this list must keep the enum's order.
constexpr std::array<std::string_view, VimKey::caseCount> kRawValues = {
        "A", "a", "B", "b", "backspace", "backtick", "C", "c", "caret", "colon", "comma",
        "controlB", "controlD", "controlF", "controlH", "controlJ", "controlLeftArrow",
        "controlLeftBracket", "controlM", "controlN", "controlP", "controlR",
        "controlRightArrow", "controlU", "D", "d", "delete", "dollarSign", "dot",
        "doubleQuote", "downArrow", "E", "e", "end", "enter", "exclamationMark", "8", "escape",
        "F", "f", "5", "4", "G", "g", "H", "h", "home", "I", "i", "interrogationMark", "J",
        "j", "k", "L", "l", "leftArrow", "leftBrace", "leftBracket", "leftChevron",
        "leftParenthesis", "M", "minus", "N", "n", "9", "O", "o", "1", "P", "p", "pageDown",
        "pageUp", "percent", "plus", "q", "R", "r", "return", "rightArrow", "rightBrace",
        "rightBracket", "rightChevron", "rightParenthesis", "S", "s", "semicolon", "7",
        "shiftDownArrow", "shiftLeftArrow", "shiftRightArrow", "shiftUpArrow", "singleQuote",
        "6", "slash", "space", "T", "t", "3", "tilde", "2", "U", "u", "underscore", "upArrow",
        "V", "v", "W", "w", "X", "x", "Y", "y", "Z", "z", "0",
};

template <std::size_t... I>
constexpr std::array<VimKey, sizeof...(I)> makeAllCases(std::index_sequence<I...>) {
    return {VimKey(static_cast<VimKey::Case>(I))...};
}

using K = KeyboardKey;
using V = VimKey;
// Shorthand for an empty cell in the rows below.
constexpr std::optional<VimKey> none = std::nullopt;

// The names of one key with no modifier, with Shift alone and with Control
// alone. The shifted names follow the characters of the US layout.
struct Row {
    KeyboardKey key;
    std::optional<VimKey> plain;
    std::optional<VimKey> shift;
    std::optional<VimKey> control;
};

// Every key that has a name in some state; the keys not listed have none.
// `caret` names two keys: Shift+six comes first, so that the way back from
// the name takes it.
constexpr Row kRows[] = {
    {K::a, V::a, V::A, none},
    {K::b, V::b, V::B, V::controlB},
    {K::c, V::c, V::C, none},
    {K::d, V::d, V::D, V::controlD},
    {K::e, V::e, V::E, none},
    {K::f, V::f, V::F, V::controlF},
    {K::g, V::g, V::G, none},
    {K::h, V::h, V::H, V::controlH},
    {K::i, V::i, V::I, none},
    {K::j, V::j, V::J, V::controlJ},
    {K::k, V::k, none, none},
    {K::l, V::l, V::L, none},
    {K::m, none, V::M, V::controlM},
    {K::n, V::n, V::N, V::controlN},
    {K::o, V::o, V::O, none},
    {K::p, V::p, V::P, V::controlP},
    {K::q, V::q, none, none},
    {K::r, V::r, V::R, V::controlR},
    {K::s, V::s, V::S, none},
    {K::t, V::t, V::T, none},
    {K::u, V::u, V::U, V::controlU},
    {K::v, V::v, V::V, none},
    {K::w, V::w, V::W, none},
    {K::x, V::x, V::X, none},
    {K::y, V::y, V::Y, none},
    {K::z, V::z, V::Z, none},
    {K::one, V::one, V::exclamationMark, none},
    {K::two, V::two, none, none},
    {K::three, V::three, none, none},
    {K::four, V::four, V::dollarSign, none},
    {K::five, V::five, V::percent, none},
    {K::six, V::six, V::caret, none},
    {K::seven, V::seven, none, none},
    {K::eight, V::eight, none, none},
    {K::nine, V::nine, V::leftParenthesis, none},
    {K::zero, V::zero, V::rightParenthesis, none},
    {K::equal, none, V::plus, none},
    {K::minus, V::minus, V::underscore, none},
    {K::leftBracket, V::leftBracket, V::leftBrace, V::controlLeftBracket},
    {K::rightBracket, V::rightBracket, V::rightBrace, none},
    {K::quote, V::singleQuote, V::doubleQuote, none},
    {K::semicolon, V::semicolon, V::colon, none},
    {K::comma, V::comma, V::leftChevron, none},
    {K::period, V::dot, V::rightChevron, none},
    {K::slash, V::slash, V::interrogationMark, none},
    {K::grave, V::backtick, V::tilde, none},
    {K::keypadEnter, V::enter, none, none},
    {K::return_, V::return_, none, none},
    {K::space, V::space, none, none},
    {K::delete_, V::backspace, none, none},
    {K::forwardDelete, V::delete_, none, none},
    {K::escape, V::escape, none, none},
    {K::home, V::home, none, none},
    {K::end, V::end, none, none},
    {K::pageUp, V::pageUp, none, none},
    {K::pageDown, V::pageDown, none, none},
    {K::leftArrow, V::leftArrow, V::shiftLeftArrow, V::controlLeftArrow},
    {K::rightArrow, V::rightArrow, V::shiftRightArrow, V::controlRightArrow},
    {K::downArrow, V::downArrow, V::shiftDownArrow, none},
    {K::upArrow, V::upArrow, V::shiftUpArrow, none},
    {K::caret, V::caret, none, none},
};

// The three names of one key, in the order kRows gives them.
struct Names {
    std::optional<VimKey> plain, shift, control;
};

// Value-initialisation leaves keys absent from kRows with three empty names, so VimKey::from
// answers none for them.
constexpr std::array<Names, KeyboardKey::caseCount> kNamesByKey = [] {
    std::array<Names, KeyboardKey::caseCount> names{};
    for (const Row& row : kRows) names[row.key] = {row.plain, row.shift, row.control};
    return names;
}();

// Where each name comes from: its key and whether Shift or Control is held.
struct Origin {
    // These defaults stay only for a name no row mentions. found then stays false, which the check
    // below rejects.
    KeyboardKey::Case key = KeyboardKey::a;
    bool shift = false;
    bool control = false;
    bool found = false;
};

// The first origin noted for a name wins. Order runs row by row and, within a row, plain, then
// shift, then control. Caret is noted from six's shift cell before caret's own plain cell, so its
// origin is Shift+six.
constexpr std::array<Origin, VimKey::caseCount> kOrigins = [] {
    std::array<Origin, VimKey::caseCount> origins{};
    auto note = [&](const std::optional<VimKey>& name, KeyboardKey key, bool shift, bool control) {
        // A later row naming the same vim key is ignored here, although it still counts for the
        // key-to-name lookup.
        if (name && !origins[*name].found) origins[*name] = {key, shift, control, true};
    };
    for (const Row& row : kRows) {
        note(row.plain, row.key, false, false);
        note(row.shift, row.key, true, false);
        note(row.control, row.key, false, true);
    }
    return origins;
}();

// Walks every origin at compile time. One unfound name fails the static_assert below.
constexpr bool everyNameHasAnOrigin() {
    for (const Origin& origin : kOrigins) {
        if (!origin.found) return false;
    }
    return true;
}
// Every vim name therefore maps back to a real key, and the constructor from a VimKey never uses
// the default origin.
static_assert(everyNameHasAnOrigin(), "every vim key must name some key");
// Pins caret's origin, so reordering kRows cannot silently make caret build the caret key.
static_assert(kOrigins[V::caret].key == K::six && kOrigins[V::caret].shift);

}  // namespace

// A linear search that returns the first exact match; raw values are case-sensitive, so "A" and
// "a" are different cases.
std::optional<VimKey> VimKey::fromRawValue(std::string_view rawValue) {
    for (std::size_t i = 0; i < kRawValues.size(); ++i) {
        if (kRawValues[i] == rawValue) return VimKey(static_cast<Case>(i));
    }
    return std::nullopt;
}

std::string_view VimKey::rawValue() const noexcept { return kRawValues[case_]; }

const std::array<VimKey, VimKey::caseCount>& VimKey::allCases() {
    static constexpr auto cases = makeAllCases(std::make_index_sequence<caseCount>{});
    return cases;
}

// Option or Command gives no name, and neither does Control with Shift, since no column holds
// both. Otherwise the one held modifier picks the column. For example, h with Control gives
// controlH, with Shift gives H, and alone gives h. k with Shift gives none because its row has no
// shifted name.
std::optional<VimKey> VimKey::from(KeyboardKey key, bool control, bool option, bool shift,
                                   bool command) {
    if (option || command) return std::nullopt;
    if (control && shift) return std::nullopt;
    const Names& names = kNamesByKey[key];
    if (control) return names.control;
    if (shift) return names.shift;
    return names.plain;
}

// Rebuilds the key and its single modifier from the origin, with Fn, Option and Command off. The
// delegated constructor then derives the name again. controlH becomes h with Control and derives
// controlH; caret becomes six with Shift and derives caret.
KeyCombination::KeyCombination(VimKey vimKey, KeyCombinationAction action)
    : KeyCombination(KeyboardKey(kOrigins[vimKey].key), false, kOrigins[vimKey].control, false,
                     kOrigins[vimKey].shift, false, action) {}
