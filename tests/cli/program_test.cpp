// The pagrove program run as a process: it must get through a session to the
// last step and exit with status 0 and nothing on standard error, which under
// the sanitizers also means no report at start-up or exit.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "cli/journal_lines.h"
#include "cli/run_program.h"
#include "cli/session.h"
#include "support/desktop_fixture.h"

using namespace testing_support;

namespace {

// The readable trace's last step: its lines that do not start with a space
// begin the steps.
std::string lastStepHeader(const std::string& out) {
    std::string last;
    for (const auto& line : textLines(out))
        if (!line.empty() && line[0] != ' ') last = line;
    return last;
}

// The readable trace's lines from the step `header` begins to the next.
std::string readableStep(const std::string& out, std::size_t index) {
    std::string step;
    std::size_t seen = 0;
    for (const auto& line : textLines(out)) {
        if (!line.empty() && line[0] != ' ') ++seen;
        if (seen == index + 1) step += line + "\n";
    }
    return step;
}

const std::string kWorkedExample = std::string(PAGROVE_FIXTURES) + "/worked-example.json";

}  // namespace

class Program : public DesktopTest {};

TEST_F(Program, RunsASessionToTheLastStepAndExitsCleanly) {
    const std::string out = freshFolder("pictures");
    auto run = runProgram({"session", "--desktop", kWorkedExample, "--json", "--out", out, "--steps",
                           "shortcut; tap tab; hold j 0.25; screenshot engaged; tap escape"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto lines = scriptSteps(run.out);
    ASSERT_EQ(lines.size(), 5u) << run.out;
    EXPECT_TRUE(has(lines[0], note("engagement", "engaged, 2 areas outlined"))) << run.out;
    EXPECT_TRUE(has(lines[3], note("session", "wrote " + out + "/engaged.png"))) << run.out;
    EXPECT_EQ(lines[4].text, "tap escape");
    EXPECT_TRUE(has(lines[4], note("engagement", "disengaged"))) << run.out;
    EXPECT_TRUE(std::filesystem::exists(out + "/engaged.png"));

    // The demonstration on the built-in desktop, as scripts/run.sh runs it,
    // gets to its last step.
    platform::sim::loadDesktopJson(desktop(), platform::sim::builtInSampleDesktop(), "sample");
    const SessionStep last = parseSessionScript(demoSessionScript(), "demonstration").back();
    std::string lastStep = last.verb;
    for (const auto& a : last.arguments) lastStep += " " + a;
    auto demo = runProgram({"session", "--out", out});
    EXPECT_EQ(demo.status, 0) << demo.err;
    EXPECT_EQ(demo.err, "");
    EXPECT_NE(lastStepHeader(demo.out).find("s  " + lastStep), std::string::npos) << demo.out;
    std::filesystem::remove_all(out);
}

// Bytes that are not UTF-8, in a step or in the folder a picture goes to,
// cannot go into JSON as they are: each becomes U+FFFD and the trace goes on.
TEST_F(Program, TextThatIsNotUtf8IsReplacedInTheJsonTrace) {
    // A setting of such bytes is kept by no settings file: refused before
    // running, the trace empty.
    auto step = runProgram({"session", "--json", "--steps", "set areasColor \xff"});
    EXPECT_EQ(step.status, 2);
    EXPECT_EQ(step.err, "pagrove: --steps: step 1: a setting cannot hold bytes that are not UTF-8\n");
    EXPECT_EQ(step.out, "");

    const std::string parent = freshFolder("not-utf8");
    auto path = runProgram({"session", "--json", "--out", parent + "/\xff", "--steps", "screenshot a"});
    EXPECT_EQ(path.status, 0) << path.err;
    auto lines = scriptSteps(path.out);
    ASSERT_EQ(lines.size(), 1u) << path.out;
    EXPECT_TRUE(has(lines[0], note("session", "wrote " + parent + "/\xEF\xBF\xBD/a.png"))) << path.out;
    // The file itself keeps the name it was given.
    EXPECT_TRUE(std::filesystem::exists(parent + "/\xff/a.png"));
    std::filesystem::remove_all(parent);
}

// A picture lands only where it is named: a link in its place is refused,
// not followed, and a picture that cannot be written says why.
TEST_F(Program, APictureIsWrittenOnlyWhereItIsNamedOrSaysWhyNot) {
    const std::string out = freshFolder("linked-pictures");
    const std::string outside = freshFolder("outside") + "/target.png";
    std::ofstream(outside) << "not ours";
    std::filesystem::create_symlink(outside, out + "/a.png");
    auto said = [](const ProgramRun& run, const std::string& text) {
        return (run.out + run.err).find(text) != std::string::npos;
    };
    const std::string refused = ": it is a symbolic link, which a picture does not follow or replace";

    auto screenshot = runProgram({"session", "--out", out, "--steps", "screenshot b; screenshot a"});
    EXPECT_TRUE(said(screenshot, "wrote " + out + "/b.png")) << screenshot.out;
    EXPECT_TRUE(said(screenshot, "could not write " + out + "/a.png" + refused)) << screenshot.out << screenshot.err;
    auto picture = runProgram({"session", "--out", out, "--steps", "settings; picture a"});
    EXPECT_TRUE(said(picture, "could not write " + out + "/a.png" + refused)) << picture.out << picture.err;
    std::ifstream in(outside);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not ours");
    EXPECT_TRUE(std::filesystem::is_symlink(out + "/a.png"));
    // Only the pictures named: no temporary file stays behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), {}), 2);

    std::filesystem::remove_all(out);
    std::filesystem::remove_all(std::filesystem::path(outside).parent_path());
}

TEST_F(Program, AScriptThatIsAFolderOrMissingIsReportedAndNothingRuns) {
    const std::string folder = freshFolder("script-folder");
    struct Case {
        std::string script, message;
    } cases[] = {
        {folder, folder + ": is a folder, not a script file"},
        {folder + "/missing.txt", folder + "/missing.txt: cannot be read"},
    };
    for (const auto& c : cases) {
        auto run = runProgram({"session", "--script", c.script});
        EXPECT_EQ(run.status, 2) << c.script;
        EXPECT_EQ(run.out, "") << c.script;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    std::filesystem::remove_all(folder);
}

namespace {

// The built-in sample desktop, with the accessibility permission not granted.
// The sample desktop with one more top-level field, written into `folder`.
std::string sampleDesktopWith(const std::string& folder, const std::string& field) {
    std::string text = platform::sim::builtInSampleDesktop();
    text.insert(text.find('{') + 1, field + ",");
    const std::string path = folder + "/desktop.json";
    std::ofstream(path) << text;
    return path;
}

std::string untrustedSampleDesktop(const std::string& folder) {
    return sampleDesktopWith(folder, "\"trusted\": false");
}

}  // namespace

// The settings are called Preferences before platform version 13, in the
// status menu as everywhere else.
TEST_F(Program, TheStatusMenuNamesTheSettingsAfterThePlatformVersion) {
    struct Case {
        const char* version;
        const char* item;
        const char* otherItem;
    };
    for (const Case& c : {Case{"12.7", "Preferences...", "Settings..."}, Case{"13.0", "Settings...", "Preferences..."},
                          Case{"14.2", "Settings...", "Preferences..."}}) {
        SCOPED_TRACE(c.version);
        const std::string folder = freshFolder(std::string("platform-") + c.version);
        auto run = runProgram({"session", "--json", "--desktop",
                               sampleDesktopWith(folder, std::string("\"platformVersion\": \"") + c.version + "\""),
                               "--steps", "menu"});
        EXPECT_EQ(run.status, 0) << run.err;
        const auto lines = scriptSteps(run.out);
        ASSERT_EQ(lines.size(), 1u) << run.out;
        const std::string events = nlohmann::json(lines[0].entries).dump();
        EXPECT_NE(events.find(std::string("items: ") + c.item), std::string::npos) << events;
        EXPECT_EQ(events.find(c.otherItem), std::string::npos) << events;
    }
}

TEST_F(Program, WithoutPermissionThePanelShowsAndAGrantStartsTheCore) {
    const std::string folder = freshFolder("untrusted");
    auto run = runProgram({"session", "--out", folder, "--desktop", untrustedSampleDesktop(folder), "--steps",
                           "screenshot panel; shortcut; activate com.brave.Browser; grant; activate com.brave.Browser; "
                           "activate 301; shortcut; revoke; shortcut"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string launch = readableStep(run.out, 0);
    EXPECT_NE(launch.find("0s  launch"), std::string::npos) << run.out;
    EXPECT_NE(launch.find("permission panel (window 5) shows"), std::string::npos) << run.out;
    EXPECT_EQ(launch.find("core: started"), std::string::npos) << run.out;

    std::vector<std::string> steps;
    for (std::size_t i = 1; i <= 9; ++i) steps.push_back(readableStep(run.out, i));
    EXPECT_NE(steps[8], "") << run.out;
    EXPECT_TRUE(std::filesystem::exists(folder + "/panel.png"));
    auto contains = [](const std::string& step, const std::string& text) { return step.find(text) != std::string::npos; };
    // Before the grant no shortcut is registered: the key goes to Pagrove,
    // whose panel is not key.
    EXPECT_TRUE(contains(steps[1],
                         "control+command+space down -> Pagrove: reached the application, which has no key window"))
        << steps[1];
    EXPECT_FALSE(contains(steps[1], "engagement:")) << steps[1];
    // An activation opens up nothing before the core runs, and does after
    // the grant: the observer was there from the launch.
    EXPECT_FALSE(contains(steps[2], "wrote AXEnhancedUserInterface")) << steps[2];
    EXPECT_TRUE(contains(steps[3], "core: started")) << steps[3];
    EXPECT_TRUE(contains(steps[3], "permission panel (window 5) hidden")) << steps[3];
    EXPECT_TRUE(contains(steps[4], "wrote AXEnhancedUserInterface = true in Brave Browser")) << steps[4];
    EXPECT_TRUE(contains(steps[6], "control+command+space down -> Pagrove: taken as the global shortcut")) << steps[6];
    EXPECT_TRUE(contains(steps[6], "engagement: engaged, 4 areas outlined")) << steps[6];
    // Losing the permission stops the keyboard and shows the panel again;
    // the engaged overlay stays.
    EXPECT_TRUE(contains(steps[7], "core: keyboard handling stopped")) << steps[7];
    EXPECT_TRUE(contains(steps[7], "permission panel (window 5) shows")) << steps[7];
    EXPECT_FALSE(contains(steps[8], "disengaged")) << steps[8];
    EXPECT_FALSE(contains(steps[8], "taken as the global shortcut")) << steps[8];
}

TEST_F(Program, AUrlTogglesAndAnActivationOpensUpTheCataloguedApplication) {
    auto run = runProgram({"session", "--json", "--steps",
                           "url pagrove://toggle; url pagrove://TOGGLE; url pagrove://toggle; "
                           "activate com.brave.Browser; activate 302; menu; choose Quit"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto lines = scriptSteps(run.out);
    ASSERT_EQ(lines.size(), 7u) << run.out;
    EXPECT_TRUE(has(lines[0], note("engagement", "engaged, 4 areas outlined"))) << run.out;
    // A command in capitals does nothing, and the trace says so.
    ASSERT_EQ(lines[1].entries.size(), 1u) << run.out;
    EXPECT_TRUE(has(lines[1], note("session", "Pagrove was handed \"pagrove://TOGGLE\" and changed nothing: it is "
                                              "still engaged")))
        << run.out;
    EXPECT_TRUE(has(lines[2], note("engagement", "disengaged"))) << run.out;
    EXPECT_TRUE(has(lines[3], {{"kind", "application"}, {"change", "activated"}, {"name", "Brave Browser"}})) << run.out;
    EXPECT_TRUE(has(lines[3], {{"kind", "write"}, {"attribute", "AXEnhancedUserInterface"}, {"value", "true"}}))
        << run.out;
    EXPECT_TRUE(has(lines[4], {{"kind", "application"}, {"change", "activated"}, {"name", "File Browser"}})) << run.out;
    EXPECT_FALSE(has(lines[4], {{"kind", "write"}})) << run.out;
    EXPECT_TRUE(has(lines[6], {{"kind", "application"}, {"change", "terminated"}, {"name", "Pagrove"}})) << run.out;
}

// A key reaches the bindings before it counts as the last key: a g typed
// once scrolls nothing, the next one goes to the top.
TEST_F(Program, OnlyTheSecondGScrollsToTheTop) {
    auto run = runProgram({"session", "--desktop", kWorkedExample, "--steps",
                           "shortcut; hold j 0.3; hold g 0.1; hold g 0.1"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string once = readableStep(run.out, 3), twice = readableStep(run.out, 4);
    EXPECT_NE(once.find("g down -> Pagrove: handled"), std::string::npos) << run.out;
    EXPECT_EQ(once.find("scroll events"), std::string::npos) << once;
    EXPECT_NE(twice.find("(0, 32767) px"), std::string::npos) << twice;
}

// A capital letter is the letter with Shift: G goes to the bottom, as the
// README's keys have it. The first area of the fixture is 570 high with
// content 5000 high, so its bottom is at 4430.
TEST_F(Program, ACapitalGGoesToTheBottom) {
    const std::string threeAreas = std::string(PAGROVE_FIXTURES) + "/three-areas.json";
    for (const char* key : {"G", "shift+g", "shift+G"}) {
        auto run = runProgram({"session", "--desktop", threeAreas, "--steps", std::string("shortcut; hold ") + key + " 0.1"});
        EXPECT_EQ(run.status, 0) << run.err;
        const std::string held = readableStep(run.out, 2);
        EXPECT_NE(held.find("shift+g down -> Pagrove: handled"), std::string::npos) << held;
        EXPECT_NE(held.find("area at (100, 80) scrolled to (0, 4430)"), std::string::npos) << key << "\n" << held;
    }
}

TEST_F(Program, AMistakeInTheScriptIsReportedBeforeAnythingRuns) {
    struct Case {
        const char* steps;
        const char* message;
    } cases[] = {
        {"shortcut\nactivate org.example.Nothing", "--steps: step 2: no application \"org.example.Nothing\" on the desktop"},
        {"shortcut; activate 999", "--steps: step 2: no application \"999\" on the desktop"},
        {"close 4294967296", "step 1: \"4294967296\" is not a window number"},
        {"tap fn+hyper", "step 1: unknown key \"fn+hyper\""},
        {"url pagrove://toggle ://", "step 1: \"://\" is not a URL"},
        {"quit; tap j", "step 2: \"tap\" comes after \"quit\" (step 1), when Pagrove has ended"},
        {"set scrollingSped fastest", "step 1: no setting \"scrollingSped\" (did you mean scrollingSpeed?)"},
        {"menu now", "step 1: \"menu\" takes nothing"},
        {"choose", "step 1: \"choose\" takes a menu item's title path"},
        // An unclosed quote is placed at its own step; an empty step counts for nothing.
        {"shortcut; tap j; url \"pagrove://toggle", "--steps: step 3: a quoted text is not closed"},
        {"shortcut;; set areasColor \"red", "--steps: step 2: a quoted text is not closed"},
        {"hodl j 1", "step 1: unknown step \"hodl\" (did you mean hold? pagrove --help lists the steps)"},
        {"shortcut; Shortcut", "step 2: unknown step \"Shortcut\" (did you mean shortcut? pagrove --help lists the steps)"},
        {"scroll", "step 1: unknown step \"scroll\" (pagrove --help lists the steps)"},
    };
    for (const auto& c : cases) {
        auto run = runProgram({"session", "--steps", c.steps});
        EXPECT_EQ(run.status, 2) << c.steps;
        EXPECT_EQ(run.out, "") << c.steps;   // not even the launch
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

// --steps is one line, where a comment runs to the end: one that would take
// steps after its ';' along is refused, naming what it hides. A comment
// with nothing after it, a quoted '#', and a script file's comments pass.
TEST_F(Program, ACommentInStepsHidesNoStep) {
    const std::string folder = freshFolder("comments");
    const std::string script = folder + "/steps.txt";
    std::ofstream(script) << "shortcut # engage; hold j 1\ntap escape\n";
    const std::string advice = "; write a step's '#' in \"quotes\", or put the steps with their comments in a "
                               "--script file\n";
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err;
        const char* lastStep;   // the last step traced (its line and text), when it runs
    } cases[] = {
        {{"--steps", "shortcut # engage; hold j 1"}, 2,
         "pagrove: --steps: step 1: the comment \"# engage; hold j 1\" runs to the end of the line, so the steps "
         "after its ';' (\"hold j 1\") would not run" + advice, nullptr},
        {{"--steps", "# first;tap j; tap k"}, 2,
         "pagrove: --steps: step 1: the comment \"# first;tap j; tap k\" runs to the end of the line, so the steps "
         "after its ';' (\"tap j; tap k\") would not run" + advice, nullptr},
        {{"--steps", "wait 1; tap j # then k\ntap k"}, 0, "", "3: tap k"},
        {{"--steps", "shortcut; hold j 0.1 # scroll a little"}, 0, "", "2: hold j 0.1"},
        {{"--steps", "shortcut # engage;  "}, 0, "", "1: shortcut"},
        {{"--steps", "url \"pagrove://toggle#a;b\""}, 0, "", "1: url \"pagrove://toggle#a;b\""},
        {{"--script", script}, 0, "", "2: tap escape"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        std::vector<std::string> arguments = {"session", "--json"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        auto run = runProgram(arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        if (!c.lastStep) {
            EXPECT_EQ(run.out, "");
            continue;
        }
        const auto steps = scriptSteps(run.out);
        ASSERT_FALSE(steps.empty()) << run.out;
        EXPECT_EQ(std::to_string(steps.back().line) + ": " + steps.back().text, c.lastStep);
    }
    std::filesystem::remove_all(folder);
}

namespace {

// A command of the docs cut into its words as a shell would: spaces part
// them, "double quotes" keep them together. `echo "TEXT" | ` before it is
// what its standard input holds.
struct Example {
    std::vector<std::string> arguments;
    std::string input;
};

std::vector<std::string> shellWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, inWord = false;
    for (char c : text) {
        if (c == '"') quoted = !quoted, inWord = true;
        else if (c == ' ' && !quoted) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else word += c, inWord = true;
    }
    if (inWord) words.push_back(word);
    return words;
}

Example example(const std::string& command, const std::string& folder) {
    Example e;
    std::string text = command;
    // The examples' folders under /tmp become a folder of the test's own.
    for (std::size_t at = 0; (at = text.find("/tmp/", at)) != std::string::npos; at += folder.size() + 1)
        text.replace(at, 5, folder + "/");
    if (text.rfind("echo ", 0) == 0) {
        const auto bar = text.find(" | ");
        const auto words = shellWords(text.substr(5, bar - 5));
        for (const auto& w : words) e.input += (e.input.empty() ? "" : " ") + w;
        e.input += "\n";
        text = text.substr(bar + 3);
    }
    e.arguments = shellWords(text);
    e.arguments.erase(e.arguments.begin());   // "pagrove"
    return e;
}

std::string readmeText() {
    std::ifstream in(std::string(PAGROVE_FIXTURES) + "/../../README.md");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// Every example of the help and the README runs as written, from a folder
// that holds nothing of the project, and prints what the README shows.
TEST_F(Program, TheExamplesOfTheHelpAndTheReadmeRunAsWritten) {
    const std::string folder = freshFolder("examples");
    // The help's examples: commands, and steps to run on their own.
    auto help = runProgram({"--help"});
    ASSERT_EQ(help.status, 0) << help.err;
    std::vector<std::string> commands, steps;
    for (const auto& line : textLines(help.out)) {
        const auto at = line.find("e.g. ");
        if (at == std::string::npos || line.find_first_not_of(' ') != at) continue;
        const std::string text = line.substr(at + 5);
        (text.rfind("pagrove", 0) == 0 || text.rfind("echo ", 0) == 0 ? commands : steps).push_back(text);
    }
    EXPECT_GE(steps.size(), 20u);
    for (const auto& step : steps) {
        auto run = runProgram({"session", "--out", folder, "--steps", step});
        EXPECT_EQ(run.status, 0) << step << "\n" << run.err;
    }
    // The README's, with the output it shows.
    struct Shown {
        std::string command, output;
    };
    std::vector<Shown> shown;
    bool inBlock = false;
    for (const auto& line : textLines(readmeText())) {
        if (line.rfind("```", 0) == 0) {
            inBlock = line == "```console";
            continue;
        }
        if (!inBlock) continue;
        if (line.rfind("$ ", 0) == 0) shown.push_back({line.substr(2), ""});
        else if (!shown.empty()) shown.back().output += line + "\n";
    }
    EXPECT_GE(shown.size(), 5u);
    for (const auto& s : shown) commands.push_back(s.command);
    ASSERT_NE(std::find(commands.begin(), commands.end(), "pagrove --version"), commands.end());
    for (const auto& command : commands) {
        const auto e = example(command, folder);
        // From the test's own folder: an example may need no file of the project.
        const auto cwd = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        auto run = runProgram(e.arguments, {}, e.input);
        std::filesystem::current_path(cwd);
        EXPECT_EQ(run.status, 0) << command << "\n" << run.err;
        EXPECT_EQ(run.err, "") << command;
        EXPECT_FALSE(run.out.empty()) << command;
        for (const auto& s : shown)
            if (s.command == command && !s.output.empty()) {
                EXPECT_EQ(run.out, s.output) << command;
            }
    }
    // The first example scrolls what it says.
    auto first = example(commands.front(), folder);
    auto run = runProgram(first.arguments);
    EXPECT_NE(run.out.find(" scroll events "), std::string::npos) << commands.front() << "\n" << run.out;
    std::filesystem::remove_all(folder);
}

// The help wraps to the terminal's width and lists the commands once.
TEST_F(Program, TheHelpWrapsToTheTerminal) {
    for (int columns : {60, 100, 160}) {
        auto run = runProgram({"--help"}, {{"COLUMNS", std::to_string(columns)}});
        ASSERT_EQ(run.status, 0);
        std::size_t widest = 0;
        for (const auto& line : textLines(run.out))
            // Lines of more than one word: a longer word has a line to itself.
            if (line.find("e.g. ") == std::string::npos &&
                line.find(' ', line.find_first_not_of(' ')) != std::string::npos)
                widest = std::max(widest, line.size());
        EXPECT_LT(widest, std::size_t(columns)) << columns;
        EXPECT_GT(widest, std::size_t(columns) - 20) << columns;
        EXPECT_EQ(run.out.find("Subcommands"), std::string::npos);
        // Every key's name is listed, and the exit statuses are stated.
        for (const char* text : {"pageDown", "keypadEnter", "code:N", "Exit status: 0", "FILE", "DIR", "--version"})
            EXPECT_NE(run.out.find(text), std::string::npos) << text;
    }
}

// The command line's own mistakes: status 2 and one line of ours, naming
// the command and the option, with the nearest name where one is near.
TEST_F(Program, CommandLineMistakesAndTheVersion) {
    auto version = runProgram({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("pagrove ", 0), 0u) << version.out;
    const std::string folder = freshFolder("command-line");
    std::ofstream(folder + "/file") << "x";
    const std::string unexpected =
        " (an option's value is the one argument after it: quote a value that holds spaces; pagrove ";
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"sesion", "--steps", "shortcut"},
         "unknown command \"sesion\" (did you mean session? pagrove --help lists the commands)"},
        {{"Areas"}, "unknown command \"Areas\" (did you mean areas? pagrove --help lists the commands)"},
        {{"scroll"}, "unknown command \"scroll\" (pagrove --help lists the commands)"},
        {{"--bogus"}, "unknown option \"--bogus\" (pagrove --help lists the commands and their options)"},
        {{"--verison"},
         "unknown option \"--verison\" (did you mean --version? pagrove --help lists the commands and their options)"},
        {{"--json", "areas"}, "\"--json\" is an option of pagrove areas and pagrove session: the command comes first"},
        {{"session", "--steps"}, "session --steps: no STEPS follows it"},
        {{"session", "--out"}, "session --out: no DIR follows it"},
        {{"session", "--steps", "tap j", "--steps", "tap k"},
         "session --steps: given twice; give it once, with the steps separated by ';'"},
        {{"areas", "--desktop=a.json", "--desktop", "b.json"}, "areas --desktop: given twice; give it once"},
        {{"session", "--script", "a", "--steps", "tap j"},
         "session: --script and --steps cannot be given together (each gives the steps)"},
        {{"session", "--stpes", "tap j"},
         "session: unknown option \"--stpes\" (did you mean --steps? pagrove session --help lists its options)"},
        {{"areas", "--steps", "tap j"},
         "areas: unknown option \"--steps\" (it is an option of pagrove session; pagrove areas --help lists its "
         "options)"},
        {{"session", "-s", "tap j"}, "session: unknown option \"-s\" (pagrove session --help lists its options)"},
        {{"session", "--json=x"}, "session --json: takes no value (given \"x\")"},
        {{"areas", "--json", "extra"}, "areas: unexpected argument \"extra\"" + unexpected + "areas --help lists its options)"},
        {{"session", "--steps", "tap", "j"}, "session: unexpected argument \"j\"" + unexpected + "session --help lists its options)"},
        {{"session", "--", "tap j"}, "session: unexpected argument \"tap j\"" + unexpected + "session --help lists its options)"},
        // The demonstration is the sample desktop's: a desktop of one's own needs steps.
        {{"session", "--desktop", kWorkedExample, "--defaults", folder + "/settings"},
         "session --desktop " + kWorkedExample +
             ": the demonstration runs on the sample desktop only; give steps with --steps or --script"},
        {{"session", "--script", folder + "/file/x"}, folder + "/file/x: cannot be read: Not a directory"},
        {{"session", "--script", folder + "/none"}, folder + "/none: cannot be read: No such file or directory"},
    };
    for (const auto& c : cases) {
        auto run = runProgram(c.arguments);
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_EQ(run.out, "") << c.message;
        EXPECT_EQ(run.err, "pagrove: " + c.message + "\n");
    }
    // Refused before running, the session made no settings folder.
    EXPECT_FALSE(std::filesystem::exists(folder + "/settings"));
    // A flag given twice, or as true, is no mistake.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"areas", "--json", "--json"},
                                                     std::vector<std::string>{"areas", "--json=true"}}) {
        auto run = runProgram(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
    }
    std::filesystem::remove_all(folder);
}

TEST_F(Program, AScriptFromStandardInputIsPlacedByItsLines) {
    auto run = runProgram({"session", "--script", "-", "--json"}, {}, "shortcut\nhold j 0.25\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(scriptSteps(run.out).size(), 2u) << run.out;
    auto wrong = runProgram({"session", "--script", "-"}, {}, "shortcut\n\ntap Tabb\n");
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.err, "pagrove: standard input: line 3: unknown key \"Tabb\" (did you mean tab? pagrove --help "
                         "lists the keys)\n");
}

// Keys as the user writes them: any case, a digit, a raw key code; a slip
// is met with the nearest name. The trace names a key as a step does.
TEST_F(Program, KeysAreNamedAsTheTraceNamesThem) {
    auto run = runProgram({"session", "--json", "--steps", "tap Escape; tap PAGEDOWN; tap 3; press code:52; release code:52; tap ctrl+code:10; "
                                                   "tap code:127; tap code:0"});
    EXPECT_EQ(run.status, 0) << run.err;
    const auto lines = scriptSteps(run.out);
    ASSERT_EQ(lines.size(), 8u) << run.out;
    // The ends of the range of codes too: 0 and 127.
    const std::pair<std::size_t, int> codes[] = {{0, 53}, {1, 121}, {2, 20}, {3, 52}, {5, 10}, {6, 127}, {7, 0}};
    for (const auto& [step, code] : codes)
        EXPECT_TRUE(has(lines[step], {{"kind", "key"}, {"keyCode", code}, {"phase", "down"}})) << lines[step].text;
    // A code no key has is named by its code, as the step names it.
    auto readable = runProgram({"session", "--steps", "press code:52; release code:52"});
    EXPECT_NE(readable.out.find("code:52 down -> "), std::string::npos) << readable.out;
    // A key is traced as a step names it: without the Fn the hardware puts on
    // the navigation keys of itself, and a laptop's fn+downArrow as the
    // pageDown it sends.
    const std::pair<const char*, const char*> traced[] = {{"tap pageDown", "    pageDown down -> "},
                                                          {"tap downArrow", "    downArrow down -> "},
                                                          {"tap fn+downArrow", "    pageDown down -> "},
                                                          {"tap fn+j", "    fn+j down -> "},
                                                          {"tap G", "    shift+g down -> "},
                                                          {"tap cmd+f5", "    command+f5 down -> "}};
    for (const auto& [step, line] : traced) {
        auto run = runProgram({"session", "--steps", step});
        EXPECT_EQ(run.status, 0) << run.err;
        // The key's first line comes right under the step's.
        const std::string traced = readableStep(run.out, 1);
        EXPECT_EQ(traced.find(std::string("\n") + line), traced.find('\n')) << step << "\n" << traced;
    }

    struct Case {
        const char* steps;
        const char* message;
    } cases[] = {
        {"tap pagdown", "unknown key \"pagdown\" (did you mean pageDown? pagrove --help lists the keys)"},
        {"tap shfit+g", "unknown key \"shfit+g\" (did you mean shift+g? pagrove --help lists the keys)"},
        {"tap ctl+d", "unknown key \"ctl+d\" (did you mean ctrl+d? pagrove --help lists the keys)"},
        {"tap cmd+pagdwn", "unknown key \"cmd+pagdwn\" (did you mean cmd+pageDown? pagrove --help lists the keys)"},
        {"tap ctl+qqqqqqq", "unknown key \"ctl+qqqqqqq\" (keys are named like j, shift+g"},
        {"tap code:128", "unknown key \"code:128\" (a key code is code: and a number from 0 to 127)"},
        {"tap code:", "unknown key \"code:\" (a key code is code: and a number from 0 to 127)"},
        {"tap qqqqqqq", "unknown key \"qqqqqqq\" (keys are named like j, shift+g"},
    };
    for (const auto& c : cases) {
        auto bad = runProgram({"session", "--steps", c.steps});
        EXPECT_EQ(bad.status, 2) << c.steps;
        EXPECT_EQ(bad.err.rfind(std::string("pagrove: --steps: step 1: ") + c.message, 0), 0u) << bad.err;
    }
}

// Several URLs are handed over at once, and a quoted one may hold '#' and
// ';': Pagrove acts on the first of them only, so two toggles engage once.
TEST_F(Program, AUrlStepHandsOverSeveralUrls) {
    auto run = runProgram({"session", "--json", "--steps", "url pagrove://toggle \"pagrove://toggle#a;b\""});
    EXPECT_EQ(run.status, 0) << run.err;
    const auto lines = scriptSteps(run.out);
    ASSERT_EQ(lines.size(), 1u) << run.out;
    EXPECT_EQ(lines[0].text, "url pagrove://toggle \"pagrove://toggle#a;b\"");
    EXPECT_TRUE(has(lines[0], note("engagement", "engaged, 4 areas outlined"))) << run.out;
    EXPECT_FALSE(has(lines[0], note("engagement", "disengaged"))) << run.out;
    // A URL Pagrove passes over is traced too.
    auto other = runProgram({"session", "--json", "--steps", "url https://example.com"});
    EXPECT_EQ(other.status, 0) << other.err;
    const auto otherLines = scriptSteps(other.out);
    ASSERT_EQ(otherLines.size(), 1u) << other.out;
    EXPECT_TRUE(has(otherLines[0], note("session", "Pagrove was handed \"https://example.com\" and changed nothing: it "
                                                   "is not engaged, as before")))
        << other.out;
    for (const char* steps : {"url \"pagrove://toggle", "url \"pagrove://x\"y"}) {
        auto bad = runProgram({"session", "--steps", steps});
        EXPECT_EQ(bad.status, 2) << steps << bad.err;
    }
}

// Steps that fail while the session runs end it with status 1, the step
// and the reason on standard error and an error note in the trace.
TEST_F(Program, AStepThatFailsWhileRunningEndsTheSession) {
    const std::string folder = freshFolder("failing");
    // A folder where the picture would go.
    std::filesystem::create_directories(folder + "/a.png");
    struct Case {
        std::vector<std::string> arguments;
        std::size_t failed;   // the step that failed, the last traced
        std::string message;
    } cases[] = {
        {{"--steps", "menu; choose Nope; tap j"}, 2, "--steps: step 2: the menu \"Pagrove\" has no item \"Nope\""},
        {{"--steps", "click 99; tap j"}, 1, "--steps: step 1: no window numbered 99 on the desktop"},
        {{"--steps", "close 9"}, 1, "--steps: step 1: Pagrove has no window numbered 9"},
        {{"--steps", "menu; choose Quit; tap j; tap k"}, 3, "--steps: step 3: Pagrove has quit (step 2)"},
        {{"--out", folder, "--steps", "screenshot a; tap j"}, 1, "--steps: step 1: could not write " + folder + "/a.png: "},
        {{"--out", folder, "--steps", "settings; picture a; tap j"}, 2,
         "--steps: step 2: could not write " + folder + "/a.png: "},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"session", "--json"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        auto run = runProgram(arguments);
        EXPECT_EQ(run.status, 1) << c.message << run.out;
        EXPECT_EQ(run.err.rfind("pagrove: " + c.message, 0), 0u) << run.err;
        // Nothing after the failed step ran.
        const auto lines = scriptSteps(run.out);
        ASSERT_EQ(lines.size(), c.failed) << run.out;
        EXPECT_TRUE(has(lines.back(), {{"kind", "note"}, {"error", true}})) << run.out;
    }
    std::filesystem::remove_all(folder);
}

TEST_F(Program, ClosingTheSettingsHidesTheApplicationAndReopeningShowsThem) {
    const std::string folder = freshFolder("reopen");
    auto run = runProgram({"session", "--desktop", untrustedSampleDesktop(folder), "--steps",
                           "reopen; grant; close 8; reopen"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> steps;
    for (std::size_t i = 1; i <= 4; ++i) steps.push_back(readableStep(run.out, i));
    ASSERT_NE(steps[3], "") << run.out;
    // Before the core starts a reopen opens nothing.
    EXPECT_EQ(steps[0].find("Settings"), std::string::npos) << steps[0];
    EXPECT_NE(steps[1].find("window 8 \"Pagrove Settings\" shows"), std::string::npos) << steps[1];
    EXPECT_NE(steps[2].find("window 8 \"Pagrove Settings\" closed"), std::string::npos) << steps[2];
    EXPECT_NE(steps[2].find("Pagrove hidden"), std::string::npos) << steps[2];
    EXPECT_NE(steps[2].find("Notes Editor activated"), std::string::npos) << steps[2];
    EXPECT_NE(steps[3].find("window 8 \"Pagrove Settings\" shows"), std::string::npos) << steps[3];
}
