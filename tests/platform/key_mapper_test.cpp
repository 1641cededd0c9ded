/*
 * Tests KeyMapper, the shared mapping between key codes, named layout keys and the characters a
 * key types under layouts including us, de and jis. KeyMapper::shared() keeps its current layout
 * across tests, so the fixture sets us before and after each one. The tests check name round
 * trips, that only listed layouts can be chosen, lookups by code and by key with their fallbacks,
 * and the characters a key gives with and without Shift.
 */
#include "platform/services/key_mapper.h"

#include <gtest/gtest.h>

namespace {

using platform::KeyMapper;
using platform::LayoutKey;

class KeyMapperTest : public ::testing::Test {
protected:
    KeyMapper& mapper = KeyMapper::shared();
    void SetUp() override { mapper.setCurrentLayout("us"); }
    void TearDown() override { mapper.setCurrentLayout("us"); }
};

TEST_F(KeyMapperTest, NamesRoundTrip) {
    // Every index below kLayoutKeyCount is a LayoutKey, and its name must lead back to it. Lookup
    // by name is case-sensitive, as Delete shows.
    for (std::size_t i = 0; i < platform::kLayoutKeyCount; ++i) {
        const auto key = static_cast<LayoutKey>(i);
        EXPECT_EQ(platform::layoutKeyNamed(platform::layoutKeyName(key)), key) << i;
    }
    // The names drop the trailing underscore the enumerators carry where the word is a C++
    // keyword.
    EXPECT_EQ(platform::layoutKeyName(LayoutKey::return_), "return");
    EXPECT_EQ(platform::layoutKeyNamed("delete"), LayoutKey::delete_);
    EXPECT_EQ(platform::layoutKeyNamed("Delete"), std::nullopt);
}

TEST_F(KeyMapperTest, SwitchesOnlyToAKnownLayout) {
    for (std::string_view layout : KeyMapper::availableLayouts()) {
        EXPECT_TRUE(mapper.setCurrentLayout(layout));
        EXPECT_EQ(mapper.currentLayout(), layout);
    }
    // An unknown layout is refused and leaves the current one in place, which is jis, the last
    // listed layout.
    EXPECT_FALSE(mapper.setCurrentLayout("dvorak"));
    EXPECT_EQ(mapper.currentLayout(), "jis");
}

TEST_F(KeyMapperTest, KeyForCodeFallsBackToThePublishedKey) {
    struct Case {
        const char* layout;
        std::uint16_t code;
        std::optional<LayoutKey> expected;
    };
    const Case cases[] = {
        // The shared codes name the US keys wherever the layout names nothing.
        {"us", 33, LayoutKey::leftBracket}, {"us", 24, LayoutKey::equal}, {"us", 39, LayoutKey::quote},
        {"de", 33, LayoutKey::leftBracket}, {"de", 24, LayoutKey::equal}, {"de", 39, LayoutKey::quote},
        {"jis", 33, LayoutKey::atSign},     {"jis", 24, LayoutKey::caret}, {"jis", 39, LayoutKey::colon},
        // Keys that only the Japanese keyboard has are still named elsewhere.
        {"us", 93, LayoutKey::yen},         {"de", 102, LayoutKey::eisu},
        {"de", 6, LayoutKey::y},            {"de", 16, LayoutKey::z},
        {"us", 55, std::nullopt},           {"jis", 127, std::nullopt},
        {"us", 4000, std::nullopt},
    };
    // ASSERT on the switch, so a refused layout stops the test instead of checking codes under the
    // wrong layout.
    for (const Case& c : cases) {
        ASSERT_TRUE(mapper.setCurrentLayout(c.layout));
        EXPECT_EQ(mapper.keyForCode(c.code), c.expected) << c.layout << " " << c.code;
    }
}

TEST_F(KeyMapperTest, CodeForKeyIsNoneWhereTheLayoutLacksTheKey) {
    // Under us, neither the at-sign key nor yen has a code. Under jis, at-sign is code 33, the
    // code that us and de give the left bracket.
    EXPECT_EQ(mapper.codeForKey(LayoutKey::atSign), std::nullopt);
    EXPECT_EQ(mapper.codeForKey(LayoutKey::yen), std::nullopt);
    EXPECT_EQ(mapper.codeForKey(LayoutKey::j), 38);
    mapper.setCurrentLayout("de");
    EXPECT_EQ(mapper.codeForKey(LayoutKey::atSign), std::nullopt);
    EXPECT_EQ(mapper.codeForKey(LayoutKey::leftBracket), std::nullopt);
    EXPECT_EQ(mapper.codeForKey(LayoutKey::minus), 44);
    mapper.setCurrentLayout("jis");
    EXPECT_EQ(mapper.codeForKey(LayoutKey::atSign), 33);
    EXPECT_EQ(mapper.codeForKey(LayoutKey::quote), std::nullopt);
    EXPECT_EQ(mapper.codeForKey(LayoutKey::kana), 104);
}

// Any key a layout gives a code must come back from that code as the same key, so keyForCode's
// fallbacks never override a layout's own keys.
TEST_F(KeyMapperTest, EveryLayoutNamesEachOfItsKeysBackToItsCode) {
    for (std::string_view layout : KeyMapper::availableLayouts()) {
        mapper.setCurrentLayout(layout);
        for (std::size_t i = 0; i < platform::kLayoutKeyCount; ++i) {
            const auto key = static_cast<LayoutKey>(i);
            if (const auto code = mapper.codeForKey(key)) {
                EXPECT_EQ(mapper.keyForCode(*code), key) << layout << " " << platform::layoutKeyName(key);
            }
        }
    }
}

TEST_F(KeyMapperTest, CharactersWithAndWithoutShift) {
    // Under us, code 21 types 4, or $ with Shift. Codes that type nothing, or that lie out of
    // range, give an empty string.
    EXPECT_EQ(mapper.characters(21, false), "4");
    EXPECT_EQ(mapper.characters(21, true), "$");
    EXPECT_EQ(mapper.characters(39, true), "\"");
    EXPECT_EQ(mapper.characters(123, false), "\xEF\x9C\x82");  // the left-arrow function character
    EXPECT_EQ(mapper.characters(55, false), "");
    EXPECT_EQ(mapper.characters(900, false), "");
    mapper.setCurrentLayout("de");
    EXPECT_EQ(mapper.characters(33, false), "ü");
    EXPECT_EQ(mapper.characters(20, true), "§");
    mapper.setCurrentLayout("jis");
    EXPECT_EQ(mapper.characters(93, false), "¥");
    EXPECT_EQ(mapper.characters(102, false), "");
}

}  // namespace
