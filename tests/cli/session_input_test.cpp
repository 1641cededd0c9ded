// What a session is given: its script, the settings its desktop file gives,
// and where it keeps them. Mistakes are refused before anything runs; a
// session never reads or writes the user's own settings files.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "app/app_core.h"
#include "app/settings_window.h"
#include "cli/run_program.h"
#include "cli/session.h"
#include "platform/appkit/window.h"
#include "platform/program_state.h"
#include "platform/services/global_shortcuts.h"
#include "platform/ui/hosting_view.h"
#include "support/desktop_fixture.h"

using namespace testing_support;
using platform::DefaultsValue;

namespace {

const std::string kWorkedExample = std::string(PAGROVE_FIXTURES) + "/worked-example.json";
const std::string kWithDefaults = std::string(PAGROVE_FIXTURES) + "/session-defaults.json";

std::string scriptError(const std::string& script) {
    try {
        parseSessionScript(script, "steps.txt");
    } catch (const SessionScriptError& e) {
        return e.what();
    }
    return "(no error)";
}

std::string desktopError(const std::string& json) {
    try {
        loadDesktop(json);
    } catch (const platform::sim::DesktopFileError& e) {
        return e.what();
    }
    return "(no error)";
}

std::size_t lineCount(const std::string& out) {
    return static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n'));
}

// The scroll events the readable trace reports, in all.
std::size_t scrollEvents(const std::string& trace) {
    static const std::regex events("(\\d+) scroll events");
    std::size_t n = 0;
    for (std::sregex_iterator it(trace.begin(), trace.end(), events), end; it != end; ++it)
        n += std::stoul((*it)[1]);
    return n;
}

// Whether the key went down and was taken as the global shortcut.
bool shortcutTaken(const std::string& trace, const std::string& key) {
    return trace.find(key + " down -> Pagrove: taken as the global shortcut") != std::string::npos;
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every file under `folder` with its bytes.
std::map<std::string, std::string> filesUnder(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path().string()] = fileText(entry.path());
    return files;
}

// A settings file in which the shortcut is cleared and scrolling is slowest:
// a session that read it could not engage through the shortcut.
const char* kUserSettings = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>shortcut.toggleWith</key>
	<false/>
	<key>scrollingSpeed</key>
	<string>slowest</string>
</dict>
</plist>
)";

}  // namespace

class SessionInput : public DesktopTest {
protected:
    // Some tests launch Pagrove in this process.
    void TearDown() override { platform::resetProgramState(); }
};

