// The editing vocabulary: values and their equality, the pasteboard copy,
// the character classes, and the text operations by UTF-16 offset.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/common.h"
#include "catalogue/printers.h"
#include "platform/appkit/pasteboard.h"

namespace {

using Opt = std::optional<std::string>;

// Largest 64-bit offset, far past the end of every text here; the lookups and substring must
// answer it as absent, like any other out-of-range offset.
constexpr std::int64_t kHuge = std::numeric_limits<std::int64_t>::max();

// UTF-16 code units in a UTF-8 text: one per code point, two for the
// four-byte ones outside the Basic Multilingual Plane.
std::int64_t utf16Units(const std::string& text) {
    std::int64_t units = 0;
    for (unsigned char byte : text) {
        // Bytes of the form 10xxxxxx continue a code point and every other byte starts one, so
        // each code point counts once.
        if ((byte & 0xC0) != 0x80) units += 1;
        // A lead byte of 0xF0 or above opens a four-byte sequence, which UTF-16 stores as a
        // surrogate pair. So kGrin counts 1 + 1 = 2, and kAcuteE (one byte for e, two for the
        // mark) counts 2.
        if (byte >= 0xF0) units += 1;
    }
    return units;
}

// Reduces a found character to its text so EXPECT_EQ can compare it with a case's expected Opt and
// print both on failure.
Opt textOf(const std::optional<Character>& character) {
    return character ? Opt(character->text()) : std::nullopt;
}

const std::string kGrin = "\U0001F600";                                          // two UTF-16 units
const std::string kFlag = "\U0001F1EB\U0001F1F7";                                // two regional indicators, four units
const std::string kFamily = "\U0001F468\u200D\U0001F469\u200D\U0001F467";      // ZWJ sequence, eight units
const std::string kAcuteE = "e\u0301";                                           // e + combining acute, two units

}  // namespace

// One offset into one text, with the expected texts of three characters: the one starting there,
// the one following it, and the one ending there. Each is nullopt wherever no whole character
// lies, including every offset that falls inside a character.
struct OffsetCase {
    std::string text;
    std::int64_t offset;
    Opt at;
    Opt after;
    Opt before;
};

TEST(TextOffsets, LookupsAndLengthsFollowWholeCharacters) {
    const std::vector<OffsetCase> cases{
        // Two plain letters.
        {"ab", 0, "a", "b", std::nullopt},
        {"ab", 1, "b", std::nullopt, "a"},
        {"ab", 2, std::nullopt, std::nullopt, "b"},
        {"ab", 3, std::nullopt, std::nullopt, std::nullopt},
        {"ab", -1, std::nullopt, std::nullopt, std::nullopt},
        {"ab", kHuge, std::nullopt, std::nullopt, std::nullopt},
        // Outside the Basic Multilingual Plane; offset 1 is between the
        // halves of the surrogate pair.
        {kGrin + "a", 0, kGrin, "a", std::nullopt},
        {kGrin + "a", 1, std::nullopt, std::nullopt, std::nullopt},
        {kGrin + "a", 2, "a", std::nullopt, kGrin},
        {kGrin + "a", 3, std::nullopt, std::nullopt, "a"},
        {"a" + kGrin, 1, kGrin, std::nullopt, "a"},
        {"a" + kGrin, 3, std::nullopt, std::nullopt, kGrin},
        // Several code points in one character; offsets between them are
        // inside the character.
        {kAcuteE + "x", 0, kAcuteE, "x", std::nullopt},
        {kAcuteE + "x", 1, std::nullopt, std::nullopt, std::nullopt},
        {kAcuteE + "x", 2, "x", std::nullopt, kAcuteE},
        {kFlag + "!", 0, kFlag, "!", std::nullopt},
        {kFlag + "!", 2, std::nullopt, std::nullopt, std::nullopt},
        {kFlag + "!", 4, "!", std::nullopt, kFlag},
        {"<" + kFamily + ">", 1, kFamily, ">", "<"},
        {"<" + kFamily + ">", 5, std::nullopt, std::nullopt, std::nullopt},
        {"<" + kFamily + ">", 9, ">", std::nullopt, kFamily},
        // CR LF is one character.
        {"a\r\nb", 1, "\r\n", "b", "a"},
        {"a\r\nb", 2, std::nullopt, std::nullopt, std::nullopt},
        {"a\r\nb", 3, "b", std::nullopt, "\r\n"},
        // The empty text has nothing anywhere.
        {"", 0, std::nullopt, std::nullopt, std::nullopt},
        {"", 1, std::nullopt, std::nullopt, std::nullopt},
        {"", -1, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const OffsetCase& c : cases) {
        // All cases share one test, so the trace names the text and offset of the case that
        // failed.
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" at " << c.offset);
        EXPECT_EQ(textOf(characterAtUTF16Offset(c.text, c.offset)), c.at);
        EXPECT_EQ(textOf(characterAfterUTF16Offset(c.text, c.offset)), c.after);
        EXPECT_EQ(textOf(characterBeforeUTF16Offset(c.text, c.offset)), c.before);
        // Each length is the UTF-16 size of the expected character, or 0 when there is none. At
        // offset 1 of "<" + kFamily + ">" the character at is the family, so the length is 8; at
        // offset 5, inside it, all three lengths are 0.
        EXPECT_EQ(characterLengthAtUTF16Offset(c.text, c.offset), c.at ? utf16Units(*c.at) : 0);
        EXPECT_EQ(characterLengthAfterUTF16Offset(c.text, c.offset), c.after ? utf16Units(*c.after) : 0);
        EXPECT_EQ(characterLengthBeforeUTF16Offset(c.text, c.offset), c.before ? utf16Units(*c.before) : 0);
    }
}

