// `pagrove session --defaults DIR` as a user meets it: two runs on one
// folder at once, a run interrupted while it writes, a settings file that
// cannot be read, a desktop whose settings fill a settings file, and runs
// refused before running.

#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/journal_lines.h"
#include "cli/run_program.h"
#include "platform/plist_builder.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const std::string kPlatform12Desktop = std::string(PAGROVE_FIXTURES) + "/platform-12.json";
const std::string kSettingsFile = "app.pagrove.Pagrove.plist";

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A script of `count` changes of the dimming's opacity, the last to 0.5.
std::string opacityScript(const std::string& folder, int count) {
    const std::string script = folder + "-script";
    std::ofstream out(script);
    for (int i = 1; i < count; ++i) out << "set hazeOverWindowOpacity 0." << (i % 9 + 1) << "\n";
    out << "set hazeOverWindowOpacity 0.5\n";
    return script;
}

// Waits until the program has written its settings file once.
bool waitForFile(const fs::path& file) {
    for (int i = 0; i < 20'000 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return fs::exists(file);
}

bool stillRunning(const StartedProgram& program) {
    int status = 0;
    return ::waitpid(program.pid, &status, WNOHANG) == 0;
}

// The names in a folder, sorted.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The value written under `key`, as the settings file spells it.
std::string storedValue(const std::string& file, const std::string& key) {
    const std::string tag = "<key>" + key + "</key>";
    const auto at = file.find(tag);
    if (at == std::string::npos) return "";
    const auto from = file.find('<', at + tag.size());
    const auto to = file.find('\n', from);
    return file.substr(from, to - from);
}

}  // namespace

// The settings store is one for every process: while one run changes the
// opacity 10,000 times, another run's change of the speed is kept, and so
// is the first run's last opacity.
TEST(SettingsFolder, TwoRunsAtOnceKeepEachOthersChanges) {
    const std::string folder = freshFolder("two-runs");
    auto busy = startProgram({"session", "--defaults", folder, "--script", opacityScript(folder, 10'000)}, {}, "",
                             "/dev/null");
    ASSERT_TRUE(waitForFile(folder + "/" + kSettingsFile));
    auto quick = runProgram({"session", "--defaults", folder, "--steps", "set scrollingSpeed fastest"});
    EXPECT_TRUE(stillRunning(busy)) << "the long run ended before the short one wrote: it proves nothing";
    const auto ended = finishProgram(busy);
    EXPECT_EQ(quick.status, 0) << quick.err;
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_EQ(quick.err + ended.err, "");
    const std::string file = contents(folder + "/" + kSettingsFile);
    EXPECT_EQ(storedValue(file, "scrollingSpeed"), "<string>fastest</string>") << file;
    EXPECT_EQ(storedValue(file, "hazeOverWindowOpacity"), "<real>0.5</real>") << file;
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{kSettingsFile, kSettingsFile + ".lock"}));
}

// An interrupt while a run writes its settings waits until the file is
// replaced, so no temporary file is left behind; one left by a run killed
// outright (SIGKILL cannot be waited out) is removed by the next run.
TEST(SettingsFolder, AnInterruptedRunLeavesNoTemporaryFile) {
    const std::string folder = freshFolder("interrupted");
    const std::string script = opacityScript(folder, 20'000);
    const fs::path file = folder + "/" + kSettingsFile;
    int round = 0;
    for (int signal : {SIGINT, SIGTERM, SIGINT, SIGTERM, SIGINT, SIGTERM}) {
        SCOPED_TRACE("round " + std::to_string(++round));
        fs::remove(file);
        auto run = startProgram({"session", "--defaults", folder, "--script", script}, {}, "", "/dev/null");
        ASSERT_TRUE(waitForFile(file));
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * round));
        ASSERT_TRUE(stillRunning(run));
        ::kill(run.pid, signal);
        EXPECT_EQ(finishProgram(run).status, -1);  // ended by the signal
        EXPECT_EQ(namesIn(folder), (std::vector<std::string>{kSettingsFile, kSettingsFile + ".lock"}));
    }
    const std::string left = kSettingsFile + ".partial-Ab12Cd";
    std::ofstream(folder + "/" + left) << "<?xml";
    auto next = runProgram({"session", "--desktop", kPlatform12Desktop, "--defaults", folder, "--steps", "wait 1"});
    EXPECT_TRUE(fs::exists(folder + "/" + left)) << "removed by a run that wrote nothing";
    next = runProgram({"session", "--defaults", folder, "--steps", "set scrollingSpeed fastest"});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{kSettingsFile, kSettingsFile + ".lock"}));
}