TEST_F(SessionInput, MistakesInStepsAreRefusedWithTheFileTheLineAndTheProblem) {
    loadFixture("three-areas.json");  // windows 7 (Reader) and 9 (Mail)
    struct Case {
        std::string script;
        std::string message;
    } cases[] = {
        {"shortcut\nhodl j 1", "steps.txt: line 2: unknown step \"hodl\""},
        {"shortcut now", "steps.txt: line 1: \"shortcut\" takes nothing"},
        {"tap", "steps.txt: line 1: \"tap\" takes a key"},
        {"press hyper+j", "steps.txt: line 1: unknown key \"hyper+j\""},
        {"release j k", "steps.txt: line 1: \"release\" takes a key"},
        {"hold shift+ 1", "steps.txt: line 1: unknown key \"shift+\""},
        // Times: only 0 to 600 seconds, and plain decimal numbers.
        {"wait 601", "steps.txt: line 1: \"601\" seconds is longer than a step may take: at most 600 seconds"},
        {"hold j 1e300", "steps.txt: line 1: \"1e300\" seconds is longer than a step may take"},
        {"wait -0.5", "steps.txt: line 1: \"-0.5\" is not a time in seconds (0 to 600)"},
        {"wait nan", "steps.txt: line 1: \"nan\" is not a time in seconds"},
        {"hold j inf", "steps.txt: line 1: \"inf\" is not a time in seconds"},
        {"wait 0x10", "steps.txt: line 1: \"0x10\" is not a time in seconds"},
        {"wait 1e400", "steps.txt: line 1: \"1e400\" seconds is longer than a step may take"},
        // Window numbers: 32 bits, whole, and a window that is or may be.
        {"click 4294967298", "steps.txt: line 1: \"4294967298\" is not a window number"},
        {"click -1", "steps.txt: line 1: \"-1\" is not a window number"},
        {"click 1.5", "steps.txt: line 1: \"1.5\" is not a window number"},
        {"click 0", "steps.txt: line 1: \"0\" is not a window number"},
        {"click 99999999999999999999", "is not a window number"},
        {"click 8", "steps.txt: line 1: no window numbered 8 on the desktop (Pagrove's own windows take numbers from 10"},
        {"close 9", "steps.txt: line 1: window 9 belongs to another application (pid 801), not to Pagrove"},
        {"close", "steps.txt: line 1: \"close\" takes a window number"},
        {"activate org.example.Nothing", "steps.txt: line 1: no application \"org.example.Nothing\" on the desktop"},
        {"activate 4294967296", "no application \"4294967296\" on the desktop"},
        {"url", "steps.txt: line 1: \"url\" takes one or more URLs"},
        {"choose", "steps.txt: line 1: \"choose\" takes a menu item's title path"},
        {"screenshot ../x", "steps.txt: line 1: \"../x\" is not a screenshot name: ASCII letters, digits"},
        {"screenshot caf\xc3\xa9", "steps.txt: line 1: \"caf\xc3\xa9\" is not a screenshot name: ASCII letters"},
        {"screenshot a b", "steps.txt: line 1: \"screenshot\" takes a name"},
        // Values of settings.
        {"set scrollingSpeed", "steps.txt: line 1: \"set\" takes a setting's key and a value"},
        {"set", "steps.txt: line 1: \"set\" takes a setting's key and a value"},
        {"set k 1e400", "steps.txt: line 1: the number 1e400 is too large for a setting"},
        {"set k \"open", "steps.txt: line 1: a quoted text is not closed"},
        {"set k \"a\"b", "steps.txt: line 1: a quoted text ends at its closing quote"},
        {"set shortcut.toggleWith {\"carbonKeyCode\": 70000, \"carbonModifiers\": 0}",
         "steps.txt: line 1: not a shortcut: expected {\"carbonKeyCode\": 0 to 65535"},
        {"set shortcut.toggleWith {", "steps.txt: line 1: not a shortcut"},
        {std::string("set k a\0b", 9), "steps.txt: line 1: a setting cannot hold a NUL byte"},
        {"set scrollingSpeed \"a\xFF\"", "steps.txt: line 1: a setting cannot hold bytes that are not UTF-8"},
        {"set \xC3 1", "steps.txt: line 1: a setting cannot hold bytes that are not UTF-8"},
        // What a message quotes stays readable: a NUL shows, a long word is cut.
        {std::string("tap j\0k", 7), "steps.txt: line 1: unknown key \"j\\0k\" (keys are named like"},
        {std::string(100, 'x'), "steps.txt: line 1: unknown step \"" + std::string(80, 'x') + "...\" (pagrove --help"},
    };
    for (const auto& c : cases) {
        const std::string error = scriptError(c.script);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.script << "\n  gave: " << error;
    }
    // At the limits: fine.
    EXPECT_EQ(parseSessionScript("wait 600; hold j 0; click 7; click 10; click 4294967295; close 10", "s").size(), 6u);
}

TEST_F(SessionInput, QuotesKeepSeparatorsAndCommentsInAValue) {
    const auto steps = parseSessionScript("set areasColor \"a; b # c\"  # a comment\nset scrollingSpeed  two words  ; tap j", "s");
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].arguments, (std::vector<std::string>{"areasColor", "\"a; b # c\""}));
    EXPECT_EQ(steps[1].arguments, (std::vector<std::string>{"scrollingSpeed", "two words"}));
    EXPECT_EQ(steps[2].line, 2);
    EXPECT_EQ(steps[2].verb, "tap");
}

