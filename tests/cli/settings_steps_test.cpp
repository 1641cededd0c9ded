// The settings window worked through `pagrove session`, run as a process:
// opened from the status menu, its tabs, toggles, sliders, picker and
// shortcut recorder operated by their labels, and a picture of each pane.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <set>

#include "cli/journal_lines.h"
#include "cli/run_program.h"
#include "cli/session.h"
#include "support/desktop_fixture.h"

using namespace testing_support;

namespace {

const std::string kReader = std::string(PAGROVE_FIXTURES) + "/three-areas.json";

// Runs the steps on the three-area reader's desktop; the steps as traced.
std::vector<TracedStep> session(const std::string& steps, const std::string& out = "") {
    std::vector<std::string> args = {"session", "--desktop", kReader, "--json", "--steps", steps};
    if (!out.empty()) args.insert(args.end(), {"--out", out});
    auto run = runProgram(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return scriptSteps(run.out);
}


bool says(const TracedStep& step, const std::string& text) { return said(step).find(text) != std::string::npos; }

std::size_t posts(const TracedStep& step, const std::string& name) {
    std::size_t n = 0;
    for (const auto& e : matching(step.entries, {{"kind", "notification"}, {"centre", "distributed"}}))
        n += e.value("name", "").rfind(name, 0) == 0;
    return n;
}

std::string parseError(const std::string& script) {
    try {
        parseSessionScript(script, "s");
    } catch (const SessionScriptError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

class SettingsSteps : public DesktopTest {};

TEST_F(SettingsSteps, MistakesAreFoundWhenTheScriptIsRead) {
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"settings now", "\"settings\" takes nothing"},
        {"tab", "\"tab\" takes a tab's title"},
        {"toggle Hide it", "\"toggle\" takes a toggle's label and on or off"},
        {"toggle on", "\"toggle\" takes a toggle's label and on or off"},
        {"slide Hue: lots", "\"lots\" is not a number"},
        {"slide Hue: nan", "\"nan\" is not a number"},
        {"slide Hue: 1e999", "\"1e999\" is not a number"},
        {"slide 0.5", "\"slide\" takes a slider's label and a number"},
        {"pick Color:", "\"pick\" takes a picker's label, '>' and an option"},
        {"pick Color:>", "\"pick\" takes a picker's label, '>' and an option"},
        {"pick >VoiceOver", "\"pick\" takes a picker's label, '>' and an option"},
        {"record hyper+k", "unknown key \"hyper+k\""},
        {"record", "\"record\" takes a key"},
        {"clear-shortcut now", "\"clear-shortcut\" takes nothing"},
        {"picture ../../looks", "a picture name is letters"},
        {"picture", "\"picture\" takes a name"},
    };
    for (const auto& c : cases)
        EXPECT_NE(parseError(c.script).find(c.message), std::string::npos) << c.script << ": " << parseError(c.script);
    const auto steps = parseSessionScript(
        "settings; tab Looks; toggle Hide it on; slide Non Primary Areas>Opacity: 0.8; pick Color:>Q.'s Flamboyant "
        "Fuchsia; record cmd+shift+k; clear-shortcut; picture looks",
        "s");
    EXPECT_EQ(steps.size(), 8u);

    // Through the program: nothing runs, the mistake goes to standard error.
    auto run = runProgram({"session", "--steps", "settings; toggle Hide it maybe"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("--steps: step 2: \"toggle\" takes"), std::string::npos) << run.err;
}

TEST_F(SettingsSteps, EveryStepKindWorksTheWindowAsTheUserDoes) {
    const auto steps = session(
        "settings\n"
        "tab Extra\n"
        "toggle Allow cycling through Areas on\n"
        "tab Scrolling\n"
        "slide Speed: 5\n"
        "tab Looks\n"
        "pick All Areas>Color:>custom\n"
        "slide Hue: 0.75\n"
        "wait 2\n"
        "tab General\n"
        "record cmd+shift+k\n"
        "clear-shortcut\n");
    ASSERT_EQ(steps.size(), 12u);
    // Through the status menu's settings item.
    EXPECT_TRUE(has(steps[0], {{"kind", "menu"}, {"change", "chosen"}, {"path", "Settings..."}}));
    EXPECT_TRUE(has(steps[0], {{"kind", "window"}, {"change", "key"}, {"title", "Pagrove Settings"}}));
    EXPECT_TRUE(says(steps[1], "tab \"Extra\" shows")) << said(steps[1]);
    EXPECT_TRUE(says(steps[2], "\"Allow cycling through Areas\" shows \"on\"")) << said(steps[2]);
    EXPECT_TRUE(says(steps[4], "\"Speed:\" shows \"5\"")) << said(steps[4]);
    // Custom enables the hue slider and shows no preview; the hue's change does,
    // and a wait ends it.
    EXPECT_TRUE(says(steps[6], "\"Color:\" shows \"custom\"")) << said(steps[6]);
    EXPECT_EQ(posts(steps[6], "PagroveDidEngage"), 0u);
    EXPECT_TRUE(says(steps[7], "\"Hue:\" shows \"0.75\"")) << said(steps[7]);
    EXPECT_EQ(posts(steps[7], "PagroveDidEngage"), 1u);
    EXPECT_TRUE(matching(steps[7].entries, {{"kind", "pointer"}}).empty());
    EXPECT_EQ(posts(steps[8], "PagroveDidDisengage"), 1u);
    // The recorder took the key from our key window.
    EXPECT_TRUE(says(steps[10], "the shortcut shows")) << said(steps[10]);
    EXPECT_FALSE(says(steps[10], "still records")) << said(steps[10]);
    EXPECT_TRUE(has(steps[10], {{"kind", "key"}, {"outcome", "window"}}));
    EXPECT_TRUE(says(steps[11], "no shortcut is recorded")) << said(steps[11]);
    for (const auto& step : steps) EXPECT_FALSE(says(step, "error")) << step.text << ": " << said(step);
}

TEST_F(SettingsSteps, APictureOfEachPane) {
    const std::string out = freshFolder("settings-pictures");
    const auto steps = session(
        "settings; picture general; tab Scrolling; picture scrolling; tab Looks; picture looks; tab Extra; "
        "picture extra",
        out);
    ASSERT_EQ(steps.size(), 8u);
    std::set<std::uintmax_t> sizes;
    for (const char* pane : {"general", "scrolling", "looks", "extra"}) {
        const std::string file = out + "/" + pane + ".png";
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        std::ifstream in(file, std::ios::binary);
        char signature[8] = {};
        in.read(signature, 8);
        EXPECT_EQ(std::string(signature + 1, 3), "PNG") << file;
        sizes.insert(std::filesystem::file_size(file));
    }
    // Four different pictures, not one picture four times.
    EXPECT_EQ(sizes.size(), 4u);
    std::filesystem::remove_all(out);
}

// What can be known before anything runs is refused then (status 2); what
// the window refuses while the session runs stops it there (status 1), noted
// in the trace as an error. Either way the message names the step, and says
// what to do: the tab a control is on, what enables it, the options.
TEST_F(SettingsSteps, ControlsThatCannotBeWorkedStopTheSessionWithWhatToDo) {
    struct Case {
        const char* steps;
        int status;
        const char* message;
    } cases[] = {
        {"toggle Hide it on", 1, "step 1: the settings window is not open (the step \"settings\" opens it)"},
        {"settings; toggle Hide it on", 1,
         "step 2: \"Hide it\" is on the \"Looks\" tab, not on the \"General\" tab shown (the step \"tab Looks\" "
         "shows it)"},
        {"settings; hover Hide it", 1, "step 2: \"Hide it\" is on the \"Looks\" tab, not on the \"General\" tab"},
        {"settings; tab Looks; clear-shortcut", 1,
         "step 3: the shortcut recorder is on the \"General\" tab, not on the \"Looks\" tab shown"},
        {"settings; tab Looks; slide Hue: 0.3", 1,
         "step 3: \"Hue:\" is disabled (the step \"pick Color:>custom\" enables it)"},
        {"settings; tab Looks; toggle Make the Window with Scrollable Areas stand out off; "
         "slide Scrollable Window>Opacity: 0.3",
         1,
         "step 4: \"Scrollable Window>Opacity:\" is disabled (the step \"toggle Make the Window with Scrollable "
         "Areas stand out on\" enables it)"},
        {"settings; tab Looks; toggle Hide it completely on", 2,
         "step 3: no toggle \"Hide it completely\" in the settings window; the toggles are \"Launch at login\" "
         "(General),"},
        {"settings; tab Look", 2,
         "step 2: no tab \"Look\" in the settings window; the tabs are General, Scrolling, Looks, Extra"},
        {"settings; tab Looks; pick Color:>Purple", 2,
         "step 3: no option \"Purple\" for \"Color:\"; the options are \"macOS Search color\", "},
        {"slide Speed: 9", 2, "step 1: 9 is not between 1 and 5 (the range of \"Speed:\")"},
        {"pick Speed:>fast", 2, "step 1: \"Speed:\" is a slider (on the \"Scrolling\" tab), not a picker"},
        {"hover Try Me", 2, "step 1: no control \"Try Me\" in the settings window"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        auto run = runProgram({"session", "--desktop", kReader, "--json", "--steps", c.steps});
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err.rfind(std::string("pagrove: --steps: ") + c.message, 0), 0u) << run.err;
        if (c.status == 2) {
            EXPECT_EQ(run.out, "");
            continue;
        }
        // The failed step is the last one traced, with its error marked so.
        const auto steps = scriptSteps(run.out);
        ASSERT_FALSE(steps.empty());
        const std::string problem = std::string(c.message).substr(std::string(c.message).find(": ") + 2);
        EXPECT_TRUE(has(steps.back(), {{"kind", "note"}, {"topic", "session"}, {"error", true}})) << run.out;
        EXPECT_TRUE(says(steps.back(), "error: " + problem)) << said(steps.back());
    }
}

// A failed step ends the session: the steps after it do not run, and a
// disabled slider stored and previewed nothing.
TEST_F(SettingsSteps, AFailedStepIsTheLastThatRuns) {
    auto run = runProgram({"session", "--desktop", kReader, "--json", "--steps",
                           "settings; tab Looks; slide Hue: 0.3; pick Color:>VoiceOver"});
    EXPECT_EQ(run.status, 1);
    const auto steps = scriptSteps(run.out);
    ASSERT_EQ(steps.size(), 3u) << run.out;
    EXPECT_EQ(posts(steps[2], "PagroveDidEngage"), 0u);
    EXPECT_FALSE(has(steps[2], {{"kind", "write"}}));
}