// A settings file that cannot be read is told once at start and left as it
// is; every change then fails its step, as a refused write does, and the
// launch fails where it stores a setting of its own (platform 13 on).
TEST(SettingsFolder, ChangesToAFileThatCannotBeReadFailTheirStep) {
    std::string tooMany = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>";
    for (int i = 0; i <= 10'000; ++i) tooMany += "<key>k" + std::to_string(i) + "</key><true/>";
    tooMany += "</dict>\n</plist>\n";
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::string why;  // as the message at start says it
        std::string whenWriting;  // as a refused change says it
    } cases[] = {
        {"a FIFO", [](const fs::path& f) { ::mkfifo(f.c_str(), 0600); }, "could not be read (it is not a regular file)",
         "it could not be read (it is not a regular file)"},
        {"a folder", [](const fs::path& f) { fs::create_directories(f / "inside"); },
         "could not be read (it is a folder)", "it could not be read (it is a folder)"},
        {"10,001 keys", [&](const fs::path& f) { std::ofstream(f) << tooMany; },
         "was not read: it holds a dictionary of more than 10000 entries at byte 228957, which this program does not "
         "read",
         "it holds a dictionary of more than 10000 entries at byte 228957, which this program does not read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = freshFolder("unreadable");
        const fs::path file = folder + "/" + kSettingsFile;
        c.make(file);
        const auto before = fs::symlink_status(file).type();
        const std::string bytes = fs::is_regular_file(file) ? contents(file) : "";
        const std::string atStart = "pagrove: settings file " + file.string() + " " + c.why +
                                    "; it is left as it is, and no change to a setting can be stored while it stays "
                                    "so\n";

        auto set = runProgram({"session", "--desktop", kPlatform12Desktop, "--defaults", folder, "--steps",
                               "wait 1; set scrollingSpeed fastest; wait 1"});
        EXPECT_EQ(set.status, 1);
        EXPECT_EQ(set.err, atStart + "pagrove: --steps: step 2: could not write the setting \"scrollingSpeed\" to "
                                     "settings file " + file.string() + ": " + c.whenWriting +
                               "; the file is left as it was\n");
        EXPECT_EQ(set.out.find("1s  wait 1"), std::string::npos) << set.out;  // nothing ran after it

        // Nothing changed, nothing refused.
        auto look = runProgram({"session", "--desktop", kPlatform12Desktop, "--defaults", folder, "--steps", "wait 1"});
        EXPECT_EQ(look.status, 0);
        EXPECT_EQ(look.err, atStart);

        auto launch = runProgram({"session", "--defaults", folder, "--steps", "wait 1"});
        EXPECT_EQ(launch.status, 1);
        EXPECT_EQ(launch.err.rfind(atStart + "pagrove: --steps: launch: could not write the setting "
                                             "\"loginItem.migrated\"", 0),
                  0u)
            << launch.err;

        EXPECT_EQ(fs::symlink_status(file).type(), before);
        if (!bytes.empty()) {
            EXPECT_EQ(contents(file), bytes);
        }
        EXPECT_EQ(namesIn(folder), (std::vector<std::string>{kSettingsFile, kSettingsFile + ".lock"}));
    }
}

// A settings file holds at most 10,000 keys, and Pagrove stores some of its
// own beside a desktop's: a desktop may give 9,900, one at the limit
// launches and every setting Pagrove reads can still be changed, and one
// past it is a mistake found before running.
TEST(SettingsFolder, ADesktopsSettingsLeaveRoomForPagrovesOwn) {
    const std::string folder = freshFolder("full");
    auto desktopOf = [&](int keys) {
        std::string json = R"({"defaults": {)";
        for (int i = 0; i < keys; ++i) json += (i ? ", \"k" : "\"k") + std::to_string(i) + "\": true";
        const std::string path = folder + "-desktop-" + std::to_string(keys) + ".json";
        std::ofstream(path) << json << "}}";
        return path;
    };
    const std::string atLimit = desktopOf(9'900);
    // Every key Pagrove reads, from `pagrove --help`.
    const std::string steps =
        "set allowCyclingThroughAreas true; set allowPassthroughWhenUsingModifierKeys true; "
        "set allowTemporaryHidingOfMenuBarIcon true; set areasColor blue; set areasCustomColorHue 0.5; "
        "set hazeOverWindowOpacity 0.5; set hideMenuBarIcon false; set ignoreAreasWithoutScrollBars true; "
        "set loginItem.migrated true; set nonPrimaryAreasOpacity 0.5; set scrollingSpeed fastest; "
        "set shortcut.toggleWith false; set toggleHazeOverWindow false; set updates.automaticChecks false";
    auto full = runProgram({"session", "--desktop", atLimit, "--defaults", folder, "--steps", steps});
    EXPECT_EQ(full.status, 0) << full.err;
    EXPECT_EQ(full.err, "");
    auto again = runProgram({"session", "--desktop", atLimit, "--defaults", folder, "--steps", "set scrollingSpeed slowest"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(storedValue(contents(folder + "/" + kSettingsFile), "scrollingSpeed"), "<string>slowest</string>");

    const std::string past = desktopOf(9'901);
    auto refused = runProgram({"session", "--desktop", past, "--defaults", folder, "--steps", "wait 1"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "pagrove: " + past + ": at /defaults: holds 9901 settings, more than the 9900 a desktop "
                                                "may give (a settings file holds at most 10000, and the rest is "
                                                "kept for the application's own)\n");
    EXPECT_EQ(refused.out, "");
}

// A run refused before running (a bad script, desktop, option or --out)
// writes nothing: not the desktop's settings into an existing file, nor a
// --defaults folder that is missing. Each exit-2 road of both commands.
TEST(SettingsFolder, ARunRefusedBeforeRunningLeavesTheSettingsAsTheyWere) {
    const std::string folder = freshFolder("refused-run");
    const std::string settings = folder + "/settings";
    const fs::path file = settings + "/" + kSettingsFile;
    auto first = runProgram({"session", "--defaults", settings, "--steps", "set scrollingSpeed slowest"});
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string bytes = contents(file);
    const auto names = namesIn(settings);
    ASSERT_EQ(storedValue(bytes, "scrollingSpeed"), "<string>slowest</string>");

    // A desktop whose settings would change the file, were they written.
    const std::string fastest = folder + "/fastest.json";
    std::ofstream(fastest) << R"({"defaults": {"scrollingSpeed": "fastest", "hazeOverWindowOpacity": 0.5}})";
    const std::string broken = folder + "/broken.json";
    std::ofstream(broken) << R"({"defaults": {"scrollingSpeed": "fastest"}, "screens": 3})";
    const std::string aFile = folder + "/a-file";
    std::ofstream(aFile) << "not a folder";
    const std::vector<std::vector<std::string>> runs = {
        {"session", "--desktop", fastest, "--steps", "tap Tabb"},
        {"session", "--desktop", fastest, "--steps", "set scrollingSpeeed fastest"},
        {"session", "--desktop", fastest, "--script", folder + "/no-such-script"},
        {"session", "--desktop", fastest, "--steps", "screenshot s", "--out", aFile},
        {"session", "--desktop", fastest, "--steps", "picture looks", "--out", aFile + "/pictures"},
        {"session", "--desktop", fastest, "--steps", "wait 1", "--no-such-option"},
        {"session", "--desktop", broken, "--steps", "wait 1"},
        {"areas", "--desktop", broken},
        {"areas", "--desktop", fastest, "--no-such-option"},
        {"areas", "--desktop", fastest, "--out", folder},
    };
    const std::string missing = folder + "/missing/settings";
    for (const auto& run : runs) {
        for (const std::string& where : {settings, missing}) {
            auto arguments = run;
            arguments.insert(arguments.begin() + 1, {"--defaults", where});
            std::string command;
            for (const auto& a : arguments) command += a + " ";
            SCOPED_TRACE(command);
            auto refused = runProgram(arguments);
            EXPECT_EQ(refused.status, 2) << refused.err;
            EXPECT_EQ(textLines(refused.err).size(), 1u) << refused.err;
            EXPECT_EQ(contents(file), bytes);
            EXPECT_EQ(namesIn(settings), names);
            EXPECT_FALSE(fs::exists(folder + "/missing"));
        }
    }
    // The same desktop and a sound script: the desktop's settings are written.
    auto ran = runProgram({"session", "--defaults", settings, "--desktop", fastest, "--steps", "wait 1"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(storedValue(contents(file), "scrollingSpeed"), "<string>fastest</string>");
    auto listed = runProgram({"areas", "--defaults", missing, "--desktop", fastest});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(storedValue(contents(missing + "/" + kSettingsFile), "hazeOverWindowOpacity"), "<real>0.5</real>");
}

// The desktop's settings are written at the launch; when they cannot
// reach their file the launch fails, and the message names them as a
// sentence does, one or many.
TEST(SettingsFolder, ADesktopsSettingsThatDoNotReachTheirFileFailTheLaunch) {
    const std::string folder = freshFolder("refused");
    auto desktopWith = [&](const std::vector<std::string>& keys) {
        std::string json = R"({"platformVersion": "12.7", "defaults": {)";
        for (std::size_t i = 0; i < keys.size(); ++i) json += (i ? ", \"" : "\"") + keys[i] + "\": 0.5";
        const std::string path = folder + "-desktop-" + std::to_string(keys.size()) + ".json";
        std::ofstream(path) << json << "}}";
        return path;
    };
    const std::string file = "/proc/self/" + kSettingsFile;
    struct Case {
        std::vector<std::string> keys;
        std::string named;
    } cases[] = {
        {{"areasColor"}, "the setting \"areasColor\""},
        {{"areasColor", "hazeOverWindowOpacity"}, "2 settings (\"areasColor\" and \"hazeOverWindowOpacity\")"},
        {{"areasColor", "hazeOverWindowOpacity", "toggleHazeOverWindow"},
         "3 settings (\"areasColor\", \"hazeOverWindowOpacity\" and 1 more)"},
        {{"a", "b", "c", "d"}, "4 settings (\"a\", \"b\" and 2 more)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        auto run = runProgram({"session", "--desktop", desktopWith(c.keys), "--defaults", "/proc/self", "--steps", "wait 1"});
        EXPECT_EQ(run.status, 1);
        const std::string said = "pagrove: --steps: launch: could not write " + c.named + " to settings file " + file + " (";
        EXPECT_EQ(run.err.rfind(said, 0), 0u) << run.err;
        EXPECT_EQ(textLines(run.err).size(), 1u) << run.err;
        EXPECT_TRUE(run.err.ends_with("; the file is left as it was\n")) << run.err;
        EXPECT_EQ(run.out.find("wait 1"), std::string::npos) << run.out;
    }

    // A file that the desktop's settings would fill past what is read back:
    // nothing is written, and the file is read as before.
    std::string nearlyFull = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>";
    for (int i = 0; i < 9'990; ++i) nearlyFull += "<key>kept" + std::to_string(i) + "</key><true/>";
    nearlyFull += "</dict>\n</plist>\n";
    std::ofstream(folder + "/" + kSettingsFile) << nearlyFull;
    std::vector<std::string> keys;
    for (int i = 0; i < 20; ++i) keys.push_back("new" + std::to_string(i));
    auto full = runProgram({"session", "--desktop", desktopWith(keys), "--defaults", folder, "--steps", "wait 1"});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "pagrove: --steps: launch: could not write 20 settings (\"new0\", \"new1\" and 18 more) to "
                        "settings file " + folder + "/" + kSettingsFile +
                            ": it would be written out holding a dictionary of more than 10000 entries at byte "
                            "299017, which this program would not read back as it was; the file is left as it was\n");
    EXPECT_EQ(contents(folder + "/" + kSettingsFile), nearlyFull);

    // The launch stores a setting of its own (platform 13 on) with the
    // desktop's, in the same write: 9,900 of them onto a file of 200 other
    // keys is past what is read back, and the launch that fails on it leaves
    // the file as it says, byte for byte.
    std::string others = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>";
    for (int i = 0; i < 200; ++i) others += "<key>other" + std::to_string(i) + "</key><integer>1</integer>";
    others += "</dict>\n</plist>\n";
    const std::string shared = freshFolder("shared");
    std::ofstream(shared + "/" + kSettingsFile) << others;
    std::string many = R"({"defaults": {)";
    for (int i = 0; i < 9'900; ++i) many += (i ? ", \"k" : "\"k") + std::to_string(i) + "\": true";
    std::ofstream(shared + "-desktop.json") << many << "}}";
    auto launch = runProgram({"session", "--desktop", shared + "-desktop.json", "--defaults", shared, "--steps", "wait 1"});
    EXPECT_EQ(launch.status, 1);
    EXPECT_EQ(launch.err.rfind("pagrove: --steps: launch: could not write 9901 settings (", 0), 0u) << launch.err;
    EXPECT_EQ(textLines(launch.err).size(), 1u) << launch.err;
    EXPECT_TRUE(launch.err.ends_with("; the file is left as it was\n")) << launch.err;
    EXPECT_EQ(contents(shared + "/" + kSettingsFile), others);
    EXPECT_EQ(launch.out.find("wait 1"), std::string::npos) << launch.out;
}

namespace {

// What another program reads in a settings file: Python's property-list
// reader (XML through a conforming XML parser, or the binary form), each
// key's value as Python spells it, one to a line; or what it says when it
// cannot read the file. Keys are given in hexadecimal, bytes as they are.
std::string readByPython(const std::string& file, const std::vector<std::string>& keys) {
    std::string command = "python3 -c 'import plistlib, sys\n"
                          "d = plistlib.load(open(sys.argv[1], \"rb\"))\n"
                          "for k in sys.argv[2:]: print(repr(d.get(bytes.fromhex(k).decode(), \"(none)\")))' " +
                          file;
    for (const auto& key : keys) {
        command += ' ';
        for (unsigned char c : key) {
            static const char kHex[] = "0123456789abcdef";
            command += kHex[c >> 4];
            command += kHex[c & 15];
        }
    }
    command += " 2>&1";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
        ::pclose(pipe);
    }
    return out;
}

std::string xmlFile(const std::string& entries, const std::string& encoding = "UTF-8") {
    return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n<plist version=\"1.0\">\n<dict>" + entries +
           "</dict>\n</plist>\n";
}

}  // namespace

// The settings file is shared with other programs: after a run sets a
// setting, what another property-list reader reads in the file is what was
// there before, each value exactly, and the value set.
TEST(SettingsFolder, AnotherReaderReadsEveryValueAsItWas) {
    using namespace platform::testing;
    // A binary file of one entry beside the speed, which the run sets.
    auto binaryWith = [](const std::string& key, const std::string& value) {
        return binaryPlist({dictionary({1, 2}, {3, 4}), key, ascii("scrollingSpeed"), value, ascii("slower")});
    };
    const struct {
        const char* name;
        std::string before;  // the file before the run, if any
        std::string set;     // the value the run sets the speed to
        std::string key;     // and the key of the value looked at
        std::string read;    // as Python reads it
    } cases[] = {
        {"a control character set", "", "\"a\x01" "b\"", "scrollingSpeed", "'a\\x01b'"},
        {"a key with a control character", binaryWith(ascii("a\x19" "b"), ascii("kept")), "fastest", "a\x19" "b",
         "'kept'"},
        {"a key in ISO-8859-1", xmlFile("<key>user.\xE9</key><string>kept</string>", "ISO-8859-1"), "fastest",
         "user.\xC3\xA9", "'kept'"},
        {"a carriage return as a reference", xmlFile("<key>cr</key><string>v&#13;w</string>"), "fastest", "cr",
         "'v\\rw'"},
        {"a carriage return in a binary text", binaryWith(ascii("cr"), ascii("x\ry")), "fastest", "cr", "'x\\ry'"},
        {"raw line ends, read as line feeds", xmlFile("<key>lines</key><string>a\r\nb\rc</string>"), "fastest",
         "lines", "'a\\nb\\nc'"},
        // 2004-03-03T09:46:40 is 100,000,000 seconds after 2001-01-01.
        {"a date with a fraction", binaryWith(ascii("when"), date(100'000'000.5)), "fastest", "when",
         "datetime.datetime(2004, 3, 3, 9, 46, 40, 500000)"},
        {"a real of negative zero", xmlFile("<key>zero</key><real>-0.0</real>"), "fastest", "zero", "-0.0"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = freshFolder("another-reader-" + std::to_string(++n));
        const std::string file = folder + "/" + kSettingsFile;
        if (!c.before.empty()) std::ofstream(file, std::ios::binary) << c.before;
        auto run = runProgram({"session", "--defaults", folder, "--steps", "set scrollingSpeed " + c.set});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(readByPython(file, {c.key}), c.read + "\n");
        // And this program reads it again as it was, and keeps it on the
        // next write.
        auto again = runProgram({"session", "--defaults", folder, "--steps", "set hazeOverWindowOpacity 0.5"});
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(readByPython(file, {c.key, "hazeOverWindowOpacity"}), c.read + "\n0.5\n");
    }

    // A value that no form of the file keeps as text is refused before
    // running, and the file is left as it was.
    const std::string folder = freshFolder("another-reader-refused");
    const std::string file = folder + "/" + kSettingsFile;
    const std::string before = xmlFile("<key>scrollingSpeed</key><string>slower</string>");
    std::ofstream(file, std::ios::binary) << before;
    auto refused = runProgram({"session", "--defaults", folder, "--steps", "set scrollingSpeed \"a\xFF" "b\""});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "pagrove: --steps: step 1: a setting cannot hold bytes that are not UTF-8\n");
    EXPECT_EQ(contents(file), before);
}