TEST_F(SessionInput, SetStoresWhatTheTextSays) {
    struct Case {
        const char* key;
        const char* text;
        DefaultsValue value;
    } cases[] = {
        {"n", "-3", std::int64_t{-3}},
        {"n", "+5", std::int64_t{5}},
        {"n", "0", std::int64_t{0}},
        {"n", "9223372036854775807", std::int64_t{9223372036854775807}},
        {"n", "-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"n", "9223372036854775808", 9223372036854775808.0},  // past 64 bits: a double
        {"n", "1e300", 1e300},
        {"n", "-1e300", -1e300},
        {"n", "0.28", 0.28},
        {"n", ".5", 0.5},
        {"n", "2.", 2.0},
        {"n", "1e-400", 0.0},  // below the smallest double: as near as it gets
        {"b", "true", true},
        {"b", "false", false},
        {"t", "fastest", std::string("fastest")},
        {"t", "True", std::string("True")},
        {"t", "nan", std::string("nan")},
        {"t", "inf", std::string("inf")},
        {"t", "1e", std::string("1e")},
        {"t", "0x10", std::string("0x10")},
        {"t", "two words", std::string("two words")},
        {"t", "\"3\"", std::string("3")},
        {"t", "\"true\"", std::string("true")},
        {"t", "\"\"", std::string("")},
        {"t", R"("say \"hi\" \\ there")", std::string(R"(say "hi" \ there)")},
        {"t", "{\"carbonKeyCode\": 1}", std::string("{\"carbonKeyCode\": 1}")},  // not a shortcut key: a text
        // A control character is kept (in the binary form of the file).
        {"t", "a\x01" "b", std::string("a\x01" "b")},
        {"t", "\xC3\xA9", std::string("\xC3\xA9")},
        {"shortcut.toggleWith", "{\"carbonKeyCode\": 122, \"carbonModifiers\": 0}",
         std::string("{\"carbonKeyCode\": 122, \"carbonModifiers\": 0}")},
        {"shortcut.toggleWith", "false", false},
        {"shortcut.toggleWith", "\"not a shortcut\"", std::string("not a shortcut")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.text);
        EXPECT_EQ(sessionSettingValue(c.key, c.text), c.value);
    }
}

// The settings a desktop file gives: each kind of value reaches the store as
// it is; each mistake is named by its place in the file.
TEST_F(SessionInput, TheDesktopsDefaultsObject) {
    loadDesktop(R"({"defaults": {"n": -3, "big": 18446744073709551615, "x": 1e300, "f": 0.28, "b": true,
                   "t": "fastest", "shortcut.toggleWith": {"carbonModifiers": 4352, "carbonKeyCode": 49}}})");
    platform::sim::applyDesktopDefaults(desktop());
    const auto& store = platform::UserDefaults::standard();
    EXPECT_EQ(store.object("n"), DefaultsValue(std::int64_t{-3}));
    EXPECT_EQ(store.object("big"), DefaultsValue(18446744073709551615.0));
    EXPECT_EQ(store.object("x"), DefaultsValue(1e300));
    EXPECT_EQ(store.object("f"), DefaultsValue(0.28));
    EXPECT_EQ(store.object("b"), DefaultsValue(true));
    EXPECT_EQ(store.object("t"), DefaultsValue(std::string("fastest")));
    // A shortcut is kept in the form the recorder keeps it in.
    EXPECT_EQ(store.object("shortcut.toggleWith"),
              DefaultsValue(std::string("{\"carbonKeyCode\":49,\"carbonModifiers\":4352}")));
    // A shortcut's other members are kept and do nothing, as in a settings
    // file; any value but a shortcut is no shortcut, not the default one.
    const struct {
        const char* value;
        std::optional<platform::Shortcut> reads;
    } shortcuts[] = {
        {R"({"carbonKeyCode": 49, "carbonModifiers": 4352, "note": [1]})", platform::Shortcut{49, 4352}},
        {"true", std::nullopt},
        {"7", std::nullopt},
        {R"("space")", std::nullopt},
    };
    for (const auto& c : shortcuts) {
        SCOPED_TRACE(c.value);
        loadDesktop(std::string(R"({"defaults": {"shortcut.toggleWith": )") + c.value + "}}");
        platform::sim::applyDesktopDefaults(desktop());
        EXPECT_EQ(platform::GlobalShortcuts::shared().shortcut(toggleWith), c.reads);
    }

    struct Case {
        const char* json;
        const char* message;
    } cases[] = {
        {R"({"defaults": 3})", "test desktop: at /defaults: expected an object of settings"},
        {R"({"defaults": {"a": null}})", "test desktop: at /defaults/a: expected true or false, a number or a text"},
        {R"({"defaults": {"a": [1]}})", "at /defaults/a: expected true or false, a number or a text"},
        {R"({"defaults": {"a": {"carbonKeyCode": 49, "carbonModifiers": 0}}})", "at /defaults/a: expected true"},
        {R"({"defaults": {"ok": 1, "a/b~": null}})", "at /defaults/a~1b~0: expected true"},
        {R"({"defaults": {"": true}})", "at /defaults/: a setting's key is empty"},
        {R"({"defaults": {"a\u0000b": true}})", "at /defaults/a\\u0000b: a setting's key holds a NUL byte"},
        {R"({"defaults": {"t": "a\u0000b"}})", "at /defaults/t: a setting's text holds a NUL byte"},
        {R"({"defaults": {"shortcut.toggleWith": {"carbonKeyCode": 70000, "carbonModifiers": 0}}})",
         "at /defaults/shortcut.toggleWith: expected a shortcut {\"carbonKeyCode\": 0 to 65535"},
        {R"({"defaults": {"shortcut.toggleWith": {"carbonKeyCode": 49}}})",
         "at /defaults/shortcut.toggleWith: expected a shortcut"},
        {R"({"defaults": {"shortcut.toggleWith": null}})", "at /defaults/shortcut.toggleWith: expected a shortcut"},
        {R"({"defaults": {"x": 1e400}})", "test desktop: at line 1, column 20: the number 1e400 is too large to hold"},
    };
    for (const auto& c : cases) {
        const std::string error = desktopError(c.json);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.json << "\n  gave: " << error;
    }
}

