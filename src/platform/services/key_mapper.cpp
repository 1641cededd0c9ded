/*
 * Builds three fixed layout tables ("us", "de", "jis") and answers every lookup of the shared
 * mapper from the one it currently points at. Each layout is made from per-key entries plus the
 * keys common to all layouts, and the entries are spread into arrays indexed by code and by key.
 * keyForCode has one fallback beyond the current layout: a published table, made from the US codes
 * with the gaps filled by JIS codes. Key names come from kKeyNames, indexed by the enum's value,
 * so the name list and the enum must stay in the same order.
 */
#include "platform/services/key_mapper.h"

#include "platform/utf8.h"

#include <cassert>
#include <initializer_list>
#include <vector>

namespace platform {

namespace {

// The position of each name is its LayoutKey value: layoutKeyName indexes this array with the
// value, and layoutKeyNamed casts a found index back to the enum.
constexpr std::array<std::string_view, kLayoutKeyCount> kKeyNames = {
    "a", "s", "d", "f", "h", "g", "z", "x", "c", "v", "b", "q", "w", "e", "r", "y", "t",
    "one", "two", "three", "four", "six", "five", "equal", "nine", "seven", "minus", "eight",
    "zero", "rightBracket", "o", "u", "leftBracket", "i", "p", "l", "j", "quote", "k",
    "semicolon", "backslash", "comma", "slash", "n", "m", "period", "grave",
    "keypadDecimal", "keypadMultiply", "keypadPlus", "keypadClear", "keypadDivide",
    "keypadEnter", "keypadMinus", "keypadEquals", "keypadZero", "keypadOne", "keypadTwo",
    "keypadThree", "keypadFour", "keypadFive", "keypadSix", "keypadSeven", "keypadEight",
    "keypadNine",
    "return", "tab", "space", "delete", "escape",
    "f17", "f18", "f19", "f20", "f5", "f6", "f7", "f3", "f8", "f9", "f11", "f13", "f16",
    "f14", "f10", "f12", "f15",
    "help", "home", "pageUp", "forwardDelete", "f4", "end", "f2", "pageDown", "f1",
    "leftArrow", "rightArrow", "downArrow", "upArrow",
    "yen", "underscore", "keypadComma", "eisu", "kana", "atSign", "caret", "colon", "section",
};
// The array holds kLayoutKeyCount (109) names, so a short initializer list would leave empty names
// at the end; this check catches that by requiring the last name to be section, the last enum
// case.
static_assert(kKeyNames.back() == "section");

using K = LayoutKey;

// One physical key of a layout: its code, the key the mapper names it (none
// for keys such as the German umlauts, which have no name), and the
// characters it types without and with Shift (0: nothing).
struct Entry {
    // A virtual key code; Layout asserts that it is below kCodeCount (128).
    std::uint16_t code;
    // When the key is none, the code still types its characters but gets no entry in keyOfCode or
    // codeOfKey.
    std::optional<LayoutKey> key;
    // Each character is a code point; utf8() turns 0 into an empty string, so 0 means the key
    // types nothing.
    char32_t plain;
    char32_t shifted;
};

// Marks layout keys such as ´, ß or the umlauts, which have no LayoutKey.
constexpr std::optional<LayoutKey> kUnnamed = std::nullopt;

// The private-use characters that key events carry for function and
// navigation keys.
constexpr char32_t kUpArrowCharacter = 0xF700;
constexpr char32_t kDownArrowCharacter = 0xF701;
constexpr char32_t kLeftArrowCharacter = 0xF702;
constexpr char32_t kRightArrowCharacter = 0xF703;
// Function key n maps to 0xF704 + (n - 1), so F1 gives 0xF704 and F5 gives 0xF708.
constexpr char32_t fKeyCharacter(int n) { return 0xF704 + (n - 1); }
constexpr char32_t kForwardDeleteCharacter = 0xF728;
constexpr char32_t kHomeCharacter = 0xF729;
constexpr char32_t kEndCharacter = 0xF72B;
constexpr char32_t kPageUpCharacter = 0xF72C;
constexpr char32_t kPageDownCharacter = 0xF72D;
constexpr char32_t kClearLineCharacter = 0xF739;
constexpr char32_t kHelpCharacter = 0xF746;

// An entry for a key that types the same character with and without Shift.
constexpr Entry same(std::uint16_t code, LayoutKey key, char32_t c) { return {code, key, c, c}; }

// Keys that every layout has at the same place and that type the same.
const std::vector<Entry>& commonEntries() {
    // Built once, on the first call. Every Layout appends these entries to its own, so no layout's
    // entries may reuse any of these codes, or the constructor's assert fires.
    static const std::vector<Entry> entries = {
        same(65, K::keypadDecimal, U'.'), same(67, K::keypadMultiply, U'*'),
        same(69, K::keypadPlus, U'+'), same(71, K::keypadClear, kClearLineCharacter),
        same(75, K::keypadDivide, U'/'), same(76, K::keypadEnter, 0x03),
        same(78, K::keypadMinus, U'-'), same(81, K::keypadEquals, U'='),
        same(82, K::keypadZero, U'0'), same(83, K::keypadOne, U'1'),
        same(84, K::keypadTwo, U'2'), same(85, K::keypadThree, U'3'),
        same(86, K::keypadFour, U'4'), same(87, K::keypadFive, U'5'),
        same(88, K::keypadSix, U'6'), same(89, K::keypadSeven, U'7'),
        same(91, K::keypadEight, U'8'), same(92, K::keypadNine, U'9'),
        same(36, K::return_, U'\r'), {48, K::tab, U'\t', 0x19}, same(49, K::space, U' '),
        same(51, K::delete_, 0x7F), same(53, K::escape, 0x1B),
        same(64, K::f17, fKeyCharacter(17)), same(79, K::f18, fKeyCharacter(18)),
        same(80, K::f19, fKeyCharacter(19)), same(90, K::f20, fKeyCharacter(20)),
        same(96, K::f5, fKeyCharacter(5)), same(97, K::f6, fKeyCharacter(6)),
        same(98, K::f7, fKeyCharacter(7)), same(99, K::f3, fKeyCharacter(3)),
        same(100, K::f8, fKeyCharacter(8)), same(101, K::f9, fKeyCharacter(9)),
        same(103, K::f11, fKeyCharacter(11)), same(105, K::f13, fKeyCharacter(13)),
        same(106, K::f16, fKeyCharacter(16)), same(107, K::f14, fKeyCharacter(14)),
        same(109, K::f10, fKeyCharacter(10)), same(111, K::f12, fKeyCharacter(12)),
        same(113, K::f15, fKeyCharacter(15)), same(118, K::f4, fKeyCharacter(4)),
        same(120, K::f2, fKeyCharacter(2)), same(122, K::f1, fKeyCharacter(1)),
        same(114, K::help, kHelpCharacter), same(115, K::home, kHomeCharacter),
        same(116, K::pageUp, kPageUpCharacter), same(117, K::forwardDelete, kForwardDeleteCharacter),
        same(119, K::end, kEndCharacter), same(121, K::pageDown, kPageDownCharacter),
        same(123, K::leftArrow, kLeftArrowCharacter), same(124, K::rightArrow, kRightArrowCharacter),
        same(125, K::downArrow, kDownArrowCharacter), same(126, K::upArrow, kUpArrowCharacter),
    };
    return entries;
}

// Letters in US positions; the German layout overrides y and z.
std::vector<Entry> letterEntries() {
    // Returns a fresh vector on every call, so the German layout can overwrite its copy. Letters
    // use codes 0–17 (except 10) and 31–46.
    return {
        {0, K::a, U'a', U'A'},  {1, K::s, U's', U'S'},  {2, K::d, U'd', U'D'},
        {3, K::f, U'f', U'F'},  {4, K::h, U'h', U'H'},  {5, K::g, U'g', U'G'},
        {6, K::z, U'z', U'Z'},  {7, K::x, U'x', U'X'},  {8, K::c, U'c', U'C'},
        {9, K::v, U'v', U'V'},  {11, K::b, U'b', U'B'}, {12, K::q, U'q', U'Q'},
        {13, K::w, U'w', U'W'}, {14, K::e, U'e', U'E'}, {15, K::r, U'r', U'R'},
        {16, K::y, U'y', U'Y'}, {17, K::t, U't', U'T'}, {31, K::o, U'o', U'O'},
        {32, K::u, U'u', U'U'}, {34, K::i, U'i', U'I'}, {35, K::p, U'p', U'P'},
        {37, K::l, U'l', U'L'}, {38, K::j, U'j', U'J'}, {40, K::k, U'k', U'K'},
        {45, K::n, U'n', U'N'}, {46, K::m, U'm', U'M'},
    };
}

std::vector<Entry> usEntries() {
    // The US layout is the letters plus its digit and punctuation row keys; code 10 is the ISO
    // section key.
    std::vector<Entry> entries = letterEntries();
    entries.insert(entries.end(), {
        {18, K::one, U'1', U'!'},          {19, K::two, U'2', U'@'},
        {20, K::three, U'3', U'#'},        {21, K::four, U'4', U'$'},
        {22, K::six, U'6', U'^'},          {23, K::five, U'5', U'%'},
        {24, K::equal, U'=', U'+'},        {25, K::nine, U'9', U'('},
        {26, K::seven, U'7', U'&'},        {27, K::minus, U'-', U'_'},
        {28, K::eight, U'8', U'*'},        {29, K::zero, U'0', U')'},
        {30, K::rightBracket, U']', U'}'}, {33, K::leftBracket, U'[', U'{'},
        {39, K::quote, U'\'', U'"'},       {41, K::semicolon, U';', U':'},
        {42, K::backslash, U'\\', U'|'},   {43, K::comma, U',', U'<'},
        {44, K::slash, U'/', U'?'},        {47, K::period, U'.', U'>'},
        {50, K::grave, U'`', U'~'},        {10, K::section, U'§', U'±'},
    });
    return entries;
}

std::vector<Entry> germanEntries() {
    std::vector<Entry> entries = letterEntries();
    for (Entry& entry : entries) {
        // The German layout swaps y and z. Under "de", code 6 becomes y and code 16 becomes z, so
        // codeForKey(z) answers 16.
        if (entry.code == 6) entry = {6, K::y, U'y', U'Y'};
        if (entry.code == 16) entry = {16, K::z, U'z', U'Z'};
    }
    // Keys given kUnnamed here still type their characters. keyForCode resolves them through
    // publishedKeys, so code 24 (´) gives equal, taken from the US layout.
    entries.insert(entries.end(), {
        {18, K::one, U'1', U'!'},     {19, K::two, U'2', U'"'},
        {20, K::three, U'3', U'§'},   {21, K::four, U'4', U'$'},
        {22, K::six, U'6', U'&'},     {23, K::five, U'5', U'%'},
        {24, kUnnamed, U'´', U'`'},   {25, K::nine, U'9', U')'},
        {26, K::seven, U'7', U'/'},   {27, kUnnamed, U'ß', U'?'},
        {28, K::eight, U'8', U'('},   {29, K::zero, U'0', U'='},
        {30, kUnnamed, U'+', U'*'},   {33, kUnnamed, U'ü', U'Ü'},
        {39, kUnnamed, U'ä', U'Ä'},   {41, kUnnamed, U'ö', U'Ö'},
        {42, kUnnamed, U'#', U'\''},  {43, K::comma, U',', U';'},
        {44, K::minus, U'-', U'_'},   {47, K::period, U'.', U':'},
        {50, kUnnamed, U'<', U'>'},   {10, K::caret, U'^', U'°'},
    });
    return entries;
}

std::vector<Entry> japaneseEntries() {
    std::vector<Entry> entries = letterEntries();
    // Code 29's shifted character is 0, so characters(29, true) is empty. The eisu and kana keys
    // type nothing. Codes 93, 94, 95, 102 and 104 exist only in this layout.
    entries.insert(entries.end(), {
        {18, K::one, U'1', U'!'},          {19, K::two, U'2', U'"'},
        {20, K::three, U'3', U'#'},        {21, K::four, U'4', U'$'},
        {22, K::six, U'6', U'&'},          {23, K::five, U'5', U'%'},
        {24, K::caret, U'^', U'~'},        {25, K::nine, U'9', U')'},
        {26, K::seven, U'7', U'\''},       {27, K::minus, U'-', U'='},
        {28, K::eight, U'8', U'('},        {29, K::zero, U'0', 0},
        {30, K::leftBracket, U'[', U'{'},  {33, K::atSign, U'@', U'`'},
        {39, K::colon, U':', U'*'},        {41, K::semicolon, U';', U'+'},
        {42, K::rightBracket, U']', U'}'}, {43, K::comma, U',', U'<'},
        {44, K::slash, U'/', U'?'},        {47, K::period, U'.', U'>'},
        {93, K::yen, U'¥', U'|'},          {94, K::underscore, U'\\', U'_'},
        same(95, K::keypadComma, U','),    {102, K::eisu, 0, 0},
        {104, K::kana, 0, 0},
    });
    return entries;
}

// Every code in the entries is below 128 (the highest is 126). keyForCode and characters answer
// nothing for any code at or above 128.
constexpr std::size_t kCodeCount = 128;

// The character 0 gives an empty string rather than an encoded NUL.
std::string utf8(char32_t c) {
    std::string out;
    if (c == 0) return out;
    appendUTF8(out, c);
    return out;
}

}  // namespace

// Holds one layout in lookup form: key and characters by code, and code by key. The
// zero-initialised arrays mean "no key" and "types nothing".
struct KeyMapper::Layout {
    std::string_view identifier;
    std::array<std::optional<LayoutKey>, kCodeCount> keyOfCode{};
    std::array<std::optional<std::uint16_t>, kLayoutKeyCount> codeOfKey{};
    std::array<char32_t, kCodeCount> plain{};
    std::array<char32_t, kCodeCount> shifted{};

