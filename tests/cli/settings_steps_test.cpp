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
        {"picture ../../looks", "\"../../looks\" is not a picture name: ASCII letters"},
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
        // Two sliders share the label on the one tab that has it: it names
        // neither, to move or to hover.
        {"settings; tab Looks; slide Opacity: 0.5", 2,
         "step 3: \"Opacity:\" names more than one slider (on the \"Looks\" tab): \"Non Primary Areas>Opacity:\", "
         "\"Scrollable Window>Opacity:\"; name one by its section's header and label, as listed\n"},
        {"settings; tab Looks; hover Opacity:", 2,
         "step 3: \"Opacity:\" names more than one control (on the \"Looks\" tab): \"Non Primary Areas>Opacity:\", "
         "\"Scrollable Window>Opacity:\"; name one by its section's header and label, as listed\n"},
        // A section that does not exist, or one the control is not in, names
        // nothing: the label alone does not stand in for it.
        {"settings; tab Scrolling; slide Bogus>Speed: 3", 2,
         "step 3: no slider \"Bogus>Speed:\" in the settings window; the sliders are \"Speed:\" (Scrolling), "},
        {"settings; tab Scrolling; hover Bogus>Speed:", 2,
         "step 3: no control \"Bogus>Speed:\" in the settings window; they are "},
        {"settings; tab Looks; pick Color:>custom; slide Scrollable Window>Hue: 0.5", 2,
         "step 4: no slider \"Scrollable Window>Hue:\" in the settings window"},
        {"settings; tab Looks; toggle Non Primary Areas>Hide it on", 2,
         "step 3: no toggle \"Non Primary Areas>Hide it\" in the settings window"},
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

namespace {

// The number the settings window has on the three-area reader's desktop, as
// the trace gives it when the window becomes key.
std::uint32_t settingsWindowNumber() {
    for (const auto& step : session("settings"))
        for (const auto& e : matching(step.entries, {{"kind", "window"}, {"change", "key"}, {"title", "Pagrove Settings"}}))
            return e.value("number", 0u);
    ADD_FAILURE() << "the settings window never became key";
    return 0;
}

// Whether the step's press of the shortcut reached the shortcut's handler
// and engaged.
bool engagedByTheShortcut(const TracedStep& step) {
    return has(step, {{"kind", "key"}, {"phase", "down"}, {"outcome", "shortcut"}}) &&
           !matching(step.entries, {{"kind", "note"}, {"topic", "engagement"}}).empty() &&
           posts(step, "PagroveDidEngage") == 1;
}

}  // namespace

// A recording holds the global shortcut back only while the recorder can get
// the keys. `record j` leaves it recording (a plain key makes no shortcut);
// whatever then takes the keys away ends it, and the shortcut works at once,
// wherever the user is.
TEST_F(SettingsSteps, ARecordingEndsWhenTheKeysGoElsewhere) {
    const std::string window = std::to_string(settingsWindowNumber());
    struct Case {
        const char* how;
        std::string before, after;   // around the recording step
    } cases[] = {
        {"the window closes", "", "close " + window},
        {"the window closes, and opens again a minute later", "", "close " + window + "; wait 60; settings"},
        {"another application's window is clicked", "", "click 7"},
        {"another application is activated", "", "activate org.example.Mail"},
        {"another control is operated", "", "toggle Automatically check for updates off"},
        {"another tab is shown", "", "tab Extra"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const auto steps = session("settings; " + c.before + "record j; " + c.after + "; shortcut");
        ASSERT_GE(steps.size(), 4u);
        for (const auto& step : steps) {
            // The step clicks our window first, so j reaches the recorder and
            // makes no shortcut.
            if (step.text == "record j") {
                EXPECT_TRUE(says(step, "still records: the key makes no shortcut")) << said(step);
            }
            EXPECT_FALSE(says(step, "error")) << step.text << ": " << said(step);
        }
        EXPECT_TRUE(engagedByTheShortcut(steps.back())) << said(steps.back());
    }
}

// What the engine reads of our window follows the pane shown at once: no
// drawing pass comes between a tab switch and the shortcut.
TEST_F(SettingsSteps, AfterATabSwitchTheShortcutOutlinesTheShownPanesScrollViews) {
    auto outlines = [](const TracedStep& step) { return matching(step.entries, {{"kind", "view"}, {"change", "added"}}); };
    auto box = [](const nlohmann::json& e, const char* field) {
        const auto& r = e[field];
        return std::vector<double>{r["x"], r["y"], r["width"], r["height"]};
    };
    // Where the settings window stands last before the step.
    auto settingsBounds = [&](const std::vector<TracedStep>& steps) {
        std::vector<double> bounds;
        for (const auto& step : steps)
            for (const auto& e : matching(step.entries, {{"kind", "window"}, {"title", "Pagrove Settings"}}))
                bounds = box(e, "bounds");
        return bounds;
    };
    auto inside = [](const std::vector<double>& r, const std::vector<double>& in) {
        return r[0] >= in[0] && r[1] >= in[1] && r[0] + r[2] <= in[0] + in[2] && r[1] + r[3] <= in[1] + in[3];
    };

    // The Scrolling pane: "Try Me" alone, well inside the window; not the
    // window itself.
    auto steps = session("settings; tab Scrolling; shortcut");
    ASSERT_EQ(steps.size(), 3u);
    auto added = outlines(steps[2]);
    ASSERT_EQ(added.size(), 1u) << said(steps[2]);
    auto window = settingsBounds(steps);
    ASSERT_EQ(window.size(), 4u);
    const auto tryMe = box(added[0], "screenBounds");
    EXPECT_TRUE(inside(tryMe, window));
    // Under its title, in a stack 588 pt high; narrower than the 388 pt pane.
    EXPECT_LT(tryMe[3], 588);
    EXPECT_GT(tryMe[3], 450);
    EXPECT_LT(tryMe[2], 388);

    // Back to Looks: its two sample areas side by side, 150 pt high at most,
    // not the Scrolling pane's text area.
    steps = session("settings; tab Scrolling; tab Looks; shortcut");
    ASSERT_EQ(steps.size(), 4u);
    added = outlines(steps[3]);
    ASSERT_EQ(added.size(), 2u) << said(steps[3]);
    window = settingsBounds(steps);
    const auto first = box(added[0], "screenBounds"), second = box(added[1], "screenBounds");
    for (const auto& sample : {first, second}) {
        EXPECT_TRUE(inside(sample, window));
        EXPECT_LE(sample[3], 150);
    }
    EXPECT_EQ(first[1], second[1]);
    EXPECT_LT(first[0] + first[2], second[0] + 1);
}