// The program as a user runs it: a mistake is told with the file and line,
// nothing runs, and the exit status says so.
TEST_F(SessionInput, TheProgramRefusesABadScriptOrDesktopBeforeAnythingRuns) {
    const std::string folder = freshFolder("bad-input");
    const std::string script = folder + "/steps.txt";
    std::ofstream(script) << "shortcut\nhold j 0.5\nwait 3600\n";
    auto run = runProgram({"session", "--script", script});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(script + ": line 3: \"3600\" seconds is longer than a step may take"), std::string::npos)
        << run.err;

    run = runProgram({"session", "--steps", "shortcut; click 4294967298"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("--steps: step 2: \"4294967298\" is not a window number"), std::string::npos) << run.err;

    const std::string desktop = folder + "/desktop.json";
    std::ofstream(desktop) << "{\n  \"defaults\": {\"scrollingSpeed\": [\"fastest\"]}\n}\n";
    for (const char* command : {"session", "areas"}) {
        run = runProgram({command, "--desktop", desktop});
        EXPECT_EQ(run.status, 2) << command;
        EXPECT_EQ(run.out, "") << command;
        EXPECT_NE(run.err.find(desktop + ": at /defaults/scrollingSpeed: expected true or false, a number or a text"),
                  std::string::npos)
            << run.err;
    }

    std::ofstream(folder + "/a-file") << "x";
    run = runProgram({"session", "--defaults", folder + "/a-file", "--steps", "shortcut"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--defaults " + folder + "/a-file: is not a folder"), std::string::npos) << run.err;
    std::filesystem::remove_all(folder);
}

// The desktop's settings reach the session and `areas`: only areas with
// scroll bars, the fastest speed and F1 as the shortcut.
TEST_F(SessionInput, TheDesktopsSettingsReachTheSessionAndTheAreasCommand) {
    auto session = runProgram({"session", "--desktop", kWithDefaults, "--steps", "shortcut; hold j 0.25"});
    ASSERT_EQ(session.status, 0) << session.err;
    EXPECT_EQ(session.err, "");
    EXPECT_TRUE(shortcutTaken(session.out, "f1")) << session.out.substr(0, 3000);
    // Some 4,200 events a second at the fastest speed; 1,000 at the default.
    EXPECT_GT(scrollEvents(session.out), 1000u) << session.out.substr(0, 3000);

    auto areas = runProgram({"areas", "--json", "--desktop", kWithDefaults});
    ASSERT_EQ(areas.status, 0) << areas.err;
    EXPECT_EQ(lineCount(areas.out), 1u) << areas.out;
}

// Whatever HOME, XDG_CONFIG_HOME and PAGROVE_DEFAULTS_DIR name, a session
// neither reads nor writes the settings files there; with --defaults DIR it
// keeps its settings in DIR, from one run to the next.
TEST_F(SessionInput, ASessionNeverTouchesTheUsersSettings) {
    const std::string user = freshFolder("user");
    const std::string domain = std::string(platform::kPagroveBundleIdentifier) + ".plist";
    for (const char* place : {"/home/.config/pagrove", "/xdg/pagrove", "/env"}) {
        std::filesystem::create_directories(user + place);
        std::ofstream(user + place + "/" + domain) << kUserSettings;
    }
    const std::vector<std::pair<std::string, std::string>> environment = {
        {"HOME", user + "/home"}, {"XDG_CONFIG_HOME", user + "/xdg"}, {"PAGROVE_DEFAULTS_DIR", user + "/env"}};
    const auto before = filesUnder(user);

    const std::string steps = "shortcut; tap escape; set scrollingSpeed fastest; set hideMenuBarIcon true; "
                              "set shortcut.toggleWith false";
    for (const char* command : {"session", "areas"}) {
        const bool session = command == std::string("session");
        auto run = session ? runProgram({"session", "--desktop", kWorkedExample, "--steps", steps}, environment)
                           : runProgram({"areas", "--desktop", kWorkedExample}, environment);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        // The cleared shortcut was not read: the shortcut engages.
        if (session) {
            EXPECT_TRUE(shortcutTaken(run.out, "control+command+space")) << run.out.substr(0, 2000);
        }
    }
    EXPECT_EQ(filesUnder(user), before);

    // With --defaults the writes land in DIR, and the next run reads them.
    const std::string kept = freshFolder("kept");
    auto first = runProgram({"session", "--defaults", kept, "--steps", steps}, environment);
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string stored = fileText(kept + "/" + domain);
    EXPECT_NE(stored.find("<key>scrollingSpeed</key>"), std::string::npos) << stored;
    EXPECT_NE(stored.find("<string>fastest</string>"), std::string::npos) << stored;
    EXPECT_NE(stored.find("<key>hideMenuBarIcon</key>"), std::string::npos) << stored;
    auto second = runProgram({"session", "--defaults", kept, "--steps", "shortcut"}, environment);
    // Nothing to press is a step that failed.
    EXPECT_EQ(second.status, 1) << second.err;
    EXPECT_EQ(second.err, "pagrove: --steps: step 1: no shortcut is recorded, so there is nothing to press\n");
    EXPECT_FALSE(shortcutTaken(second.out, "control+command+space")) << second.out.substr(0, 2000);
    EXPECT_NE(second.out.find("session: error: no shortcut is recorded"), std::string::npos) << second.out.substr(0, 2000);
    EXPECT_EQ(filesUnder(user), before);
    std::filesystem::remove_all(user);
    std::filesystem::remove_all(kept);
}

// `pagrove` alone plays the demonstration on the sample desktop, to its
// last step, and exits cleanly.
TEST_F(SessionInput, WithoutArgumentsTheProgramPlaysTheDemonstration) {
    const std::string folder = freshFolder("no-arguments");
    // The demonstration's pictures go into ./out: run it in a folder of its own.
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    auto run = runProgram({});
    std::filesystem::current_path(here);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Launch first, then every step of the demonstration, in order, each on
    // a line of its own that starts with its time.
    std::vector<std::string> expected = {"launch"};
    loadDesktop(platform::sim::builtInSampleDesktop());
    for (const auto& step : parseSessionScript(demoSessionScript(), "demonstration")) {
        std::string text = step.verb;
        for (const auto& a : step.arguments) text += " " + a;
        expected.push_back(text);
    }
    std::vector<std::string> steps;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        const auto mark = line.find("s  ");
        if (mark == std::string::npos || mark == 0 ||
            line.find_first_not_of("0123456789.") != mark)
            continue;
        for (const auto& text : expected)
            if (line.compare(mark + 3, text.size(), text) == 0 &&
                (line.size() == mark + 3 + text.size() || line[mark + 3 + text.size()] == ':')) {
                steps.push_back(text);
                break;
            }
    }
    EXPECT_EQ(steps, expected) << run.out.substr(0, 4000);
    EXPECT_TRUE(std::filesystem::exists(folder + "/out/engaged.png"));
    std::filesystem::remove_all(folder);

    // Steps given, even none, are no request for the demonstration.
    const std::string empty = freshFolder("empty-script") + "/empty.txt";
    std::ofstream{empty};
    for (const char* option : {"--steps", "--script"}) {
        auto none = runProgram({"session", option, option == std::string("--steps") ? "" : empty});
        EXPECT_EQ(none.status, 0) << option << ": " << none.err;
        EXPECT_NE(none.out.find("s  launch"), std::string::npos) << option << ": " << none.out;
        EXPECT_EQ(none.out.find("s  shortcut"), std::string::npos) << option << ": " << none.out;
    }
    std::filesystem::remove_all(std::filesystem::path(empty).parent_path());
}

// `set` writes the store as another program would: the settings window shows
// the new value, and no control's action runs (no preview), whereas the
// user's pick in the window runs its action.
TEST_F(SessionInput, SetIsAnOutsideWriteThatRunsNoControlsAction) {
    loadFixture("three-areas.json");
    std::ostringstream trace;
    runSession(parseSessionScript("reopen; set areasColor voiceOver; set nonPrimaryAreasOpacity 0.2", "s"),
               SessionOptions{}, trace);
    auto engages = [] {
        std::size_t n = 0;
        for (const auto& post : platform::sim::Desktop::current().distributedPosts) n += post.name == "PagroveDidEngage";
        return n;
    };
    platform::NSWindow* settings = nullptr;
    for (platform::NSWindow* w : platform::WindowServer::shared().windows())
        if (w->title() == SettingsScene::kTitle && w->isVisible()) settings = w;
    ASSERT_TRUE(settings) << trace.str();
    auto* host = dynamic_cast<platform::ui::NSHostingView*>(settings->contentView().get());
    ASSERT_TRUE(host);
    ASSERT_TRUE(host->selectTab("Looks"));
    std::string shown;
    for (const auto& control : host->controls())
        if (control.label == "Color:") shown = control.value;
    EXPECT_EQ(shown, "VoiceOver");
    // A session streams what happens rather than keeping it: the trace tells.
    EXPECT_EQ(trace.str().find("posted PagroveDidEngage"), std::string::npos) << trace.str();
    EXPECT_EQ(engages(), 0u);

    ASSERT_TRUE(host->pick("Color:", "macOS Accent color"));
    EXPECT_EQ(engages(), 1u);
}