// Comparison is by canonical equivalence: the decomposed e plus acute found in the text equals the
// precomposed U+00E9, yet a bare e differs from it.
TEST(TextOffsets, FoundCharactersCompareUpToCanonicalEquivalence) {
    std::optional<Character> found = characterAtUTF16Offset(kAcuteE + "x", 0);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, Character("\u00e9"));
    EXPECT_NE(*found, Character("e"));
}

// A half-open range [from, to) in UTF-16 units and the expected text. The text is nullopt when
// either end is out of range, negative or inside a character, or when to precedes from.
struct SubstringCase {
    std::string text;
    std::int64_t from;
    std::int64_t to;
    Opt expected;
};

TEST(TextOffsets, SubstringTakesWholeCharactersAndAnswersAbsentForEveryBadOffset) {
    const std::vector<SubstringCase> cases{
        {"ab", 0, 2, "ab"},
        {"ab", 1, 2, "b"},
        {"ab", 0, 0, ""},
        {"ab", 2, 2, ""},
        {"ab", 0, 3, std::nullopt},
        {"ab", 3, 3, std::nullopt},
        {"ab", 0, kHuge, std::nullopt},
        {"", 0, 0, ""},
        {"", 0, 1, std::nullopt},
        // Negative offsets and an end before the start used to stop the
        // program; they are answered like every other bad offset now.
        {"ab", -1, 1, std::nullopt},
        {"ab", 0, -1, std::nullopt},
        {"ab", -2, -1, std::nullopt},
        {"ab", 2, 1, std::nullopt},
        {"ab", std::numeric_limits<std::int64_t>::min(), 0, std::nullopt},
        {kGrin + "a", 0, 2, kGrin},
        {kGrin + "a", 2, 3, "a"},
        {kGrin + "a", 0, 1, std::nullopt},
        {kGrin + "a", 1, 3, std::nullopt},
        {kAcuteE + "x", 0, 2, kAcuteE},
        {kAcuteE + "x", 0, 1, std::nullopt},
        {kAcuteE + "x", 1, 3, std::nullopt},
        {"<" + kFamily + ">", 1, 9, kFamily},
        {"<" + kFamily + ">", 1, 3, std::nullopt},
    };
    for (const SubstringCase& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" from " << c.from << " to " << c.to);
        // An empty range at a valid boundary gives the empty string, not nullopt, as {"ab", 2, 2}
        // and {"", 0, 0} show; ending one past the text, as {"ab", 0, 3} does, gives nullopt.
        EXPECT_EQ(substring(c.text, c.from, c.to), c.expected);
    }
}

