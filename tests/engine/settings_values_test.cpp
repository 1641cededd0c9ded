/*
 * Checks the two stored-setting enums, ScrollingSpeed and AreasColor. Each case's raw text must
 * map back to the same case, and JSON must write each case as that text and read back only exact
 * case names. An EnumSetting holding unknown text must read as its default while leaving the
 * stored text alone. Decoding failures are matched by a substring of the thrown json exception's
 * message, so the wording of those messages is part of what is tested.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/settings_values.h"
#include "support/desktop_fixture.h"

TEST(SettingsValues, RawValuesAndAllCases) {
    // The counts and first cases pin the declared order: five speeds starting at slowest, and
    // eight colours starting at findHighlight.
    EXPECT_EQ(allScrollingSpeeds().size(), 5u);
    EXPECT_EQ(allScrollingSpeeds().front(), ScrollingSpeed::slowest);
    EXPECT_EQ(allAreasColors().size(), 8u);
    EXPECT_EQ(allAreasColors().front(), AreasColor::findHighlight);
    // Each case must come back unchanged after rawValue and then the matching FromRawValue call.
    for (auto s : allScrollingSpeeds()) EXPECT_EQ(scrollingSpeedFromRawValue(rawValue(s)), s);
    for (auto c : allAreasColors()) EXPECT_EQ(areasColorFromRawValue(rawValue(c)), c);
    EXPECT_EQ(rawValue(ScrollingSpeed::default_), "default");
    EXPECT_EQ(areasColorFromRawValue("voiceOver"), AreasColor::voiceOver);
    // Matching is case-sensitive: "VoiceOver" differs from the real raw text only in its first
    // letter and still yields an empty result.
    EXPECT_FALSE(areasColorFromRawValue("VoiceOver"));
    EXPECT_FALSE(scrollingSpeedFromRawValue("Faster"));
}

TEST(SettingsValues, EachCaseIsEncodedAsItsRawValueText) {
    using nlohmann::json;
    for (auto s : allScrollingSpeeds()) {
        // Comparing against a JSON string, not a number, shows that the case is encoded by its
        // text.
        EXPECT_EQ(json(s), json(std::string(rawValue(s))));
        EXPECT_EQ(json(s).get<ScrollingSpeed>(), s);
    }
    for (auto c : allAreasColors()) {
        EXPECT_EQ(json(c), json(std::string(rawValue(c))));
        EXPECT_EQ(json(c).get<AreasColor>(), c);
    }
    // A single text wherever it stands, not a number or an object.
    EXPECT_EQ(json({{"speed", ScrollingSpeed::faster}, {"colour", AreasColor::voiceOver}}).dump(),
              R"({"colour":"voiceOver","speed":"faster"})");
    EXPECT_EQ(json::parse(R"(["slowest", "fastest"])").get<std::vector<ScrollingSpeed>>(),
              (std::vector<ScrollingSpeed>{ScrollingSpeed::slowest, ScrollingSpeed::fastest}));
}

TEST(SettingsValues, DecodingRefusesWhatNamesNoCase) {
    using nlohmann::json;
    struct Case {
        json value;
        const char* says;
    } cases[] = {
        {"Faster", "ScrollingSpeed has no case named \"Faster\""},
        {"", "ScrollingSpeed has no case named \"\""},
        {std::string("fast\0est", 8), "ScrollingSpeed has no case named \"fast\\u0000est\""},
        {std::string("\xff"), "ScrollingSpeed has no case named \"\xef\xbf\xbd\""},
        {2, "ScrollingSpeed must be a text, but is number"},
        {nullptr, "ScrollingSpeed must be a text, but is null"},
        {json::array({"faster"}), "ScrollingSpeed must be a text, but is array"},
    };
    for (const auto& c : cases) {
        // dump would throw on the case holding an invalid UTF-8 byte, so the replace handler keeps
        // the trace itself from failing.
        SCOPED_TRACE(c.value.dump(-1, ' ', false, json::error_handler_t::replace));
        try {
            (void)c.value.get<ScrollingSpeed>();
            ADD_FAILURE() << "decoded";
        } catch (const json::exception& e) {
            // Only a substring is required, since what() may carry text around the message.
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    try {
        (void)json("VoiceOver").get<AreasColor>();
        ADD_FAILURE() << "decoded";
    } catch (const json::exception& e) {
        EXPECT_NE(std::string(e.what()).find("AreasColor has no case named \"VoiceOver\""), std::string::npos);
    }
}

class StoredChoices : public testing_support::DesktopTest {};

TEST_F(StoredChoices, UnknownTextsReadAsTheDefaultAndStayStored) {
    platform::EnumSetting<ScrollingSpeed> speed("scrollingSpeed", ScrollingSpeed::default_);
    auto& defaults = platform::UserDefaults::standard();
    defaults.set("scrollingSpeed", "faster");
    EXPECT_EQ(speed.get(), ScrollingSpeed::faster);
    defaults.set("scrollingSpeed", "Faster");
    // "Faster" names no case, so get falls back to the default given at construction, yet the
    // stored text is still read back unchanged.
    EXPECT_EQ(speed.get(), ScrollingSpeed::default_);
    EXPECT_EQ(defaults.stringValue("scrollingSpeed"), "Faster");
    // Writing through the setting stores the raw text and replaces the unknown one.
    speed.set(ScrollingSpeed::slowest);
    EXPECT_EQ(defaults.stringValue("scrollingSpeed"), "slowest");
}
