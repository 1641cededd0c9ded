#include <gtest/gtest.h>

#include "engine/settings_values.h"
#include "support/desktop_fixture.h"

TEST(SettingsValues, RawValuesAndAllCases) {
    EXPECT_EQ(allScrollingSpeeds().size(), 5u);
    EXPECT_EQ(allScrollingSpeeds().front(), ScrollingSpeed::slowest);
    EXPECT_EQ(allAreasColors().size(), 8u);
    EXPECT_EQ(allAreasColors().front(), AreasColor::findHighlight);
    for (auto s : allScrollingSpeeds()) EXPECT_EQ(scrollingSpeedFromRawValue(rawValue(s)), s);
    for (auto c : allAreasColors()) EXPECT_EQ(areasColorFromRawValue(rawValue(c)), c);
    EXPECT_EQ(rawValue(ScrollingSpeed::default_), "default");
    EXPECT_EQ(areasColorFromRawValue("voiceOver"), AreasColor::voiceOver);
    EXPECT_FALSE(areasColorFromRawValue("VoiceOver"));
    EXPECT_FALSE(scrollingSpeedFromRawValue("Faster"));
}

class StoredChoices : public testing_support::DesktopTest {};

TEST_F(StoredChoices, UnknownTextsReadAsTheDefaultAndStayStored) {
    platform::EnumSetting<ScrollingSpeed> speed("scrollingSpeed", ScrollingSpeed::default_);
    auto& defaults = platform::UserDefaults::standard();
    defaults.set("scrollingSpeed", "faster");
    EXPECT_EQ(speed.get(), ScrollingSpeed::faster);
    defaults.set("scrollingSpeed", "Faster");
    EXPECT_EQ(speed.get(), ScrollingSpeed::default_);
    EXPECT_EQ(defaults.stringValue("scrollingSpeed"), "Faster");
    speed.set(ScrollingSpeed::slowest);
    EXPECT_EQ(defaults.stringValue("scrollingSpeed"), "slowest");
}