TEST(TextLineFeeds, EndsAreManagedOneLineFeedAtATime) {
    // Expected results of removeTrailingNewline, ensureLeadingNewline and ensureTrailingNewline,
    // each applied below to its own copy of text because they change the string in place.
    struct Case {
        std::string text;
        std::string removedTrailing;
        std::string ensuredLeading;
        std::string ensuredTrailing;
    };
    // At most one line feed is removed or added: "a\n\n" loses one and keeps one, "\n" needs
    // nothing from either ensure, and the empty text gains a single "\n".
    const std::vector<Case> cases{
        {"", "", "\n", "\n"},
        {"\n", "", "\n", "\n"},
        {"a", "a", "\na", "a\n"},
        {"a\n", "a", "\na\n", "a\n"},
        {"a\n\n", "a\n", "\na\n\n", "a\n\n"},
        {"\na", "\na", "\na", "\na\n"},
        // A closing CR LF is one character: it counts as a trailing line
        // feed and goes as a whole. A lone CR is not a line feed.
        {"a\r\n", "a", "\na\r\n", "a\r\n"},
        {"a\r", "a\r", "\na\r", "a\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
        std::string removed = c.text;
        removeTrailingNewline(removed);
        EXPECT_EQ(removed, c.removedTrailing);
        std::string leading = c.text;
        ensureLeadingNewline(leading);
        EXPECT_EQ(leading, c.ensuredLeading);
        std::string trailing = c.text;
        ensureTrailingNewline(trailing);
        EXPECT_EQ(trailing, c.ensuredTrailing);
    }
    // A lone line feed already makes a text count as not empty.
    EXPECT_FALSE(isNotEmpty(""));
    EXPECT_TRUE(isNotEmpty("\n"));
    EXPECT_TRUE(isNotEmpty(kGrin));
}

// Expected answers of the four class predicates for a text holding one character.
struct ClassCase {
    std::string character;
    bool word;
    bool punctuation;
    bool whitespace;
    bool nonBlank;
};

TEST(CharacterClasses, DecideByTheFirstCodePoint) {
    // The first code point decides: kAcuteE is a word character through its e, "\r\n" classes like
    // CR, and a lone combining mark is in no class. Line breaks (LF, CR, VT, FF, NEL, U+2028,
    // U+2029) are neither whitespace nor non-blank, and no-break and ideographic spaces are
    // whitespace. Symbols such as + and $, and kGrin, are non-blank only.
    const std::vector<ClassCase> cases{
        {"a", true, false, false, true},
        {"\u00e9", true, false, false, true},
        {kAcuteE, true, false, false, true},
        {"\u6f22", true, false, false, true},  // a CJK ideograph is alphabetic
        {"7", true, false, false, true},
        {"\u00bd", true, false, false, true},  // a vulgar fraction has a numeric type
        {"_", true, false, false, true},
        {"-", false, true, false, true},
        {".", false, true, false, true},
        {"\u00bf", false, true, false, true},
        {"+", false, false, false, true},
        {"$", false, false, false, true},
        {kGrin, false, false, false, true},
        {" ", false, false, true, false},
        {"\t", false, false, true, false},
        {"\u00a0", false, false, true, false},
        {"\u3000", false, false, true, false},
        {"\n", false, false, false, false},
        {"\r", false, false, false, false},
        {"\r\n", false, false, false, false},
        {"\u000b", false, false, false, false},
        {"\u000c", false, false, false, false},
        {"\u0085", false, false, false, false},
        {"\u2028", false, false, false, false},
        {"\u2029", false, false, false, false},
        {"\u0301", false, false, false, false},  // a lone combining mark is none of them
    };
    for (const ClassCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<int>(static_cast<unsigned char>(c.character[0]))
                                        << " \"" << c.character << '"');
        const Character character(c.character);
        EXPECT_EQ(character.isWordCharacter(), c.word);
        EXPECT_EQ(character.isPunctuationOtherThanUnderscore(), c.punctuation);
        EXPECT_EQ(character.isWhitespaceOtherThanLineBreak(), c.whitespace);
        EXPECT_EQ(character.isNonBlank(), c.nonBlank);
    }
}

// EXPECT_DEATH runs each construction in a child process and expects it to end with this message:
// for two characters, for none, and for two emoji even though each alone is one character.
TEST(CharacterDeathTest, HoldsExactlyOneCharacter) {
    EXPECT_DEATH(Character("ab"), "exactly one user-perceived character");
    EXPECT_DEATH(Character(""), "exactly one user-perceived character");
    EXPECT_DEATH(Character(kGrin + kGrin), "exactly one user-perceived character");
}

