#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/settings.h"
#include "platform/foundation/user_defaults.h"

namespace fs = std::filesystem;
using platform::UserDefaults;

namespace {

enum class Speed { slow, fast };

}  // namespace

template <>
struct platform::RawValue<Speed> {
    static std::optional<Speed> from(std::string_view t) {
        if (t == "slow") return Speed::slow;
        if (t == "fast") return Speed::fast;
        return std::nullopt;
    }
    static std::string_view text(Speed s) { return s == Speed::slow ? "slow" : "fast"; }
};

class UserDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("pagrove-defaults-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        UserDefaults::setStorageDirectory(dir);
        UserDefaults::setMessageSink([this](const std::string& m) { messages.push_back(m); });
    }
    void TearDown() override {
        UserDefaults::setMessageSink(nullptr);
        UserDefaults::useVolatileStorage();
        fs::remove_all(dir);
    }
    fs::path dir;
    std::vector<std::string> messages;
};

TEST_F(UserDefaultsTest, ValuesSurviveAReloadAndWrongTypesReadAsAbsent) {
    auto& d = UserDefaults::standard();
    d.set("flag", true);
    d.set("opacity", 0.25);
    d.set("count", 3);
    d.set("speed", "fast");
    UserDefaults::setStorageDirectory(dir);  // reload from the file
    EXPECT_EQ(d.boolValue("flag"), true);
    EXPECT_EQ(d.numberValue("opacity"), 0.25);
    EXPECT_EQ(d.numberValue("count"), 3.0);
    EXPECT_EQ(d.stringValue("speed"), "fast");
    EXPECT_FALSE(d.boolValue("opacity"));
    EXPECT_FALSE(d.numberValue("flag"));
    EXPECT_FALSE(d.stringValue("count"));
    EXPECT_TRUE(fs::exists(d.filePath()));
    EXPECT_FALSE(fs::exists(fs::path(d.filePath()) += ".tmp"));
}

TEST_F(UserDefaultsTest, SettingsReadAtUseFallBackAndNeverWrite) {
    platform::BoolSetting flag("toggle", true);
    platform::EnumSetting<Speed> speed("speed", Speed::slow);
    platform::UnitIntervalSetting opacity("opacity", 0.7);
    auto& d = UserDefaults::standard();
    EXPECT_TRUE(flag.get());
    EXPECT_EQ(speed.get(), Speed::slow);
    EXPECT_FALSE(d.hasValue("toggle"));

    d.set("toggle", false);
    d.set("speed", "Fast");  // names no case
    EXPECT_FALSE(flag.get());
    EXPECT_EQ(speed.get(), Speed::slow);
    EXPECT_EQ(d.stringValue("speed"), "Fast");  // left as stored

    struct Case {
        platform::DefaultsValue stored;
        double read;
    } cases[] = {{0.3, 0.3}, {1.5, 1.0}, {-2.0, 0.0}, {std::numeric_limits<double>::quiet_NaN(), 0.7},
                 {std::numeric_limits<double>::infinity(), 0.7}, {std::string("half"), 0.7}};
    for (const auto& c : cases) {
        d.set("opacity", c.stored);
        EXPECT_EQ(opacity.get(), c.read);
    }
}

TEST_F(UserDefaultsTest, AnUnreadableStoreIsSetAsideNotOverwritten) {
    fs::create_directories(dir);
    const fs::path file = dir / "org.example.Broken.plist";
    std::ofstream(file) << "<plist><dict><key>a</key>";  // cut off
    auto& d = UserDefaults::forDomain("org.example.Broken");
    EXPECT_FALSE(d.hasValue("a"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(file.string()), std::string::npos);
    std::size_t asideCount = 0;
    for (const auto& entry : fs::directory_iterator(dir))
        asideCount += entry.path().filename().string().find(".unreadable-") != std::string::npos;
    EXPECT_EQ(asideCount, 1u);
    d.set("b", true);  // the fresh store writes its own file
    EXPECT_TRUE(fs::exists(file));
}
