// The Scrolling pane's logic: the slider mapping in both directions, and the
// sample text's shape.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/user_defaults.h"
#include "platform/program_state.h"
#include "settings/scrolling_pane.h"

namespace {

using platform::UserDefaults;

class ScrollingPaneTest : public ::testing::Test {
protected:
    // Resetting the program state and switching to volatile defaults before each test means no
    // speed stored by an earlier test is read here.
    void SetUp() override {
        platform::resetProgramState();
        UserDefaults::useVolatileStorage();
    }
    ScrollingPane pane{platform::EnumSetting<ScrollingSpeed>("scrollingSpeed", ScrollingSpeed::default_)};
    // Reads the raw text under the key, so the tests check the stored name itself rather than the
    // pane's reading of it.
    std::optional<std::string> stored() { return UserDefaults::standard().stringValue("scrollingSpeed"); }
};

TEST_F(ScrollingPaneTest, StoredSpeedReadsAsSliderValue) {
    // Names map to 1 to 5 from slowest to fastest. Matching is case-sensitive, so "Fastest" falls
    // back to the default of 3.
    EXPECT_EQ(pane.speedAsDouble(), 3.0);  // nothing stored
    const std::vector<std::pair<std::string, double>> cases{
        {"slowest", 1}, {"slower", 2}, {"default", 3}, {"faster", 4}, {"fastest", 5},
        // Names no case: the default.
        {"Fastest", 3}, {"warp", 3}, {"", 3},
    };
    for (const auto& [text, value] : cases) {
        UserDefaults::standard().set("scrollingSpeed", text.c_str());
        EXPECT_EQ(pane.speedAsDouble(), value) << text;
    }
    // A number stored under the key also reads as the default, so only a stored name selects a
    // speed.
    UserDefaults::standard().set("scrollingSpeed", 5.0);  // not a text
    EXPECT_EQ(pane.speedAsDouble(), 3.0);
}

TEST_F(ScrollingPaneTest, SliderValueStoresOnlyExactStepsElseDefault) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Only exactly 1, 2, 4 and 5 map to their own names. Anything a hair off, such as 1.9999999 or
    // the next double above 4, is stored as "default", as are values out of range, NaN, infinity
    // and -0.0.
    const std::vector<std::pair<double, std::string>> cases{
        {1, "slowest"}, {2, "slower"}, {4, "faster"}, {5, "fastest"}, {3, "default"},
        {2.5, "default"}, {0, "default"}, {6, "default"}, {1.9999999, "default"}, {std::nextafter(4.0, 5.0), "default"},
        {-1, "default"}, {nan, "default"}, {inf, "default"}, {-0.0, "default"},
    };
    for (const auto& [value, name] : cases) {
        // Start from a speed that differs from the expected one, so the write shows.
        UserDefaults::standard().set("scrollingSpeed", name == "fastest" ? "slowest" : "fastest");
        pane.setSpeedFromSliderValue(value);
        EXPECT_EQ(stored(), name) << value;
    }
    // Writing the default writes its name: the key does not go.
    pane.setSpeedFromSliderValue(3);
    EXPECT_TRUE(UserDefaults::standard().hasValue("scrollingSpeed"));
}

// --- the sample text ----------------------------------------------------------------

std::size_t codePoints(std::string_view text) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a three-byte mark such
    // as the em dash counts once.
    std::size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    // Empty parts are kept, so split("a\n\nb", "\n") gives "a", "", "b", and text ending in the
    // separator gives a trailing empty part.
    for (std::size_t at = 0;;) {
        const std::size_t next = text.find(separator, at);
        parts.push_back(text.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
        if (next == std::string_view::npos) return parts;
        at = next + separator.size();
    }
}

TEST(SampleText, HasItsExactShape) {
    const std::string_view text = kScrollingSampleText;
    EXPECT_EQ(text.size(), 14074u);
    // 14074 bytes against 13804 code points leaves 270 continuation bytes from the typographic
    // marks.
    EXPECT_EQ(codePoints(text), 13804u);
    EXPECT_NE(text.back(), '\n');

    const auto lines = split(text, "\n");
    // Nine blocks of three paragraphs make 27 lines, and the eight separators between blocks add 8
    // empty lines, for 35.
    EXPECT_EQ(lines.size(), 35u);
    std::size_t empty = 0;
    for (auto line : lines) empty += line.empty();
    EXPECT_EQ(empty, 8u);

    // Nine copies of one block of three paragraphs, one empty line between.
    const auto blocks = split(text, "\n\n");
    ASSERT_EQ(blocks.size(), 9u);
    for (auto block : blocks) EXPECT_EQ(block, blocks.front());
    const auto paragraphs = split(blocks.front(), "\n");
    ASSERT_EQ(paragraphs.size(), 3u);
    // Each block has 656 + 364 + 510 = 1530 code points. Nine blocks give 13770, plus 18 newlines
    // within blocks and 16 in separators, which makes 13804.
    EXPECT_EQ(codePoints(paragraphs[0]), 656u);
    EXPECT_EQ(codePoints(paragraphs[1]), 364u);
    EXPECT_EQ(codePoints(paragraphs[2]), 510u);

    // Typographic marks, and nothing inline markdown would read.
    for (std::string_view mark : {"\u201C", "\u201D", "\u2019", "\u2014"})
        EXPECT_NE(text.find(mark), std::string_view::npos) << mark;
    // The straight quotes, backslash and markdown characters must appear nowhere in the text.
    EXPECT_EQ(text.find_first_of("*_`\\\"'#[<"), std::string_view::npos);
}

}  // namespace
