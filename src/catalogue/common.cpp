/*
 * Character-level helpers over UTF-8 text that is addressed by UTF-16 offsets. Each lookup
 * converts the text to UTF-16 and walks its user-perceived character boundaries with its own ICU
 * break iterator, answering absent for an offset outside the text or inside a character. A
 * Character holds exactly one such character, is classified by its first code point and compares
 * up to canonical equivalence. The newline helpers edit their text in place.
 */
#include "catalogue/common.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>

#include "catalogue/canonical_text.h"
#include "platform/appkit/pasteboard.h"

std::int64_t moduleInteger1 = 1;
std::int64_t moduleInteger2 = 1;
std::int64_t moduleInteger3 = 1;
std::int64_t moduleInteger4 = 1;

namespace {

// Ends the program on failures that nothing here can recover from: missing ICU data, failed
// allocation, or a Character built from anything other than one character.
[[noreturn]] void stop(const char* message) {
    std::fprintf(stderr, "%s\n", message);
    std::abort();
}

// Ill-formed UTF-8 reads as U+FFFD, so offsets count replacement characters, not the original
// bytes.
icu::UnicodeString utf16(const std::string& text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& units, int32_t from, int32_t to) {
    std::string result;
    units.tempSubStringBetween(from, to).toUTF8String(result);
    return result;
}

// A text in UTF-16 with its character boundaries. Every walk has its own
// boundary iterator, cloned from one made per thread, so walks may nest and
// threads never share one.
class CharacterWalk {
public:
    // clone can return null when memory runs out, hence the check before setText.
    explicit CharacterWalk(const std::string& text) : units_(utf16(text)), breaks_(prototype().clone()) {
        if (!breaks_) stop("Out of memory for a character-boundary iterator");
        breaks_->setText(units_);
    }

    // Counted in UTF-16 units: a precomposed é is 1 unit, while e followed by a combining acute is
    // 2 units but still one character.
    std::int64_t length() const { return units_.length(); }

    // Whether a character starts or ends at `offset`; false for offsets
    // outside 0...length.
    bool isBoundary(std::int64_t offset) {
        // The range test runs first, so no out-of-range offset is handed to the iterator or
        // narrowed to 32 bits.
        return offset >= 0 && offset <= length() && breaks_->isBoundary(static_cast<int32_t>(offset));
    }
    // The boundaries next to a boundary `offset`.
    std::int64_t nextBoundary(std::int64_t offset) { return breaks_->following(static_cast<int32_t>(offset)); }
    // At offset 0 there is no earlier boundary and the iterator answers its done value, -1.
    // characterBeforeUTF16Offset rejects offsets at or below 0 before it gets here.
    std::int64_t previousBoundary(std::int64_t offset) {
        return breaks_->preceding(static_cast<int32_t>(offset));
    }

