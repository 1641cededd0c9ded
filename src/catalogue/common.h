#pragma once
// The vocabulary of a vim-style text-editing engine: in-line character
// searches, search commands, move styles, the state kept between keys, a
// copy to the general pasteboard, character classes, and operations that
// address a text by UTF-16 offsets.
//
// Texts are UTF-8 std::strings. A character is one user-perceived character
// (an extended grapheme cluster, possibly several code points); offsets count
// UTF-16 code units, so a code point outside the Basic Multilingual Plane
// counts two. Characters and texts compare up to canonical equivalence.

#include <cstdint>
#include <optional>
#include <string>

#include "catalogue/app_family.h"

// One user-perceived character.
class Character {
public:
    // `text` must be exactly one character; anything else is a programming
    // error that stops the program.
    explicit Character(std::string text);

    const std::string& text() const { return text_; }
    // How many UTF-16 code units the character takes.
    std::int64_t utf16Length() const;

    // The classes below look at the character's first code point only.
    // A letter, a number or "_".
    bool isWordCharacter() const;
    bool isPunctuationOtherThanUnderscore() const;
    // Whitespace that does not end a line (LF, VT, FF, CR, NEL, LS, PS do).
    bool isWhitespaceOtherThanLineBreak() const;
    // A letter, a number, punctuation or a symbol.
    bool isNonBlank() const;

    friend bool operator==(const Character& a, const Character& b);

private:
    std::string text_;
};

struct LeftRightSearch {
    enum class LeftRightSearchMotion { F, f, T, t };

    LeftRightSearchMotion motion;
    Character character;

    friend bool operator==(const LeftRightSearch& a, const LeftRightSearch& b) = default;
};

struct SearchCommand {
    enum class SearchCommandMotion { interrogationMark, slash };

    SearchCommandMotion motion;
    std::string searchString;

    friend bool operator==(const SearchCommand& a, const SearchCommand& b);
};

enum class VimEngineMoveStyle { characterwise, linewise };

struct VimEngineState {
    VimEngineState(bool lastMoveBipped, AppFamily appFamily, VimEngineMoveStyle lastYankStyle,
                   VimEngineMoveStyle visualStyle)
        : lastMoveBipped(lastMoveBipped), appFamily(appFamily), lastYankStyle(lastYankStyle),
          visualStyle(visualStyle) {}

    bool lastMoveBipped;
    AppFamily appFamily;
    VimEngineMoveStyle lastYankStyle;
    VimEngineMoveStyle visualStyle;
};

// Free for any caller to use; the library itself never touches them.
// Unsynchronised: keep them to one thread.
extern std::int64_t moduleInteger1;
extern std::int64_t moduleInteger2;
extern std::int64_t moduleInteger3;
extern std::int64_t moduleInteger4;

// Replaces the general pasteboard's contents with `text` as plain text; an
// absent text leaves the pasteboard alone.
void copyToGeneralPasteboard(const std::optional<std::string>& text);

// Whether the text holds anything at all.
bool isNotEmpty(const std::string& text);

// Offset lookups. Every offset that cannot be served gives absent (or a
// length of 0): a negative offset, one past the end, and one that falls
// inside a character (between the halves of a surrogate pair or between the
// code points of one character).

// The character that starts at `atUTF16Offset`; absent at the end.
std::optional<Character> characterAtUTF16Offset(const std::string& text, std::int64_t atUTF16Offset);
// The character that follows the one starting at `afterUTF16Offset`.
std::optional<Character> characterAfterUTF16Offset(const std::string& text, std::int64_t afterUTF16Offset);
// The character that ends at `beforeUTF16Offset`; the end of the text counts.
std::optional<Character> characterBeforeUTF16Offset(const std::string& text, std::int64_t beforeUTF16Offset);

// UTF-16 lengths of the characters the three lookups above find, 0 for none.
std::int64_t characterLengthAtUTF16Offset(const std::string& text, std::int64_t atUTF16Offset);
std::int64_t characterLengthAfterUTF16Offset(const std::string& text, std::int64_t afterUTF16Offset);
std::int64_t characterLengthBeforeUTF16Offset(const std::string& text, std::int64_t beforeUTF16Offset);

// The text from `fromUTF16Offset` up to, not including, `toUTF16Offset`; the
// end of the text counts as an offset. Absent when either offset is negative,
// past the end or inside a character, and when the end lies before the start.
std::optional<std::string> substring(const std::string& text, std::int64_t fromUTF16Offset,
                                     std::int64_t toUTF16Offset);

// Line feeds at the ends. A text "ends with a line feed" when its last code
// point is U+000A; a closing CR LF pair is one character and goes as a whole.
void removeTrailingNewline(std::string& text);
void ensureLeadingNewline(std::string& text);
void ensureTrailingNewline(std::string& text);
