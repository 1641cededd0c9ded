#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/foundation/settings.h"
#include "platform/foundation/user_defaults.h"
#include "platform/plist_builder.h"

namespace fs = std::filesystem;
using platform::UserDefaults;
using namespace platform::testing;
using namespace std::string_literals;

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
        UserDefaults::setWriteFailureSink([this](const std::string& m) { refused.push_back(m); });
    }
    void TearDown() override {
        UserDefaults::setMessageSink(nullptr);
        UserDefaults::setWriteFailureSink(nullptr);
        UserDefaults::useVolatileStorage();
        fs::remove_all(dir);
    }
    // Writes a settings file for `domain` and opens its store afresh.
    UserDefaults& storeWithFile(const std::string& domain, const std::string& bytes) {
        fs::create_directories(dir);
        std::ofstream(dir / (domain + ".plist"), std::ios::binary) << bytes;
        messages.clear();
        refused.clear();
        UserDefaults::setStorageDirectory(dir);  // rereads the stores made so far
        return UserDefaults::forDomain(domain);  // reads a new one
    }
    static std::string contents(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<fs::path> setAside() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename().string().find(".not-a-property-list-") != std::string::npos)
                found.push_back(entry.path());
        return found;
    }
    // The one message about `file`, or "" when there is not exactly one.
    std::string messageAbout(const fs::path& file) const {
        std::string found;
        int count = 0;
        for (const auto& m : messages)
            if (m.find(file.string() + " ") != std::string::npos) found = m, ++count;
        return count == 1 ? found : "";
    }

    // The one refused write, or "" when there is not exactly one.
    std::string refusal() const { return refused.size() == 1 ? refused[0] : ""; }

    fs::path dir;
    std::vector<std::string> messages;
    // Changes that did not reach their file.
    std::vector<std::string> refused;
};

// What the message at start says of a file left in place.
const std::string kLeftAsItIs = "it is left as it is, and no change to a setting can be stored while it stays so";

std::string xml(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>" + entries +
           "</dict>\n</plist>\n";
}

std::string repeated(const std::string& part, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += part;
    return out;
}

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