    std::string text(std::int64_t from, std::int64_t to) const {
        return utf8(units_, static_cast<int32_t>(from), static_cast<int32_t>(to));
    }

private:
    // One iterator is created per thread, on first use there. Each walk clones it, because an
    // iterator carries its own current position and text.
    static const icu::BreakIterator& prototype() {
        thread_local const std::unique_ptr<icu::BreakIterator> breaks = [] {
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::BreakIterator> made(
                icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
            if (U_FAILURE(status) || !made) stop("Unicode character-boundary data is missing");
            return made;
        }();
        return *breaks;
    }

    // Declared first: the iterator refers to these units.
    icu::UnicodeString units_;
    std::unique_ptr<icu::BreakIterator> breaks_;
};

// A zero length doubles as "no character here", whether the offset is out of range or falls
// mid-character.
std::int64_t characterLength(const std::string& text, std::int64_t offset,
                             const std::function<std::optional<Character>(const std::string&, std::int64_t)>& lookup) {
    std::optional<Character> found = lookup(text, offset);
    return found ? found->utf16Length() : 0;
}

// U8_NEXT yields a negative value for ill-formed bytes, which becomes U+FFFD. A Character is never
// empty, so there is always a byte to read. Classification rests on this code point alone, so e
// followed by a combining acute classifies as e.
UChar32 firstCodePoint(const std::string& text) {
    int32_t index = 0;
    UChar32 c;
    U8_NEXT(text.data(), index, static_cast<int32_t>(text.size()), c);
    return c < 0 ? 0xFFFD : c;
}

bool isLetter(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_ALPHABETIC); }
bool isNumber(UChar32 c) { return u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE; }
bool isPunctuation(UChar32 c) { return (U_GET_GC_MASK(c) & U_GC_P_MASK) != 0; }
bool isSymbol(UChar32 c) { return (U_GET_GC_MASK(c) & U_GC_S_MASK) != 0; }
bool isWhitespace(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

// LF, VT, FF, CR, NEL, LS and PS; tab and space count as whitespace but are not in this list.
bool isLineBreak(UChar32 c) {
    switch (c) {
    case 0x000A: case 0x000B: case 0x000C: case 0x000D: case 0x0085: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

bool endsWithLineFeed(const std::string& text) { return !text.empty() && text.back() == '\n'; }

}  // namespace

// Exactly one character means the first boundary after 0 is the end. For "ab" the next boundary is
// 1, not 2, so the program stops; empty text stops too.
Character::Character(std::string text) : text_(std::move(text)) {
    CharacterWalk walk(text_);
    if (walk.length() == 0 || walk.nextBoundary(0) != walk.length()) {
        stop("A Character must hold exactly one user-perceived character");
    }
}

// A CR LF pair, or a character outside the Basic Multilingual Plane, gives 2.
std::int64_t Character::utf16Length() const { return utf16(text_).length(); }

bool Character::isWordCharacter() const {
    UChar32 c = firstCodePoint(text_);
    return isLetter(c) || isNumber(c) || text_ == "_";
}

bool Character::isPunctuationOtherThanUnderscore() const {
    return isPunctuation(firstCodePoint(text_)) && text_ != "_";
}

bool Character::isWhitespaceOtherThanLineBreak() const {
    UChar32 c = firstCodePoint(text_);
    return isWhitespace(c) && !isLineBreak(c);
}

// Whitespace and control characters are blank; letters, numbers, punctuation and symbols are not.
bool Character::isNonBlank() const {
    UChar32 c = firstCodePoint(text_);
    return isLetter(c) || isNumber(c) || isPunctuation(c) || isSymbol(c);
}

bool operator==(const Character& a, const Character& b) { return canonicallyEquivalent(a.text_, b.text_); }

bool operator==(const SearchCommand& a, const SearchCommand& b) {
    return a.motion == b.motion && canonicallyEquivalent(a.searchString, b.searchString);
}

// Absent text leaves the pasteboard untouched. Otherwise the contents are cleared before the
// string is written, as AppKit requires before a write.
void copyToGeneralPasteboard(const std::optional<std::string>& text) {
    if (!text) return;
    platform::Pasteboard& pasteboard = platform::Pasteboard::generalPasteboard();
    pasteboard.clearContents();
    pasteboard.setString(*text, platform::NSPasteboardTypeString);
}

bool isNotEmpty(const std::string& text) { return !text.empty(); }

// Take a, e, U+0301, which has length 3. Offset 1 yields the two-unit é; offset 2 is mid-character
// and offset 3 is the end, so both give absent.
std::optional<Character> characterAtUTF16Offset(const std::string& text, std::int64_t atUTF16Offset) {
    if (atUTF16Offset < 0) return std::nullopt;
    CharacterWalk walk(text);
    if (atUTF16Offset >= walk.length() || !walk.isBoundary(atUTF16Offset)) return std::nullopt;
    return Character(walk.text(atUTF16Offset, walk.nextBoundary(atUTF16Offset)));
}

std::optional<Character> characterAfterUTF16Offset(const std::string& text, std::int64_t afterUTF16Offset) {
    if (afterUTF16Offset < 0) return std::nullopt;
    // Inside a character the length is 0 and the second lookup fails too.
    return characterAtUTF16Offset(text, afterUTF16Offset + characterLengthAtUTF16Offset(text, afterUTF16Offset));
}

// The end offset, equal to the length, is accepted because it is a boundary, and yields the last
// character.
std::optional<Character> characterBeforeUTF16Offset(const std::string& text, std::int64_t beforeUTF16Offset) {
    if (beforeUTF16Offset <= 0) return std::nullopt;
    CharacterWalk walk(text);
    if (!walk.isBoundary(beforeUTF16Offset)) return std::nullopt;
    return Character(walk.text(walk.previousBoundary(beforeUTF16Offset), beforeUTF16Offset));
}

std::int64_t characterLengthAtUTF16Offset(const std::string& text, std::int64_t atUTF16Offset) {
    return characterLength(text, atUTF16Offset, characterAtUTF16Offset);
}

std::int64_t characterLengthAfterUTF16Offset(const std::string& text, std::int64_t afterUTF16Offset) {
    return characterLength(text, afterUTF16Offset, characterAfterUTF16Offset);
}

std::int64_t characterLengthBeforeUTF16Offset(const std::string& text, std::int64_t beforeUTF16Offset) {
    return characterLength(text, beforeUTF16Offset, characterBeforeUTF16Offset);
}

// Equal offsets give an empty string rather than absent. For "ab" with offsets 0 and 3, the end
// lies out of range and the answer is absent.
std::optional<std::string> substring(const std::string& text, std::int64_t fromUTF16Offset,
                                     std::int64_t toUTF16Offset) {
    // Offsets arrive from key handling and can be anything; answer absent
    // like every other lookup rather than stop the program.
    if (fromUTF16Offset < 0 || toUTF16Offset < fromUTF16Offset) return std::nullopt;
    CharacterWalk walk(text);
    if (!walk.isBoundary(fromUTF16Offset) || !walk.isBoundary(toUTF16Offset)) return std::nullopt;
    return walk.text(fromUTF16Offset, toUTF16Offset);
}

// "a\r\n" and "a\n" both become "a"; a lone trailing CR is kept.
void removeTrailingNewline(std::string& text) {
    if (!endsWithLineFeed(text)) return;
    // The last character is either a lone LF or a CR LF pair.
    const bool pair = text.size() >= 2 && text[text.size() - 2] == '\r';
    text.resize(text.size() - (pair ? 2 : 1));
}

void ensureLeadingNewline(std::string& text) {
    if (text.empty() || text.front() != '\n') text.insert(text.begin(), '\n');
}

void ensureTrailingNewline(std::string& text) {
    if (!endsWithLineFeed(text)) text.push_back('\n');
}