TEST(EditingValues, CompareByCaseAndCanonicalText) {
    using Motion = LeftRightSearch::LeftRightSearchMotion;
    // Equality takes the motion and the character, the character up to canonical equivalence. So
    // precomposed and decomposed e-acute match, while f against F, or x against y, differ.
    EXPECT_EQ((LeftRightSearch{Motion::f, Character("\u00e9")}), (LeftRightSearch{Motion::f, Character(kAcuteE)}));
    EXPECT_NE((LeftRightSearch{Motion::f, Character("x")}), (LeftRightSearch{Motion::F, Character("x")}));
    EXPECT_NE((LeftRightSearch{Motion::t, Character("x")}), (LeftRightSearch{Motion::t, Character("y")}));

    using Direction = SearchCommand::SearchCommandMotion;
    // Search text also compares up to canonical equivalence but keeps case, so "x" and "X" are
    // different searches.
    EXPECT_EQ((SearchCommand{Direction::slash, "caf\u00e9"}), (SearchCommand{Direction::slash, "cafe\u0301"}));
    EXPECT_NE((SearchCommand{Direction::slash, "x"}), (SearchCommand{Direction::interrogationMark, "x"}));
    EXPECT_NE((SearchCommand{Direction::slash, "x"}), (SearchCommand{Direction::slash, "X"}));

    // The arguments go, in order, to lastMoveBipped, appFamily, lastYankStyle and visualStyle, as
    // the checks below confirm.
    const VimEngineState state(true, AppFamily::hybrid, VimEngineMoveStyle::linewise, VimEngineMoveStyle::characterwise);
    EXPECT_TRUE(state.lastMoveBipped);
    EXPECT_EQ(state.appFamily, AppFamily::hybrid);
    EXPECT_EQ(state.lastYankStyle, VimEngineMoveStyle::linewise);
    EXPECT_EQ(state.visualStyle, VimEngineMoveStyle::characterwise);
}

TEST(EditingValues, ModuleIntegersStartAtOneAndAreFreeToWrite) {
    EXPECT_EQ(moduleInteger1, 1);
    EXPECT_EQ(moduleInteger2, 1);
    EXPECT_EQ(moduleInteger3, 1);
    EXPECT_EQ(moduleInteger4, 1);
    // Writing one of them leaves the others as they were.
    moduleInteger3 = -7;
    EXPECT_EQ(moduleInteger3, -7);
    EXPECT_EQ(moduleInteger4, 1);
    // Restored so the variable is back to 1 for later tests and for a repeated run, whose first
    // checks expect 1.
    moduleInteger3 = 1;
}

TEST(GeneralPasteboardCopy, ReplacesTheContentsWithPlainTextUnlessAbsent) {
    // The general pasteboard is shared, so the test clears it and seeds it with HTML and plain
    // text before measuring.
    platform::Pasteboard& pasteboard = platform::Pasteboard::generalPasteboard();
    pasteboard.clearContents();
    pasteboard.setString("<b>old</b>", "public.html");
    pasteboard.setString("old", platform::NSPasteboardTypeString);
    // Baseline for the change count; each copy that writes is expected to raise it by exactly one.
    const std::int64_t before = pasteboard.changeCount();

    // An absent text writes nothing: the change count and both old types are untouched.
    copyToGeneralPasteboard(std::nullopt);
    EXPECT_EQ(pasteboard.changeCount(), before);
    EXPECT_EQ(pasteboard.stringForType(platform::NSPasteboardTypeString), "old");
    EXPECT_EQ(pasteboard.stringForType("public.html"), "<b>old</b>");

    // The empty text still clears first, so nothing of the old item is left.
    copyToGeneralPasteboard("");
    EXPECT_EQ(pasteboard.changeCount(), before + 1);
    // Only the plain-text type is left; the HTML seeded above is gone.
    EXPECT_EQ(pasteboard.types(), std::vector<platform::PasteboardType>{platform::NSPasteboardTypeString});
    EXPECT_EQ(pasteboard.stringForType(platform::NSPasteboardTypeString), "");

    // Non-ASCII text, including a character outside the Basic Multilingual Plane, comes back byte
    // for byte.
    copyToGeneralPasteboard("caf\u00e9 " + kGrin);
    EXPECT_EQ(pasteboard.changeCount(), before + 2);
    EXPECT_EQ(pasteboard.stringForType(platform::NSPasteboardTypeString), "caf\u00e9 " + kGrin);
}