TEST_F(UserDefaultsTest, OnlyAFileThatIsNotAPropertyListIsSetAsideWithItsBytes) {
    const struct {
        const char* name;
        std::string bytes;
        const char* detail;
    } cases[] = {
        {"cut off", "<plist><dict><key>a</key>", "still open"},
        {"empty", "", "empty"},
        // These three stopped the program at every start.
        {"a text with a NUL byte", xml("<key>a</key><string>x\0y</string>"s), "a NUL byte at byte"},
        {"a key with a NUL byte", xml("<key>a\0b</key><true/>"s), "a NUL byte at byte"},
        {"a reference to NUL", xml("<key>a</key><string>&#0;</string>"), "to no XML character"},
        {"binary, trailer past the end", binaryPlist({boolean(true)}).substr(0, 40) + std::string(32, '\x7f'),
         "trailer"},
        {"binary, an array inside itself", binaryPlist({dictionary({1}, {2}), ascii("a"), array({2})}),
         "contains itself"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string domain = "org.example.Broken" + std::to_string(++n);
        auto& d = storeWithFile(domain, c.bytes);
        const fs::path file = d.filePath();
        EXPECT_TRUE(d.allKeys().empty());
        const std::string message = messageAbout(file);
        EXPECT_NE(message.find("is not a property list"), std::string::npos) << message;
        EXPECT_NE(message.find(c.detail), std::string::npos) << message;
        const auto aside = setAside();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_NE(message.find("set aside as " + aside[0].string()), std::string::npos) << message;
        EXPECT_EQ(contents(aside[0]), c.bytes);
        fs::remove(aside[0]);
        d.set("b", true);  // the fresh store writes a file of its own
        EXPECT_TRUE(d.persists());
        UserDefaults::setStorageDirectory(dir);
        EXPECT_EQ(d.boolValue("b"), true);
    }
}

TEST_F(UserDefaultsTest, EntriesOfOtherKindsAreWrittenBackAsTheyWere) {
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::string> kept;  // texts the rewritten file still holds
    } cases[] = {
        {"XML",
         xml("<key>when</key><date>2024-02-29T12:00:00Z</date>"
             "<key>list</key><array><integer>-1</integer><string>two</string></array>"
             "<key>blob</key><data>AAECAw==</data>"
             "<key>nested</key><dict><key>inner</key><false/></dict>"
             "<key>huge</key><integer>18446744073709551615</integer>"
             "<key>speed</key><string>fast</string>"),
         {"<date>2024-02-29T12:00:00Z</date>", "<integer>-1</integer>", "<string>two</string>", "AAECAw==",
          "<key>inner</key>", "<integer>18446744073709551615</integer>"}},
        {"binary",
         binaryPlist({dictionary({1, 2, 3, 4, 5, 6}, {7, 8, 11, 12, 14, 15}), ascii("when"), ascii("list"),
                      ascii("blob"), ascii("nested"), ascii("huge"), ascii("speed"), date(0), array({9, 10}),
                      "\x10\x05", ascii("two"), "\x44\x00\x01\x02\x03"s, dictionary({13}, {10}), ascii("inner"),
                      "\x14" + bigEndian(0, 8) + bigEndian(~0ull, 8), ascii("fast")}),
         {"<date>2001-01-01T00:00:00Z</date>", "<integer>5</integer>", "<string>two</string>", "AAECAw==",
          "<key>inner</key>", "<integer>18446744073709551615</integer>"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& d = storeWithFile("org.example.Kinds" + std::to_string(++n), c.bytes);
        EXPECT_TRUE(messages.empty()) << messages.front();
        const std::vector<std::string> keys = {"blob", "huge", "list", "nested", "speed", "when"};
        EXPECT_EQ(d.allKeys(), keys);
        EXPECT_EQ(d.stringValue("speed"), "fast");
        EXPECT_FALSE(d.object("huge"));  // beyond what an integer setting holds
        d.set("flag", true);
        d.removeObject("speed");
        UserDefaults::setStorageDirectory(dir);
        EXPECT_EQ(d.allKeys(), (std::vector<std::string>{"blob", "flag", "huge", "list", "nested", "when"}));
        EXPECT_EQ(d.boolValue("flag"), true);
        const std::string written = contents(d.filePath());
        for (const auto& text : c.kept) EXPECT_NE(written.find(text), std::string::npos) << text << "\n" << written;
    }
}

TEST_F(UserDefaultsTest, AFileThatWouldNotBeWrittenBackAsItWasIsReadButNeverOverwritten) {
    // Each file holds flag = true beside the one entry the library would
    // change or lose on a rewrite.
    auto binaryWith = [](const std::string& key, const std::string& value) {
        return binaryPlist({dictionary({1, 2}, {3, 4}), ascii("flag"), key, boolean(true), value});
    };
    const struct {
        const char* name;
        std::string bytes;
        const char* detail;
    } cases[] = {
        // The first two stopped the program at every start; the third lost
        // the text after the NUL on the next write.
        {"binary, a text with a NUL character", binaryWith(ascii("name"), utf16(u"a\0b"s)), "a NUL character"},
        {"binary, a key with a NUL character", binaryWith(utf16(u"k\0y"s), boolean(false)), "a NUL character"},
        {"binary, a text with a NUL byte", binaryWith(ascii("name"), ascii("a\0b"s)), "a NUL byte"},
        {"binary, a date beyond any year", binaryWith(ascii("when"), date(1e300)), "the years 1000 to 9999"},
        // Written back, these bytes would become the UTF-8 text they spell.
        {"binary, an ASCII text of UTF-8 bytes", binaryWith(ascii("name"), ascii("\xC3\xA9")), "beyond ASCII"},
        {"XML, a date of the year 999", xml("<key>flag</key><true/><key>when</key><date>0999-01-01T00:00:00Z</date>"),
         "YYYY-MM-DD"},
        {"XML, an integer in octal", xml("<key>flag</key><true/><key>n</key><integer>010</integer>"), "decimal"},
        {"XML, an integer beyond 64 bits",
         xml("<key>flag</key><true/><key>n</key><integer>99999999999999999999</integer>"), "64 bits"},
        {"XML, an integer below 64 signed bits",
         xml("<key>flag</key><true/><key>n</key><integer>-9223372036854775809</integer>"), "64 bits"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& d = storeWithFile("org.example.Kept" + std::to_string(++n), c.bytes);
        const fs::path file = d.filePath();
        EXPECT_EQ(d.boolValue("flag"), true);
        const std::string message = messageAbout(file);
        EXPECT_NE(message.find(c.detail), std::string::npos) << message;
        EXPECT_NE(message.find(kLeftAsItIs), std::string::npos) << message;
        EXPECT_FALSE(d.persists());
        d.set("flag", false);
        d.removeObject("flag");
        // Each change is refused in its turn, the file read again each time.
        ASSERT_EQ(refused.size(), 2u);
        for (const auto& r : refused) {
            EXPECT_EQ(r.rfind("could not write the setting \"flag\" to settings file " + file.string() + ": it holds ", 0),
                      0u) << r;
            EXPECT_NE(r.find(c.detail), std::string::npos) << r;
        }
        EXPECT_EQ(contents(file), c.bytes);
        EXPECT_TRUE(setAside().empty());
    }
    // Texts and keys read whole, NUL and all.
    auto& d = storeWithFile("org.example.Whole", cases[0].bytes);
    EXPECT_EQ(d.stringValue("name"), "a\0b"s);
    auto& k = storeWithFile("org.example.WholeKey", cases[1].bytes);
    EXPECT_EQ(k.allKeys(), (std::vector<std::string>{"flag", "k\0y"s}));
}

// A binary file's ASCII text may hold bytes that are not UTF-8: no form
// holds them as text, so they go back as the object they came as, byte for
// byte. A value of such bytes set here is kept for the run only.
TEST_F(UserDefaultsTest, BytesThatAreNotUtf8GoBackAsTheyCame) {
    const std::string odd = ascii("a\xFF" "b");
    auto& d = storeWithFile("org.example.Bytes", binaryPlist({dictionary({1, 2}, {3, 4}), odd, ascii("n"),
                                                              ascii("x\xFE"), boolean(true)}));
    EXPECT_TRUE(messages.empty()) << messages.front();
    d.set("flag", true);
    EXPECT_TRUE(refused.empty()) << refused.front();
    const std::string written = contents(d.filePath());
    EXPECT_TRUE(written.starts_with("bplist00")) << written;
    EXPECT_NE(written.find(odd), std::string::npos);
    EXPECT_NE(written.find(ascii("x\xFE")), std::string::npos);
    UserDefaults::setStorageDirectory(dir);
    EXPECT_TRUE(d.persists());
    EXPECT_EQ(d.allKeys(), (std::vector<std::string>{"a\xFF" "b", "flag", "n"}));
    EXPECT_EQ(d.stringValue("a\xFF" "b"), "x\xFE");

    d.set("text", "\xC3(");
    d.set("\xE9", true);
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0], "the setting \"text\" holds bytes that are not UTF-8, which a settings file cannot keep; "
                          "it lasts for this run only");
    EXPECT_EQ(d.stringValue("text"), "\xC3(");
    EXPECT_EQ(contents(d.filePath()), written);
}

TEST_F(UserDefaultsTest, AFileBeyondWhatIsReadIsLeftInPlaceUnread) {
    std::vector<std::string> deep = {dictionary({1}, {2}, 4), ascii("a")};
    for (std::uint64_t i = 0; i < 100'000; ++i) deep.push_back(array({i + 3}, 4));
    deep.push_back(boolean(true));
    std::vector<std::string> shared = {dictionary({1}, {2}), ascii("a")};
    for (std::uint64_t i = 0; i < 40; ++i) shared.push_back(array({i + 3, i + 3}));
    shared.push_back(boolean(true));
    const struct {
        const char* name;
        std::string bytes;
        const char* detail;
    } cases[] = {
        // The first two overflowed the stack; the third ran out of memory;
        // the fourth took time in the square of its entries.
        {"XML nested 100,000 deep",
         xml("<key>a</key>" + repeated("<array>", 100'000) + repeated("</array>", 100'000)), "deeper than 512"},
        {"binary nested 100,000 deep", binaryPlist(deep, 4), "deeper than 512"},
        {"binary sharing objects 2^40 times over", binaryPlist(shared), "shared objects are copied"},
        {"a dictionary of 10,001 entries", xml(repeated("<key>k</key><true/>", 10'001)), "more than 10000 entries"},
        {"binary, a dictionary of 10,001 entries", binaryPlist({"\xDF\x11" + bigEndian(10'001, 2)}),
         "more than 10000 entries"},
        {"a top level that is not a dictionary", "<plist version=\"1.0\"><array/></plist>", "not a dictionary"},
        {"a comment holding markup", xml("<!-- <dict> --><key>a</key><true/>"), "a comment at byte"},
        {"XML in an encoding not read", xml("<key>a</key><true/>").replace(30, 5, "UTF-16"), "\"UTF-16\""},
        {"XML declared ASCII with other bytes", xml("<key>\xE9</key><true/>").replace(30, 5, "US-ASCII"),
         "\"US-ASCII\" with bytes beyond it"},
        {"a document type with declarations",
         "<!DOCTYPE plist [<!ENTITY a \"b\">]><plist version=\"1.0\"><dict/></plist>", "internal subset"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& d = storeWithFile("org.example.Limits" + std::to_string(++n), c.bytes);
        const fs::path file = d.filePath();
        EXPECT_TRUE(d.allKeys().empty());
        const std::string message = messageAbout(file);
        EXPECT_NE(message.find(c.detail), std::string::npos) << message;
        EXPECT_NE(message.find(kLeftAsItIs), std::string::npos) << message;
        d.set("b", true);
        EXPECT_EQ(d.boolValue("b"), true);  // for this run
        EXPECT_NE(refusal().find(c.detail), std::string::npos) << refusal();
        EXPECT_EQ(contents(file), c.bytes);
        EXPECT_TRUE(setAside().empty());
    }
}

TEST_F(UserDefaultsTest, AFileThatCannotBeReadIsLeftInPlaceAndSaysSo) {
    // A folder where the file should be.
    fs::create_directories(dir / "org.example.Folder.plist" / "inside");
    auto& folder = UserDefaults::forDomain("org.example.Folder");
    EXPECT_NE(messageAbout(folder.filePath()).find("could not be read (it is a folder)"), std::string::npos);
    folder.set("b", true);
    EXPECT_EQ(refusal(), "could not write the setting \"b\" to settings file " + folder.filePath().string() +
                             ": it could not be read (it is a folder); the file is left as it was");
    EXPECT_TRUE(fs::exists(dir / "org.example.Folder.plist" / "inside"));
    EXPECT_FALSE(fs::exists(dir / "org.example.Folder.plist.tmp"));
    EXPECT_TRUE(setAside().empty());

    // A file where the folder should be.
    fs::remove_all(dir);
    std::ofstream(dir) << "not a folder";
    messages.clear();
    UserDefaults::setStorageDirectory(dir);
    EXPECT_NE(messageAbout(folder.filePath()).find("could not be read (Not a directory)"), std::string::npos);
    refused.clear();
    folder.set("b", true);
    EXPECT_NE(refusal().find("Not a directory"), std::string::npos) << refusal();
    EXPECT_EQ(contents(dir), "not a folder");
    fs::remove(dir);
}

TEST_F(UserDefaultsTest, AFileWithoutPermissionToReadIsLeftInPlace) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not hold for root";
    auto& locked = storeWithFile("org.example.Locked", xml("<key>a</key><true/>"));
    fs::permissions(locked.filePath(), fs::perms::none);
    UserDefaults::setStorageDirectory(dir);
    EXPECT_NE(messageAbout(locked.filePath()).find("could not be read (Permission denied)"), std::string::npos);
    locked.set("a", false);
    EXPECT_NE(refusal().find(": it could not be read (Permission denied)"), std::string::npos) << refusal();
    fs::permissions(locked.filePath(), fs::perms::owner_read);
    EXPECT_EQ(contents(locked.filePath()), xml("<key>a</key><true/>"));
}

TEST_F(UserDefaultsTest, AFailedMoveAsideIsToldAndTheFileLeftInPlace) {
    // The set-aside name is longer than a file name may be.
    const std::string domain = "org.example." + std::string(200, 'x');
    auto& d = storeWithFile(domain, "not a property list");
    const std::string message = messageAbout(d.filePath());
    EXPECT_NE(message.find("could not be set aside (File name too long)"), std::string::npos) << message;
    EXPECT_EQ(message.find("; set aside as"), std::string::npos) << message;
    d.set("b", true);
    EXPECT_NE(refusal().find(": it is not a property list ("), std::string::npos) << refusal();
    EXPECT_EQ(contents(d.filePath()), "not a property list");
    EXPECT_TRUE(setAside().empty());
}

TEST_F(UserDefaultsTest, ARepeatedKeyIsWrittenOnceWithTheValueRead) {
    // A binary file may hold a key twice; the later entry is the one read,
    // and the only one written back.
    auto& d = storeWithFile("org.example.Twice", binaryPlist({dictionary({1, 2}, {3, 4}), ascii("a"), ascii("a"),
                                                              boolean(false), boolean(true)}));
    EXPECT_EQ(d.boolValue("a"), true);
    d.set("b", true);
    const std::string written = contents(d.filePath());
    EXPECT_EQ(written.find("<key>a</key>"), written.rfind("<key>a</key>")) << written;
    UserDefaults::setStorageDirectory(dir);
    EXPECT_EQ(d.boolValue("a"), true);
    d.set("b", true);
    EXPECT_EQ(contents(d.filePath()), written);
    d.set("a", false);
    UserDefaults::setStorageDirectory(dir);
    EXPECT_EQ(d.boolValue("a"), false);
}

// A binary file of `count` integers in one array under "many", beside
// flag = true: ordinary objects, none shared, references of four bytes.
std::string binaryOfIntegers(std::uint32_t count) {
    std::vector<std::string> objects = {dictionary({1, 2}, {3, 4}, 4), ascii("flag"), ascii("many"), boolean(true)};
    std::string list = "\xAF\x12" + bigEndian(count, 4);
    for (std::uint32_t i = 0; i < count; ++i) list += bigEndian(5 + i, 4);
    objects.push_back(list);
    for (std::uint32_t i = 0; i < count; ++i) objects.push_back("\x12" + bigEndian(i, 4));
    return binaryPlist(objects, 4);
}

// What the store writes it must read again: a file that, written out,
// would break a limit of the reader is read, kept as it is and never
// written, so that its settings are not lost at the next start.
TEST_F(UserDefaultsTest, WhatWouldBeWrittenBeyondWhatIsReadIsNotWrittenAndTheFileIsKept) {
    // Eighteen arrays, each listing the next twice: 131 bytes that read as
    // 2^18 values, far more than a settings file may be once written out.
    std::vector<std::string> shared = {dictionary({1, 2}, {3, 4}), ascii("flag"), ascii("a"), boolean(true)};
    for (std::uint64_t i = 0; i < 18; ++i) shared.push_back(array({i + 5, i + 5}));
    shared.push_back(boolean(false));
    // The top, then 511 arrays inside one another: as deep as a binary file
    // is read, one level deeper than XML is once the plist element is around.
    std::vector<std::string> deep = {dictionary({1, 2}, {3, 4}, 2), ascii("flag"), ascii("a"), boolean(true)};
    for (std::uint64_t i = 0; i < 511; ++i) deep.push_back(array({i + 5}, 2));
    deep.push_back(boolean(false));
    const struct {
        const char* name;
        std::string bytes;
        bool toldAtStart;  // known from the file alone, else at the first write
        const char* detail;
    } cases[] = {
        {"a small file sharing objects", binaryPlist(shared), true, "larger than the 16 MiB this program reads"},
        {"an ordinary file of 700,000 integers", binaryOfIntegers(700'000), true,
         "larger than the 16 MiB this program reads"},
        {"XML whose indentation grows past the size read",
         xml("<key>flag</key><true/><key>a</key>" + repeated("<array>", 400) + repeated("<true/>", 45'000) +
             repeated("</array>", 400)),
         true, "larger than the 16 MiB this program reads"},
        {"binary as deep as is read", binaryPlist(deep, 2), false, "deeper than 512 levels"},
    };
    ASSERT_EQ(cases[0].bytes.size(), 131u);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& d = storeWithFile("org.example.Expanded" + std::to_string(++n), c.bytes);
        const fs::path file = d.filePath();
        EXPECT_EQ(d.boolValue("flag"), true);
        EXPECT_EQ(d.persists(), !c.toldAtStart);
        d.set("flag", false);
        EXPECT_EQ(d.boolValue("flag"), false);  // for this run
        if (c.toldAtStart) {
            const std::string message = messageAbout(file);
            EXPECT_NE(message.find(c.detail), std::string::npos) << message;
            EXPECT_NE(message.find(kLeftAsItIs), std::string::npos) << message;
        }
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_NE(refused[0].find(c.detail), std::string::npos) << refused[0];
        EXPECT_EQ(refused[0].find(c.toldAtStart ? ": it holds " : ": it would be written out "),
                  refused[0].find(file.string()) + file.string().size())
            << refused[0];
        EXPECT_FALSE(d.persists());
        d.removeObject("flag");
        EXPECT_EQ(contents(file), c.bytes);
        // The files and their one lock file.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2 * n) << "a file left behind";
        // The next start reads the file as before.
        UserDefaults::setStorageDirectory(dir);
        EXPECT_EQ(d.boolValue("flag"), true);
    }
}

TEST_F(UserDefaultsTest, AWriteFollowsNoLinkPlantedInTheFolder) {
    const fs::path outside = fs::temp_directory_path() / ("pagrove-outside-" + std::to_string(::getpid()));
    std::ofstream(outside) << "not ours";
    auto& d = storeWithFile("org.example.Linked", xml("<key>a</key><true/>"));
    // The names a write might use for its temporary file.
    for (const char* suffix : {".tmp", ".new", ".XXXXXX"})
        fs::create_symlink(outside, dir / ("org.example.Linked.plist"s + suffix));
    d.set("a", false);
    EXPECT_EQ(contents(outside), "not ours");
    EXPECT_TRUE(messages.empty()) << messages.front();
    UserDefaults::setStorageDirectory(dir);
    EXPECT_EQ(d.boolValue("a"), false);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(d.filePath())));
    // The file, the three links and the lock file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 5) << "a temporary file left behind";
    fs::remove(outside);
}

// Many values at once (a desktop file's settings) reach the file together,
// each observer told of each key; a file that cannot be written is told once
// for them all, not once a value.
TEST_F(UserDefaultsTest, ManyValuesAreWrittenTogether) {
    auto& d = UserDefaults::standard();
    std::vector<std::string> told;
    const auto token = UserDefaults::addChangeObserver([&](UserDefaults&, const std::string& key) { told.push_back(key); });
    d.setValues({{"flag", true}, {"count", std::int64_t{3}}, {"opacity", 0.25}, {"speed", std::string("fast")}});
    UserDefaults::removeChangeObserver(token);
    EXPECT_EQ(told, (std::vector<std::string>{"count", "flag", "opacity", "speed"}));
    UserDefaults::setStorageDirectory(dir);  // reload from the file
    EXPECT_EQ(d.boolValue("flag"), true);
    EXPECT_EQ(d.integerValue("count"), 3);
    EXPECT_EQ(d.numberValue("opacity"), 0.25);
    EXPECT_EQ(d.stringValue("speed"), "fast");

    // The file's name is as long as a name may be; the temporary one beside
    // it is longer, so no write succeeds.
    auto& unwritable = UserDefaults::forDomain("org.example." + std::string(237, 'x'));
    unwritable.setValues({{"a", true}, {"b", true}, {"c", true}});
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused[0].find("could not write 3 settings (\"a\", \"b\" and 1 more) to settings file " +
                              unwritable.filePath().string()),
              std::string::npos)
        << refused[0];
    EXPECT_EQ(unwritable.boolValue("c"), true);  // for this run
}

// Two processes writing one file at once, as two runs on one settings folder
// do: each write puts only its own changes, a removal included, onto what
// the other wrote, so neither loses a key or a later value to the other.
TEST_F(UserDefaultsTest, TwoProcessesWritingOneFileKeepEachOthersChanges) {
    auto& d = UserDefaults::standard();
    d.setValues({{"kept", std::int64_t{7}}, {"gone", true}, {"a", std::int64_t{-1}}, {"b", std::int64_t{-1}}});
    constexpr int kWrites = 400;
    // Both start from the same file, as two runs started together.
    auto writer = [&](const char* key, bool removes) {
        const pid_t pid = ::fork();
        if (pid != 0) return pid;
        if (removes) d.removeObject("gone");
        for (int i = 0; i < kWrites; ++i) d.set(key, i);
        ::_exit(refused.empty() ? 0 : 1);
    };
    const pid_t first = writer("a", false);
    const pid_t second = writer("b", true);
    for (pid_t pid : {first, second}) {
        int status = -1;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write was refused";
    }
    UserDefaults::setStorageDirectory(dir);  // what the next start reads
    EXPECT_EQ(d.integerValue("a"), kWrites - 1);
    EXPECT_EQ(d.integerValue("b"), kWrites - 1);
    EXPECT_EQ(d.integerValue("kept"), 7);
    EXPECT_FALSE(d.hasValue("gone"));
    // What this process holds is what it read and changed itself: a later
    // write of its own keeps the others' keys.
    d.set("c", true);
    UserDefaults::setStorageDirectory(dir);
    EXPECT_EQ(d.allKeys(), (std::vector<std::string>{"a", "b", "c", "kept"}));
}

// Another writer holds the lock while it replaces the file: a write waits
// for it, and then puts its change on what that writer left.
TEST_F(UserDefaultsTest, AWriteWaitsForTheLockOfAnotherWriter) {
    auto& d = UserDefaults::standard();
    d.set("mine", 1);
    const int lock = ::open((d.filePath().string() + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        d.set("mine", 2);  // waits here
        ::_exit(refused.empty() ? 0 : 1);
    }
    // The other writer takes its time, then replaces the file whole.
    ::usleep(200'000);
    std::ofstream(d.filePath()) << xml("<key>mine</key><integer>1</integer><key>theirs</key><true/>");
    ::flock(lock, LOCK_UN);
    ::close(lock);
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    UserDefaults::setStorageDirectory(dir);
    EXPECT_EQ(d.integerValue("mine"), 2);
    EXPECT_EQ(d.boolValue("theirs"), true);
}

// A process killed while writing (SIGKILL cannot be held off) leaves its
// temporary file; the next write, holding the lock, knows no write is under
// way and removes it, and nothing else.
TEST_F(UserDefaultsTest, TemporaryFilesLeftByAKilledWriteAreRemoved) {
    auto& d = UserDefaults::standard();
    fs::create_directories(dir);
    const std::string file = d.filePath().filename().string();
    const std::vector<std::string> left = {file + ".partial-Ab12Cd", file + ".partial-000000"};
    // Names of the user's that look alike, and another file's temporary one.
    const std::vector<std::string> others = {file + ".backup", file + ".partial-Ab12C", file + ".partial-Ab12Cde",
                                             file + ".partial-Ab.2Cd", "other.plist.partial-Ab12Cd", file + ".XXXXXX"};
    for (const auto& name : left) std::ofstream(dir / name) << "half";
    for (const auto& name : others) std::ofstream(dir / name) << "mine";
    fs::create_symlink(dir / "elsewhere", dir / (file + ".partial-Link00"));
    d.set("a", true);
    for (const auto& name : left) EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (const auto& name : others) EXPECT_EQ(contents(dir / name), "mine") << name;
    EXPECT_TRUE(fs::is_symlink(dir / (file + ".partial-Link00")));
    EXPECT_TRUE(refused.empty()) << refused.front();
}