    Layout(std::string_view id, std::vector<Entry> entries) : identifier(id) {
        // The entries are taken by value so the common keys can be appended to them before they
        // are spread into the arrays.
        entries.insert(entries.end(), commonEntries().begin(), commonEntries().end());
        for (const Entry& entry : entries) {
            // Each code may appear once. No earlier entry may have set a key or a character for
            // this code.
            assert(entry.code < kCodeCount && !keyOfCode[entry.code] && !plain[entry.code]);
            plain[entry.code] = entry.plain;
            shifted[entry.code] = entry.shifted;
            if (!entry.key) continue;
            keyOfCode[entry.code] = entry.key;
            auto& code = codeOfKey[static_cast<std::size_t>(*entry.key)];
            // When one key sits on several codes, codeForKey gets the lowest of them.
            if (!code || entry.code < *code) code = entry.code;
        }
    }
};

namespace {

const std::vector<KeyMapper::Layout>& layouts() {
    // The order matters: index 0 ("us") is the mapper's starting layout and the base of
    // publishedKeys, and index 2 ("jis") fills its gaps.
    static const std::vector<KeyMapper::Layout> all = {
        {"us", usEntries()}, {"de", germanEntries()}, {"jis", japaneseEntries()}};
    return all;
}

// The key whose published virtual key code each code is: the US layout's
// keys, then the keys that only the Japanese keyboard has a code for.
const std::array<std::optional<LayoutKey>, kCodeCount>& publishedKeys() {
    static const auto table = [] {
        // Starts from the US assignments and takes the JIS key only where the US layout has none.
        // For example, code 93 gives yen, while code 24 stays equal even though JIS puts caret
        // there.
        std::array<std::optional<LayoutKey>, kCodeCount> keys = layouts()[0].keyOfCode;
        for (std::size_t code = 0; code < kCodeCount; ++code) {
            if (!keys[code]) keys[code] = layouts()[2].keyOfCode[code];
        }
        return keys;
    }();
    return table;
}

}  // namespace

std::string_view layoutKeyName(LayoutKey key) { return kKeyNames[static_cast<std::size_t>(key)]; }

// A linear search over the 109 names that answers the first exact match.
std::optional<LayoutKey> layoutKeyNamed(std::string_view name) {
    for (std::size_t i = 0; i < kKeyNames.size(); ++i) {
        if (kKeyNames[i] == name) return static_cast<LayoutKey>(i);
    }
    return std::nullopt;
}

KeyMapper& KeyMapper::shared() {
    static KeyMapper* const mapper = new KeyMapper;  // never destroyed, see WindowServer::shared()
    return *mapper;
}

// A new mapper starts on the "us" layout.
KeyMapper::KeyMapper() : current_(&layouts()[0]) {}

// current_ points into the function-static layout vector, which is never changed after it is
// built, so the pointer stays valid.
bool KeyMapper::setCurrentLayout(std::string_view identifier) {
    for (const Layout& layout : layouts()) {
        if (layout.identifier == identifier) {
            current_ = &layout;
            return true;
        }
    }
    return false;
}

std::string_view KeyMapper::currentLayout() const { return current_->identifier; }

const std::array<std::string_view, 3>& KeyMapper::availableLayouts() {
    static const std::array<std::string_view, 3> identifiers = {"us", "de", "jis"};
    return identifiers;
}

// A key that the current layout names wins. For example, under "jis" code 33 answers atSign
// directly, without the published fallback.
std::optional<LayoutKey> KeyMapper::keyForCode(std::uint16_t keyCode) const {
    if (keyCode >= kCodeCount) return std::nullopt;
    if (const auto& key = current_->keyOfCode[keyCode]) return key;
    return publishedKeys()[keyCode];
}

// Answers none for keys the current layout lacks, such as yen under "us".
std::optional<std::uint16_t> KeyMapper::codeForKey(LayoutKey key) const {
    return current_->codeOfKey[static_cast<std::size_t>(key)];
}

// Under "de", code 6 with Shift gives "Y", and code 27 without Shift gives "ß" as two UTF-8 bytes.
std::string KeyMapper::characters(std::uint16_t keyCode, bool shift) const {
    if (keyCode >= kCodeCount) return {};
    return utf8(shift ? current_->shifted[keyCode] : current_->plain[keyCode]);
}

}  // namespace platform
